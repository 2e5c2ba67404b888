#!/bin/sh
# Builds the Debian packages of the tree under test with dpkg-buildpackage,
# for the build's architecture (cross, for arm64), under a strict umask, and
# checks them: lintian says nothing of the upload, leaving nothing in
# TMPDIR, and refuses a newest changelog entry by someone not among the
# maintainers; a second build at another path, under another umask, time
# zone and locale and without the tests makes the same bytes; tundro holds
# exactly its files, names the archives linked in, and its binary passes
# the command-line tests, prints the version the package carries and has
# its manual page render without a warning; the keyring package holds the
# committed keys and the apt source.
# A changelog whose version is not the program's is refused.
# Usage: package.sh CLI_TEST
. "${0%/*}/lib.sh"
cli_test=$1
fresh_work
arch=$TUNDRO_DEB_ARCH
native=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$TUNDRO_SOURCE_DIR/debian/changelog" -S Version)
# A strict umask must not leak into the package's modes, nor a pattern in
# its path into its file list.
out='out [ab]*?'
copy_tree "$out/tundro"
mkdir -p another/path
cp -a "$out/tundro" another/path/
(umask 077 && package_into "$out")
deb=$out/tundro_${version}_$arch.deb
[ -f "$deb" ] || { ls "$out"; fail "no $deb"; }

(umask 022 && TZ=Etc/GMT-14 LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=nocheck package_into another/path)
for f in "$out"/*.deb "$out"/*.dsc "$out"/*.tar.xz; do
  [ -f "$f" ] || continue
  cmp "$f" "another/path/${f##*/}" || fail "${f##*/} differs when built elsewhere"
done

mkdir lint-tmp
TMPDIR=$PWD/lint-tmp "$TUNDRO_SOURCE_DIR/packaging/lint" "$out"/*.changes >lintian.out 2>&1 || { cat lintian.out; fail "lintian is not silent"; }
[ -z "$(ls -A lint-tmp)" ] || { ls -la lint-tmp; fail "the lint left files in TMPDIR"; }
# A newest entry by someone neither Maintainer nor among Uploaders, as a
# releaser who set DEBFULLNAME and DEBEMAIL alone makes it: the same lint,
# which the release runs too, refuses its source package.
copy_tree nmu/tundro
{ printf 'tundro (%s.1) unstable; urgency=medium\n\n  * Change.\n\n -- Someone Else <else@example.org>  %s\n\n' \
    "$version" "$(date -u -R)"; cat nmu/tundro/debian/changelog; } >nmu/changelog
mv nmu/changelog nmu/tundro/debian/changelog
run nmu.log sh -c 'cd nmu && dpkg-source -b tundro'
must_refuse nmu-lintian.out nmu "$TUNDRO_SOURCE_DIR/packaging/lint" nmu/*.dsc

[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
# The C library is the suite's own for the architecture, whatever a cross
# toolchain carries; the compiler's runtime is its own libgcc's.
libgcc=$(dpkg-query -S "$(realpath "$("$TUNDRO_CXX" -print-libgcc-file-name)")" | sed 's/: .*//')
linked=$(dpkg-query -W -f '${source:Package} (= ${source:Version})\n' "$libgcc" "libc6-dev:$arch" | sort | paste -sd, | sed 's/,/, /g')
[ "$(dpkg-deb -f "$deb" Static-Built-Using)" = "$linked" ] ||
  fail "Static-Built-Using says \"$(dpkg-deb -f "$deb" Static-Built-Using)\", not \"$linked\""

# Each hardening flag dpkg-buildflags gives for the architecture built the
# program's own code, as its debug information records the compiler's.
options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' "$TUNDRO_SOURCE_DIR/debian/rules")
# shellcheck disable=SC2046 # the flags' words
hardened "$out/tundro-dbgsym_${version}_$arch.deb" $(DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=$options dpkg-buildflags --get CXXFLAGS)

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

dpkg-deb -x "$deb" root
exe=root/usr/bin/tundro
readelf -S -W "$exe" | grep -qE ' \.(comment|symtab) ' && fail "the binary is not stripped of .comment and symbols"
[ "$("$exe" --version)" = "tundro version $(rebuilt "$version")" ] || fail "the packaged binary prints another version line than $version's"
gzip -dc root/usr/share/doc/tundro/changelog.gz | cmp -s - "$TUNDRO_SOURCE_DIR/debian/changelog" ||
  fail "the package's changelog is not debian/changelog"
# The package's text, whatever the build under test was given.
printf '%s' "$(rebuilt "$version")" >release
TUNDRO_EXE=$PWD/$exe TUNDRO_RELEASE_FILE=$PWD/release "$cli_test" --gtest_brief=1 ||
  fail "the packaged binary fails the command-line tests"
man --warnings -l root/usr/share/man/man1/tundro.1.gz >/dev/null 2>man.err
[ ! -s man.err ] || { cat man.err; fail "the manual page renders with warnings"; }

# The keyring package, which a cross build of the architecture's packages
# alone does not make.
if [ "$arch" = "$native" ]; then
  keyring=$out/tundro-archive-keyring_${version}_all.deb
  dpkg-deb -x "$keyring" keyring
  new_gnupg
  fingerprints() { gpg --batch --with-colons --show-keys "$@" | awk -F: '$1 == "fpr" { print $10 }' | sort; }
  fingerprints "$TUNDRO_SOURCE_DIR"/debian/keys/*.asc >expected
  fingerprints keyring/usr/share/keyrings/tundro-archive-keyring.gpg >actual
  diff expected actual || fail "the keyring package holds other keys than debian/keys"
  # Users check the fingerprint the README names.
  fingerprints "$TUNDRO_SOURCE_DIR"/debian/keys/*.asc | grep -qx "$(readme_key "$TUNDRO_SOURCE_DIR")" ||
    fail "the README names the key $(readme_key "$TUNDRO_SOURCE_DIR"), which is none of debian/keys"
  [ "$(od -An -tu1 -N1 keyring/usr/share/keyrings/tundro-archive-keyring.gpg)" -ge 128 ] ||
    fail "the keyring is not binary OpenPGP"
  cmp keyring/etc/apt/sources.list.d/tundro.sources "$TUNDRO_SOURCE_DIR/debian/tundro.sources" ||
    fail "the keyring package's apt source is not debian/tundro.sources"
  # apt requests a URI verbatim: no fragment, query or space.
  grep -qxE 'URIs: (https?|file):/{0,2}[^#? ]+' "$TUNDRO_SOURCE_DIR/debian/tundro.sources" ||
    fail "debian/tundro.sources names no plain http(s) or file URI: $(grep '^URIs:' "$TUNDRO_SOURCE_DIR/debian/tundro.sources")"
  dpkg-deb -e "$keyring" keyring.control
  grep -qx /etc/apt/sources.list.d/tundro.sources keyring.control/conffiles || fail "the apt source is no conffile"
  # A key file with a secret key, or two keys, is refused.
  throwaway_key one >/dev/null
  throwaway_key two >/dev/null
  gpg --batch --armor --export-secret-keys one@example.org >secret.asc
  gpg --batch --armor --export one@example.org two@example.org >two.asc
  for bad in secret.asc two.asc; do
    must_refuse bad.err 'must hold one public key and no secret key' "$TUNDRO_SOURCE_DIR/debian/make-keyring" bad.gpg "$bad"
  done
fi

# A changelog that names another version than the program prints.
copy_tree mismatch
entry mismatch 7.7.7 unstable
must_refuse mismatch.log 'the newest entry of debian/changelog is 7.7.7, not' sh -c 'cd mismatch && dpkg-buildpackage -us -uc -b'
exit 0
