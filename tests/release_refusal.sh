#!/bin/sh
# Checks that a release is refused, saying why and leaving no release files,
# not even an earlier release: from a dirty tree, a changelog whose newest
# entry is no release of the source's text or that dpkg warns of, a date
# apt would refuse, a signing key that is not one key gpg has, is not one
# of the archive's or expires soon, an archive key that expires soon, a
# pool it would lose or change, and when a tool fails or it is interrupted
# while signing, and when another architecture's build fails. Without a key
# it makes its files but no apt repository.
. "${0%/*}/lib.sh"
releaser
unset TUNDRO_SIGNING_KEY
git clone -q snap first

# refused WHY COMMAND...: the release of first, and for a dirty tree the
# tarball alone, must fail, saying WHY, and leave no release files.
refused() {
  rf_why=$1
  shift
  "$@" >refused.log 2>&1 && fail "released anyway, without a word of \"$rf_why\": $*"
  says refused.log "$rf_why" || { cat refused.log; fail "no word of \"$rf_why\" from: $*"; }
  [ ! -e first/build/release ] || fail "release files were left after ($rf_why): $*"
}
make_release() { DEB_BUILD_OPTIONS=nocheck first/scripts/release "$@"; }

echo '# changed' >>first/README.md
refused 'differs from HEAD' make_release
git -C first add README.md
git -C first restore README.md
refused 'differs from HEAD' make_release
git -C first reset -q --hard

commit_release first 9.9.9
refused 'newest entry of debian/changelog is' make_release
commit_release first 9.9.10 UNRELEASED
refused 'is UNRELEASED' make_release
commit_release first 9.9.11 unstable
run released.log make_release
says released.log 'no apt repository made' || fail "the release does not say it made no apt repository"
[ ! -e first/build/release/apt ] || fail "an apt repository was made without a key"
ls first/build/release/tundro_9.9.11_$TUNDRO_DEB_ARCH.deb >/dev/null || fail "no package was released"

# with NAME=VALUE COMMAND...: runs COMMAND (a function too) with NAME set.
with() {
  (export "$1" && shift && "$@")
}
# faking TOOL BODY COMMAND...: runs COMMAND with a TOOL on PATH that runs
# the shell BODY, then the real TOOL.
faking() {
  mkdir -p fake
  printf '#!/bin/sh\n%s\nexec %s "$@"\n' "$2" "$(command -v "$1")" >"fake/$1"
  chmod +x "fake/$1"
  shift 2
  with PATH="$PWD/fake:$PATH" "$@"
  rm -rf fake
}
# fake_deb PACKAGE VERSION ARCH DIR: makes a small package in DIR, named as dpkg names it.
fake_deb() {
  mkdir -p "fake-deb/DEBIAN" "$4"
  chmod 0755 fake-deb/DEBIAN
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: A <a@example.org>\nDescription: fixture\n' \
    "$1" "$2" "$3" >fake-deb/DEBIAN/control
  dpkg-deb --root-owner-group --build fake-deb "$4/${1}_${2}_$3.deb" >/dev/null
  rm -rf fake-deb
}

# Every architecture or none: another's failing build stops the release.
set -- $TUNDRO_RELEASE_ARCHITECTURES
other=$2 cross=$(machine "$2")-linux-gnu
faking "$cross-g++" 'case "$*" in *main.cpp*) exit 1 ;; esac' refused "dpkg-buildpackage -a $other -Pcross,nocheck -B failed" make_release
refused 'usage:' make_release --binnmu 0 'A reason.'

with SOURCE_DATE_EPOCH=yesterday refused 'SOURCE_DATE_EPOCH is "yesterday"' make_release
with SOURCE_DATE_EPOCH=4102444800 refused "Fri, 01 Jan 2100 00:00:00 +0000 (SOURCE_DATE_EPOCH), later than this machine's clock" make_release
with TUNDRO_SIGNING_KEY= run empty-key.log make_release
says empty-key.log 'no apt repository made' || fail "a release with an empty key does not say it made no apt repository"
with TUNDRO_APT_POOL="$PWD" refused 'without TUNDRO_SIGNING_KEY' make_release
faking tar 'case "$*" in *--mode=a+rX*) exit 1 ;; esac' refused 'the binary tarball of' make_release

