#!/bin/sh
# Makes the Debian package from the finished build under a strict umask and
# checks it: lintian says nothing, it holds exactly the installed files and
# names the code linked in, its binary passes the command-line tests and
# prints the version the package carries, and its manual page renders
# without a warning.
# Usage: package.sh CLI_TEST
. "${0%/*}/lib.sh"
cli_test=$1
fresh_work
# A strict umask must not leak into the package's modes, nor a pattern in
# its path into its file list.
out='out [ab]*?'
(umask 077 && package_into "$out")
deb=$(find "$out" -maxdepth 1 -name '*.deb')
SOURCE_DATE_EPOCH=yesterday cpack --config "$TUNDRO_BUILD_DIR/CPackConfig.cmake" -B yesterday >yesterday.log 2>&1 &&
  fail "cpack takes SOURCE_DATE_EPOCH=yesterday"
says yesterday.log 'SOURCE_DATE_EPOCH is "yesterday", not a number' || { cat yesterday.log; fail "cpack does not name SOURCE_DATE_EPOCH"; }

# The same bytes made on another file system (tmpfs lists directories in
# another order), in another locale, and by a user who is not root, which
# root alone cannot show.
if [ "$(id -u)" = 0 ]; then
  mkdir elsewhere on-tmpfs
  run tmpfs.log unshare --mount sh -c 'mount -t tmpfs tmpfs "$1" && LC_ALL=C.UTF-8 cpack --config "$2" -B "$1" &&
    cp "$1"/*.deb "$3/tmpfs.deb"' sh "$PWD/on-tmpfs" "$TUNDRO_BUILD_DIR/CPackConfig.cmake" "$PWD/elsewhere"
  made=tmpfs
  # A chroot may make no user namespace.
  if unshare --user true 2>/dev/null; then
    run user.log unshare --user --map-user=1000 --map-group=1000 \
      cpack --config "$TUNDRO_BUILD_DIR/CPackConfig.cmake" -B "$PWD/by-user"
    cp by-user/*.deb elsewhere/user.deb
    made="$made user"
  else
    echo "package: not made by a user who is not root: no user namespace here"
  fi
  for d in $made; do cmp "$deb" elsewhere/$d.deb || fail "the package made ($d) differs"; done
fi
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "tundro_${version}_$TUNDRO_DEB_ARCH.deb" ] || fail "unexpected file name $deb"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
# The C library's and the compiler's runtime code is linked in: whatever
# package holds the libgcc.a this compiler links.
libgcc=$(realpath "$("$TUNDRO_CXX" -print-libgcc-file-name)")
libc=$(realpath "$("$TUNDRO_CXX" -print-file-name=libc.a)")
owners=$(dpkg-query -S "$libgcc" "$libc" | sed 's/: .*//') || fail "dpkg knows no package holding $libgcc or $libc"
linked=$(dpkg-query -W -f '${source:Package} (= ${source:Version})\n' $owners | sort | paste -sd, | sed 's/,/, /g')
[ "$(dpkg-deb -f "$deb" Static-Built-Using)" = "$linked" ] || fail "Static-Built-Using does not say: $linked"

status=0
lintian -I -E --pedantic "$deb" >lintian.out 2>lintian.err || status=$?
grep -vx 'running with root privileges is not recommended!' lintian.err >>lintian.out || true
# dpkg knows Static-Built-Using; a lintian whose field list lacks it (Debian
# 12's) calls it unknown, wrongly.
if ! grep -qsx Static-Built-Using /usr/share/lintian/data/fields/binary-fields; then
  grep -vx 'W: tundro: unknown-field Static-Built-Using' lintian.out >lintian.kept || true
  mv lintian.kept lintian.out
fi
if [ "$status" != 0 ] || [ -s lintian.out ]; then
  cat lintian.out
  fail "lintian is not silent (exit $status)"
fi

dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >contents
cat >expected <<'LIST'
drwxr-xr-x root/root ./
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
diff expected contents || fail "unexpected package contents"
dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '{ print $1, $2, $6 }' >control
printf '%s root/root ./%s\n' drwxr-xr-x '' -rw-r--r-- control -rw-r--r-- md5sums >expected
diff expected control || fail "unexpected control members or modes"

# Every file has its sum, as dpkg --verify will check it.
dpkg-deb -e "$deb" DEBIAN
awk '$1 ~ /^-/ { sub("^\\./", "", $3); print $3 }' contents | sort >files
sed 's/^[0-9a-f]\{32\}  //' DEBIAN/md5sums | sort >summed
diff files summed || fail "md5sums does not list every file"

dpkg-deb -x "$deb" root
exe=root/usr/bin/tundro
readelf -S -W "$exe" | grep -qE ' \.(comment|symtab) ' && fail "the binary is not stripped of .comment and symbols"
text=$(cat "$TUNDRO_RELEASE_FILE")
[ "$("$exe" --version)" = "tundro version $text" ] || fail "the packaged binary prints another version line"
[ "$version" = "$text" ] || [ "$(rebuilt "$version")" = "$text" ] || fail "the package's version $version is not the build's"
# A released text ships the history as it stands, with no entry made up.
gzip -dc root/usr/share/doc/tundro/changelog.gz >changelog
if [ "$version" = "$(dpkg-parsechangelog -l "$TUNDRO_SOURCE_DIR/packaging/changelog" -S Version)" ]; then
  cmp -s changelog "$TUNDRO_SOURCE_DIR/packaging/changelog" || fail "the package's changelog is not packaging/changelog"
fi
(cd root && md5sum --quiet -c ../DEBIAN/md5sums) || fail "md5sums does not match the files"
TUNDRO_EXE=$PWD/$exe "$cli_test" --gtest_brief=1 || fail "the packaged binary fails the command-line tests"

man --warnings -l root/usr/share/man/man1/tundro.1.gz >/dev/null 2>man.err
[ ! -s man.err ] || { cat man.err; fail "the manual page renders with warnings"; }
