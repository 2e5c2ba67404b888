#!/bin/sh
# Every architecture of packaging/architectures is named where a user
# reads which machines tundro runs on: the README's first paragraph, the
# manual page's NOTES (made from the table), and the binary tarball's
# README (made from it too, here for a package of each architecture).
. "${0%/*}/lib.sh"
fresh_work
table=$TUNDRO_SOURCE_DIR/packaging/architecture
awk '/^#/ { next } NF == 0 && seen { exit } NF { seen = 1; print }' "$TUNDRO_SOURCE_DIR/README.md" | tr '\n' ' ' >readme
sed -n '/^\.SH NOTES/,/^\.SH /p' "$TUNDRO_BUILD_DIR/doc/tundro.1" | tr '\n' ' ' >notes
[ -s notes ] || fail "the manual page has no NOTES"
for arch in $("$table" --list); do
  m=$("$table" "$arch" machine)
  grep -qw -- "$arch" readme || fail "the README's first paragraph does not name $arch"
  grep -qw -- "$arch" notes && grep -qw -- "$m" notes || { cat notes; fail "the manual page's NOTES do not name $arch ($m)"; }
  # A package's directories as dpkg-deb takes them, whatever the umask.
  rm -rf deb && (umask 022 && mkdir -p deb/DEBIAN deb/usr/bin deb/usr/share/man/man1 deb/usr/share/doc/tundro)
  printf 'Package: tundro\nVersion: 9.9.9\nArchitecture: %s\nMaintainer: A <a@example.org>\nDescription: d\n' "$arch" >deb/DEBIAN/control
  : >deb/usr/bin/tundro
  dpkg-deb --root-owner-group -b deb "tundro_$arch.deb" >/dev/null
  mkdir -p "out-$arch"
  name=$(SOURCE_DATE_EPOCH=0 "$TUNDRO_SOURCE_DIR/packaging/binary-tarball" "tundro_$arch.deb" "out-$arch") ||
    fail "no binary tarball of a $arch package"
  tar -xJOf "out-$arch/$name" "${name%.tar.xz}/README" | tr '\n' ' ' >tarball-readme
  for other in $("$table" --list); do
    grep -qw -- "$("$table" "$other" machine)" tarball-readme ||
      { cat tarball-readme; fail "the $arch tarball's README does not name $other's machine"; }
  done
done
# The table read by its headings: with its columns in another order, each
# architecture's every column is read as before.
mkdir reordered
cp "$table" reordered/
awk '/^# arch[ \t]/ || /^[a-z]/ { o = $1; if (o == "#") { o = "# " $2; s = 3 } else s = 2
    for (i = NF; i >= s; i--) o = o " " $i; print o; next } { print }' "$table"s >reordered/architectures
for arch in $("$table" --list); do
  for column in triplet machine flags link qemu cpu; do
    [ "$(reordered/architecture "$arch" "$column")" = "$("$table" "$arch" "$column")" ] ||
      fail "with the table's columns reordered, $arch's $column is read as $(reordered/architecture "$arch" "$column")"
  done
done
echo "architectures_named: $("$table" --list)"
