#!/bin/sh
# Makes the Debian package from a finished build and checks it: lintian says
# nothing, it holds exactly the installed files, its binary passes the
# command-line tests and prints the version the package carries, and its
# manual page renders without a warning.
# Usage: package.sh BUILD_DIR WORK_DIR CLI_TEST
set -eu
build=$1 work=$2 cli_test=$3
fail() { echo "package: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
# A strict umask must not leak into the package's modes.
(umask 077 && cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }

deb=$(find "$work" -maxdepth 1 -name '*.deb')
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "tundro_${version}_amd64.deb" ] || fail "unexpected file name $deb"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

status=0
lintian -I -E --pedantic "$deb" >"$work/lintian.out" 2>"$work/lintian.err" || status=$?
grep -vx 'running with root privileges is not recommended!' "$work/lintian.err" >>"$work/lintian.out" || true
if [ "$status" != 0 ] || [ -s "$work/lintian.out" ]; then
  cat "$work/lintian.out"
  fail "lintian is not silent (exit $status)"
fi

dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
cat >"$work/expected" <<'LIST'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/tundro
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/tundro/
-rw-r--r-- root/root ./usr/share/doc/tundro/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tundro/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/tundro
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/tundro.1.gz
LIST
diff "$work/expected" "$work/contents" || fail "unexpected package contents"

dpkg-deb -x "$deb" "$work/root"
exe=$work/root/usr/bin/tundro
readelf -S -W "$exe" | grep -qE ' \.(comment|symtab) ' && fail "binary is not stripped of .comment and symbols"
[ "$("$exe" --version)" = "tundro version $version" ] || fail "binary and package disagree on the version"
TUNDRO_EXE=$exe "$cli_test" --gtest_brief=1 || fail "the packaged binary fails the command-line tests"

man --warnings -l "$work/root/usr/share/man/man1/tundro.1.gz" >/dev/null 2>"$work/man.err"
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "the manual page renders with warnings"; }
