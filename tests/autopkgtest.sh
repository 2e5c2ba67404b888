#!/bin/sh
# Runs the package's as-installed tests (debian/tests) with autopkgtest
# itself, in a fresh system of SUITE (in-debian's base, through
# autopkgtest-virt-unshare), against the ARCH package of the release that
# the check "releases" made: another architecture's is installed with it
# added as a dpkg architecture, and runs through binfmt_misc. With mutant,
# the package's banner changed by one byte, which the tests must refuse.
# Usage: autopkgtest.sh SUITE ARCH [mutant]
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "in-debian's base is root's"
suite=$1 arch=$2 mutant=${3:-}
arch-test "$arch" >/dev/null 2>&1 || skip "this machine runs no $arch program: ./scripts/install-deps systems"
command -v autopkgtest >/dev/null || fail "no autopkgtest: ./scripts/install-deps systems"
of_releases
base=${TUNDRO_CACHE:-/var/cache/tundro}/$suite-$(dpkg --print-architecture)-minbase.tar
[ -s "$base" ] || fail "no base system $base: the check \"base.$suite\" makes it"
deb=$R/first/build/release/tundro_${release}_$arch.deb
if [ -n "$mutant" ]; then
  dpkg-deb -R "$deb" mutant
  # The banner's last byte, the same length: the program still runs.
  perl -0777 -pi -e 's/Ferrowick/Ferrowicc/g' mutant/usr/bin/tundro
  grep -q Ferrowicc mutant/usr/bin/tundro || fail "no banner to change in $deb"
  dpkg-deb --root-owner-group -b mutant "tundro_${release}_$arch.deb" >/dev/null
  deb=$PWD/tundro_${release}_$arch.deb
fi
setup=
[ "$arch" = "$(dpkg --print-architecture)" ] || setup="dpkg --add-architecture $arch"
status=0
autopkgtest --output-dir out ${setup:+--setup-commands="$setup"} --setup-commands='apt-get -o Acquire::Retries=5 update' \
  "$deb" "$R/first/build/release/tundro_$release.dsc" -- unshare -t "$base" >autopkgtest.log 2>&1 || status=$?
summary=$(cat out/summary 2>/dev/null || true)
if [ -n "$mutant" ]; then
  [ "$status" = 4 ] && echo "$summary" | grep -q '^cli *FAIL' ||
    { cat autopkgtest.log; fail "autopkgtest took the mutant (status $status): $summary"; }
  grep -q 'cli: tundro  prints .*, not ' autopkgtest.log ||
    { cat autopkgtest.log; fail "the tests refused the mutant for another reason"; }
else
  [ "$status" = 0 ] && echo "$summary" | grep -qx 'cli *PASS' ||
    { cat autopkgtest.log; fail "autopkgtest of tundro:$arch on $suite ended with $status: $summary"; }
fi
echo "autopkgtest: $suite, tundro:$arch${mutant:+ (mutant)}: $summary"
