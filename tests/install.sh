#!/bin/sh
# Installs the finished build under a strict umask, to a prefix and through
# DESTDIR with --strip, and checks the files and their modes.
. "${0%/*}/lib.sh"
build=$TUNDRO_BUILD_DIR
fresh_work
umask 077

run prefix.log cmake --install "$build" --prefix "$PWD/prefix"
run dest.log env DESTDIR="$PWD/dest" cmake --install "$build" --prefix /usr --strip
# Relative ones are taken from the working directory; a hang is a failure.
run rel-prefix.log timeout 120 cmake --install "$build" --prefix rel-prefix
run rel-dest.log env DESTDIR=rel-dest timeout 120 cmake --install "$build" --prefix /usr

cat >expected <<'LIST'
drwxr-xr-x ./bin
-rwxr-xr-x ./bin/tundro
drwxr-xr-x ./share
drwxr-xr-x ./share/doc
drwxr-xr-x ./share/doc/tundro
-rw-r--r-- ./share/doc/tundro/changelog.gz
-rw-r--r-- ./share/doc/tundro/copyright
drwxr-xr-x ./share/man
drwxr-xr-x ./share/man/man1
-rw-r--r-- ./share/man/man1/tundro.1.gz
LIST
for root in "$PWD/prefix" "$PWD/dest/usr" "$PWD/rel-prefix" "$PWD/rel-dest/usr"; do
  (cd "$root" && find . -mindepth 1 -printf '%M %p\n' | sort -k2) >tree
  diff expected tree || fail "unexpected tree under $root"
  "$root/bin/tundro" --version >/dev/null || fail "the installed binary does not run"
  gzip -t "$root/share/man/man1/tundro.1.gz" "$root/share/doc/tundro/changelog.gz" ||
    fail "a compressed file under $root is damaged"
done
[ "$(stat -c %a dest/usr)" = 755 ] || fail "DESTDIR's usr is not 0755"
readelf -S -W dest/usr/bin/tundro | grep -q ' \.symtab ' && fail "--strip left the symbol table"
cmp -s prefix/share/man/man1/tundro.1.gz "$build/doc/tundro.1.gz" || fail "the manual page differs from the build's"
exit 0