# Newest entries dpkg warns of: not whole, or dated in a form it does not read.
while IFS='|' read -r name head trailer why; do
  git clone -q first "$name"
  { printf '%s\n\n  * Change.\n\n' "$head"; [ -z "$trailer" ] || printf '%s\n\n' "$trailer"; cat first/debian/changelog; } \
    >"$name/debian/changelog"
  commit "$name" "$name"
  DEB_BUILD_OPTIONS=nocheck "$name/scripts/release" >refused.log 2>&1 && fail "released the changelog $name"
  says refused.log "$why" || { cat refused.log; fail "no word of why the changelog $name is refused"; }
  [ ! -e "$name/build/release" ] || fail "the changelog $name left release files"
done <<'CASES'
other-package|ferrowick (9.9.11) unstable; urgency=medium| -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 +0000|not tundro
no-trailer|tundro (9.9.11) unstable; urgency=medium||dpkg-parsechangelog warns
iso-date|tundro (9.9.11) unstable; urgency=medium| -- A <a@example.org>  2027-07-01|dpkg-parsechangelog warns
zone-name|tundro (9.9.11) unstable; urgency=medium| -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 UTC|dpkg-parsechangelog warns
CASES

with TUNDRO_SIGNING_KEY=nobody@example.org refused 'gpg has no key "nobody@example.org"' make_release
TUNDRO_SIGNING_KEY=$(gpg --batch --with-colons --list-secret-keys releaser@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
export TUNDRO_SIGNING_KEY
stranger_key releaser
with TUNDRO_SIGNING_KEY=releaser@example.org refused 'names several keys' make_release
with TUNDRO_SIGNING_KEY="$(throwaway_key outsider)" refused 'is not among the archive'"'"'s keys' make_release
expiring=$(throwaway_key expiring 30d)
archive_key first "$expiring"
with TUNDRO_SIGNING_KEY="$expiring" refused "expires on $(date -u -d '30 days' +%F)" make_release
refused "expires on $(date -u -d '30 days' +%F)" make_release
git -C first rm -q "debian/keys/$expiring.asc"
commit first "without the expiring key"

# A pool may hold only this repository's packages, each as it was published.
run released.log make_release
cp -R first/build/release/apt/pool published
# A pool that may lie in the release keeps it, refused.
for pool in published "$PWD/first/build/release/apt/pool"; do
  with TUNDRO_APT_POOL="$pool" make_release >refused.log 2>&1 && fail "released with the pool $pool"
  says refused.log 'absolute path' || says refused.log 'lies in' || { cat refused.log; fail "no word of why the pool $pool is refused"; }
  ls first/build/release/apt/pool/main/t/tundro/tundro_9.9.11_$TUNDRO_DEB_ARCH.deb >/dev/null || fail "refusing the pool $pool lost it"
done
while IFS='|' read -r package version arch why; do
  rm -rf pool
  cp -R published pool
  fake_deb "$package" "$version" "$arch" pool/main/x
  with TUNDRO_APT_POOL="$PWD/pool" refused "$why" make_release
done <<CASES
other|1.0|$TUNDRO_DEB_ARCH|other for $TUNDRO_DEB_ARCH, which this repository ($TUNDRO_RELEASE_ARCHITECTURES) does not carry
tundro|9.9.1|i386|tundro for i386, which this repository ($TUNDRO_RELEASE_ARCHITECTURES) does not carry
tundro|9.9.11|$TUNDRO_DEB_ARCH|differs from the published one
CASES
echo 'not a package' >pool/main/x/README
with TUNDRO_APT_POOL="$PWD/pool" refused 'is no Debian package' make_release

# Two at once: the second is refused while the first, held at its binary
# tarball, goes on to release.
faking tar "case \"\$*\" in *--mode=a+rX*) touch '$PWD/held'; while [ ! -e '$PWD/go' ]; do sleep 0.1; done ;; esac" \
  make_release >first.log 2>&1 &
first=$!
# Should this check fail, the first release must not wait on forever.
at_exit "touch '$PWD/go'"
i=0
until [ -e held ]; do i=$((i + 1)); [ $i -lt 600 ] || fail "the first release never started"; sleep 0.1; done
make_release >second.log 2>&1 && fail "a second release ran beside the first"
says second.log 'another release is being made' || { cat second.log; fail "no word of the other release"; }
touch go
wait $first || { cat first.log; fail "the first release failed beside a second"; }
rm go held

# Interrupted while signing, as by Ctrl-C: the release's process group alone.
own_group_release() { setsid -w env DEB_BUILD_OPTIONS=nocheck first/scripts/release; }
faking gpg 'case "$*" in *--clearsign*) kill -INT 0 ;; esac' refused '' own_group_release

exit 0
