#!/bin/sh
# scripts/build-chroot's cache, before it makes anything: a chroot made for
# more architectures serves fewer, one a day old or lacking one of them
# does not, and a cache that another could change, or that holds a link,
# is refused, the chroot in it never named.
. "${0%/*}/lib.sh"
fresh_work
# Its caches as build-chroot makes them, whatever the umask.
umask 022
build_chroot=$TUNDRO_SOURCE_DIR/scripts/build-chroot
native=$(dpkg --print-architecture)
depends=$("$TUNDRO_SOURCE_DIR/packaging/build-depends" "$TUNDRO_SOURCE_DIR/debian/control")
# Every build dependency field, whether from debian/control or a .dsc,
# in one form: a chroot for Build-Depends alone lacks the others.
mkdir -p fields/debian
printf '%s\n' 'Source: t' 'Build-Depends: debhelper-compat (= 13),  cmake' 'Build-Depends-Arch: g++ (>= 4:12)' \
  'Build-Depends-Indep: gpg' '' 'Package: t' 'Architecture: any' 'Description: t' >fields/debian/control
printf '%s\n' 'Format: 3.0 (native)' 'Source: t' 'Version: 1' 'Build-Depends: debhelper-compat (= 13), cmake' \
  'Build-Depends-Arch: g++ (>= 4:12)' 'Build-Depends-Indep: gpg' >fields/t_1.dsc
printf '%s\n' 'Build-Depends: debhelper-compat (= 13), cmake' 'Build-Depends-Arch: g++ (>= 4:12)' \
  'Build-Depends-Indep: gpg' >fields/wanted
for f in fields/debian/control fields/t_1.dsc; do
  "$TUNDRO_SOURCE_DIR/packaging/build-depends" "$f" >fields/got || fail "build-depends cannot read $f"
  diff fields/wanted fields/got || fail "build-depends reads $f otherwise than dpkg parses its three fields"
done
key=$(printf '%s\n' trixie "$depends" | cat - "$build_chroot" | sha256sum | cut -c1-12)
# made ARCHES [AGE]: a cache that holds a chroot of ARCHES (commas), made AGE ago.
made() {
  rm -rf cache && mkdir -m 0755 cache
  echo chroot >"cache/trixie-buildd-$key-$1.tar"
  [ -z "${2:-}" ] || touch -d "$2 ago" "cache/trixie-buildd-$key-$1.tar"
}
# named ARG...: build-chroot ARG... names that chroot, making nothing.
named() {
  TUNDRO_CACHE=$PWD/cache "$build_chroot" "$@" >named 2>named.err ||
    { cat named.err; fail "build-chroot $* named no chroot from the cache"; }
  [ "$(cat named)" = "$PWD/cache/trixie-buildd-$key-$held.tar" ] || fail "build-chroot $* named $(cat named)"
}
# remade ARG...: build-chroot ARG... takes no chroot of the cache, and goes
# to make one (with an mmdebstrap that fails at once).
mkdir fake
printf '#!/bin/sh
exit 1
' >fake/mmdebstrap
chmod +x fake/mmdebstrap
remade() {
  TUNDRO_CACHE=$PWD/cache TUNDRO_MIRROR=file:///nonexistent PATH=$PWD/fake:$PATH "$build_chroot" "$@" >named 2>named.err &&
    fail "build-chroot $* took $(cat named)"
  says named.err "making a trixie chroot" || { cat named.err; fail "build-chroot $* did not go to make a chroot"; }
}
held=$native,other1,other2
made "$held"
named trixie other2 "$native"
named trixie other1
remade trixie other3
made "$held" '20 hours'
named trixie other1
made "$held" '25 hours'
remade trixie other1
# A source package of the same Build-Depends, in its own form, takes the
# same chroot (a rebuild the release's); one of others, or none dpkg reads, does not.
made "$held"
dpkg_source_of() {
  rm -rf src && mkdir -p src/tundro-1/debian
  cp "$TUNDRO_SOURCE_DIR/debian/control" "$TUNDRO_SOURCE_DIR/debian/changelog" src/tundro-1/debian/
  echo 'A file.' >src/tundro-1/file
  [ -z "$1" ] || sed -i "s/^\(Build-Depends: .*\)/\1 $1,/" src/tundro-1/debian/control
  (cd src && dpkg-source --format=1.0 -b tundro-1) >/dev/null 2>&1 || fail "dpkg-source could not make a source package"
  ls src/*.dsc
}
named --from "$(dpkg_source_of '')" trixie other1
remade --from "$(dpkg_source_of 'libfoo-dev')" trixie other1
printf 'Format: 1.0\nSource: tundro\nBuild-Depends: cmake (>= \n' >bad.dsc
must_refuse named 'no Build-Depends to install from bad.dsc' env TUNDRO_CACHE="$PWD/cache" "$build_chroot" --from bad.dsc trixie other1
# Refused, whatever it holds.
refused() {
  must_refuse named 'could have been changed by another' env TUNDRO_CACHE="$PWD/cache" "$build_chroot" trixie other1
  ! grep -q '^/' named || fail "build-chroot named a chroot of a cache $1"
}
made "$held"
chmod o+w cache
refused "others may write"
made "$held"
chmod g+w "cache/trixie-buildd-$key-$held.tar"
refused "whose chroot its group may write"
made "$held"
mv "cache/trixie-buildd-$key-$held.tar" elsewhere.tar
ln -s ../elsewhere.tar "cache/trixie-buildd-$key-$held.tar"
refused "whose chroot is a link"
rm -rf real && mv cache real && ln -s real cache
refused "that is a link"
exit 0
