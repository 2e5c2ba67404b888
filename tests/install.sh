#!/bin/sh
# Installs a finished build under a strict umask, to a prefix and through
# DESTDIR with --strip, and checks the files and their modes.
# Usage: install.sh BUILD_DIR WORK_DIR
set -eu
build=$1 work=$2
fail() { echo "install: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
umask 077

cmake --install "$build" --prefix "$work/prefix" >/dev/null
DESTDIR=$work/dest cmake --install "$build" --prefix /usr --strip >/dev/null

for root in "$work/prefix" "$work/dest/usr"; do
  (cd "$root" && find . -mindepth 1 -printf '%M %p\n' | sort -k2) >"$work/tree"
  cat >"$work/expected" <<'LIST'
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
  diff "$work/expected" "$work/tree" || fail "unexpected tree under $root"
  "$root/bin/tundro" --version >/dev/null || fail "installed binary does not run"
  gzip -t "$root/share/man/man1/tundro.1.gz" "$root/share/doc/tundro/changelog.gz"
done
[ "$(stat -c %a "$work/dest/usr")" = 755 ] || fail "DESTDIR's usr is not 0755"
readelf -S -W "$work/dest/usr/bin/tundro" | grep -q ' \.symtab ' && fail "--strip left the symbol table"
cmp -s "$work/prefix/share/man/man1/tundro.1.gz" "$build/doc/tundro.1.gz" || fail "manual page differs from the build's"
exit 0
