#!/bin/sh
# Makes the release of the tree under test, uncommitted changes included,
# twice: from clones at two paths of one snapshot of it, one under umask 022,
# the other under 077 at the far side of the date line, with every source's
# time changed and its .git read-only; without SOURCE_DATE_EPOCH. Checks that
# the tarball, the package and SHA256SUMS are byte for byte the same, that
# the sums verify, that the tarball holds exactly the tracked files with
# normalised owners and modes, and that a release is refused, saying why,
# from a dirty tree, a build with another release text, or a changelog whose
# newest entry is no release of the source's text.
. "${0%/*}/lib.sh"
private_mounts "$@"
unset SOURCE_DATE_EPOCH
fresh_work
snapshot snap

# release DIR [touched]: clones the snapshot into DIR and makes its release files.
release() {
  git clone -q snap "$1"
  [ "${2:-}" != touched ] || find "$1" -path "$1/.git" -prune -o -exec touch -h -d 2001-02-03T04:05:06 {} +
  build_tree "$1" "$1/build" all
  if [ "${2:-}" = touched ]; then
    run "$1.release.log" read_only "$1/.git" cmake --build "$1/build" --target tundro_release
  else
    run "$1.release.log" cmake --build "$1/build" --target tundro_release
  fi
}
(umask 022 && release first)
(umask 077 && TZ=Etc/GMT+12 release second/at/another/path touched)
a=first/build/release b=second/at/another/path/build/release

ls "$a" >files
[ "$(wc -l <files)" = 3 ] || fail "the release is not three files: $(cat files)"
# The sums last, so that a difference names its file.
for f in $(grep -vx SHA256SUMS files) SHA256SUMS; do
  cmp "$a/$f" "$b/$f" || fail "$f differs between the two releases"
done
(cd "$a" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
cat "$a/SHA256SUMS"

tarball=$(ls "$a"/*.tar.xz)
name=$(basename "$tarball" .tar.xz)
git -C first ls-files | sed "s|^|$name/|" >tracked
tar -tJf "$tarball" | grep -v '/$' >listed
diff tracked listed || fail "the tarball does not hold exactly the tracked files"
tar -tvJf "$tarball" | awk '$2 != "root/root" || ($1 !~ /^-rw-r--r--|^-rwxr-xr-x|^drwxr-xr-x/)' >odd
[ ! -s odd ] || { cat odd; fail "the tarball has owners or modes other than root and 0644/0755"; }

# refused WHY COMMAND...: the release of first, and for a dirty tree the
# tarball alone, must fail, saying WHY, and leave no release files.
refused() {
  rf_why=$1
  shift
  "$@" >refused.log 2>&1 && fail "released anyway: $*"
  # CMake folds its messages' lines.
  tr -s ' \n' '  ' <refused.log | grep -qF "$rf_why" ||
    { cat refused.log; fail "no word of \"$rf_why\" from: $*"; }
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

run override.log cmake -DTUNDRO_VERSION="$(cat "$TUNDRO_RELEASE_FILE")+local" first/build
refused "release text is TUNDRO_VERSION's" make_release
run unset.log cmake -U TUNDRO_VERSION first/build

# commit_release TEXT [DISTRIBUTION]: commits TEXT as first's release text,
# with a changelog entry for it when a DISTRIBUTION is given.
commit_release() {
  sed -i "s/^#define TUNDRO_VERSION_TEXT \".*\"$/#define TUNDRO_VERSION_TEXT \"$1\"/" \
    first/internal/version/version.cpp
  if [ -n "${2:-}" ]; then
    printf 'tundro (%s) %s; urgency=medium\n\n  * Next.\n\n -- A <a@example.org>  %s\n\n' \
      "$1" "$2" "Thu, 01 Jul 2027 12:00:00 +0000" | cat - first/packaging/changelog >changelog
    mv changelog first/packaging/changelog
  fi
  git -C first -c user.name=t -c user.email=t@example.org commit -q -am "release $1"
}
commit_release 9.9.9
refused 'newest entry of packaging/changelog is' make_release
commit_release 9.9.10 UNRELEASED
refused 'is UNRELEASED' make_release
commit_release 9.9.11 unstable
run released.log make_release
