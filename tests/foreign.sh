#!/bin/sh
# A fresh amd64 system of SUITE follows the README with the release that
# the check "releases" made, then adds each other architecture ARCH... as
# a dpkg architecture and installs tundro:ARCH from the same signed
# archive, and the ARCH tarball as the README has a user name its machine,
# each run through this machine's binfmt_misc (foreign_client.sh).
# Usage: foreign.sh SUITE ARCH...
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "in-debian runs as root"
suite=$1
shift
for arch; do
  arch-test "$arch" >/dev/null 2>&1 || skip "this machine runs no $arch program: ./scripts/install-deps systems"
done
of_releases
mkdir with
cp -a "$R/promoted.web" with/web
readme_block "$R/snap" "From the apt repository" 1 >with/apt
readme_block "$R/snap" "From the binary tarball" 1 >with/tools
readme_block "$R/snap" "From the binary tarball" 2 >with/check
readme_block "$R/snap" "From the binary tarball" 3 >with/tarball
grep -qF '/apt/dists/stable/newest"' with/check || fail "the README's steps read no pointer to the newest release"
grep -q '^m=$(uname -m) ' with/tarball || fail "the README's tarball steps take no m=\$(uname -m)"
echo "$release" >with/release
for arch; do echo "$arch $(machine "$arch")"; done >with/architectures
cp "$TUNDRO_SOURCE_DIR/tests/foreign_client.sh" with/
client_says "foreign_client: installed and ran tundro $release of $(echo "$@" | tr ' ' ,), by apt and by tarball, and purged"
run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with "$suite" -- sh /root/with/foreign_client.sh
client_said client.log
