#!/bin/sh
# Checks that a release is refused, saying why and leaving no release files,
# from a dirty tree, a build with another release text, a changelog whose
# newest entry is no release of the source's text, or a signing key gpg does
# not have; and that without a key it makes its files but no apt repository.
. "${0%/*}/lib.sh"
unset SOURCE_DATE_EPOCH TUNDRO_SIGNING_KEY
fresh_work
snapshot snap
git clone -q snap first
build_tree first first/build all

# refused WHY COMMAND...: the release of first, and for a dirty tree the
# tarball alone, must fail, saying WHY, and leave no release files.
refused() {
  rf_why=$1
  shift
  "$@" >refused.log 2>&1 && fail "released anyway: $*"
  says refused.log "$rf_why" || { cat refused.log; fail "no word of \"$rf_why\" from: $*"; }
  [ ! -e first/build/release ] || fail "release files were left after: $*"
}
make_release() { cmake --build first/build --target tundro_release; }
make_tarball() { cmake --build first/build --target package_source; }

echo '# changed' >>first/README.md
refused 'differs from HEAD' make_release
refused 'differs from HEAD' make_tarball
git -C first add README.md
git -C first restore README.md
refused 'differs from HEAD' make_release
git -C first reset -q --hard

run override.log cmake -DTUNDRO_VERSION="$(source_release first)+local" first/build
refused "release text is TUNDRO_VERSION's" make_release
run unset.log cmake -U TUNDRO_VERSION first/build

commit_release first 9.9.9
refused 'newest entry of packaging/changelog is' make_release
commit_release first 9.9.10 UNRELEASED
refused 'is UNRELEASED' make_release
commit_release first 9.9.11 unstable
run released.log make_release
says released.log 'no apt repository made' || fail "the release does not say it made no apt repository"
[ ! -e first/build/release/apt ] || fail "an apt repository was made without a key"
ls first/build/release/tundro_9.9.11_amd64.deb >/dev/null || fail "no package was released"

new_gnupg
TUNDRO_SIGNING_KEY=nobody@example.org refused 'has no secret key' make_release
