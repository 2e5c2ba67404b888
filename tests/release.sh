#!/bin/sh
# Makes the release twice, from clones at two paths, one under umask 022 and
# one under 077 with every source's time changed, without SOURCE_DATE_EPOCH,
# and checks that the tarball, the package and SHA256SUMS are byte for byte
# the same, that the sums verify and that the tarball holds exactly the
# tracked files with normalised owners and modes.
. "${0%/*}/lib.sh"
unset SOURCE_DATE_EPOCH
fresh_work

# release DIR [touched]: clones the tree into DIR and makes its release files.
release() {
  git clone -q "$TUNDRO_SOURCE_DIR" "$1"
  [ "${2:-}" != touched ] || find "$1" -path "$1/.git" -prune -o -exec touch -h -d 2001-02-03T04:05:06 {} +
  build_tree "$1" "$1/build" tundro_release
}
(umask 022 && release first)
(umask 077 && release second/at/another/path touched)
a=first/build/release b=second/at/another/path/build/release

ls "$a" >files
[ "$(wc -l <files)" = 3 ] || fail "the release is not three files: $(cat files)"
for f in $(cat files); do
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
