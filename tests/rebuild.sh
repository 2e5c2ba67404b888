#!/bin/sh
# Releases the tree under test with a throwaway key and has scripts/rebuild
# reproduce it in a fresh system from its files alone; then checks that it
# refuses another key's keyring, reports a release whose package was changed
# after the fact and whose record names another compiler version, and says
# when a rebuild is due for the C library the package names.
. "${0%/*}/lib.sh"
releaser
rebuild=$TUNDRO_SOURCE_DIR/scripts/rebuild
git clone -q snap tree
DEB_BUILD_OPTIONS=nocheck run release.log tree/scripts/release
cp -a tree/build/release published
release=$(source_release snap)
deb=tundro_${release}_$TUNDRO_DEB_ARCH.deb

run rebuild.log "$rebuild" --keyring published/apt/tundro-archive-keyring.gpg published
for f in "tundro_$release.dsc" "tundro_$release.tar.xz" $(for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  echo "tundro_${release}_$arch.deb" "tundro-$release-$(machine "$arch")-linux.tar.xz"; done); do
  grep -qx "rebuild: $f: identical" rebuild.log || { cat rebuild.log; fail "the rebuild does not say $f is identical"; }
done

throwaway_key other >/dev/null
gpg --batch --export other@example.org >other.gpg
"$rebuild" --keyring other.gpg published >other.log 2>&1 && fail "the rebuild takes another key's keyring"
says other.log 'does not verify' || { cat other.log; fail "no word of the signature"; }

# sums DIR: SHA256SUMS made anew, as one who could change the files would.
sums() {
  (cd "$1" && sha256sum $(awk '{ print $2 }' SHA256SUMS) >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
}
# repack DEB FIELD VALUE: DEB with its control FIELD set to VALUE and its copyright file changed.
repack() {
  rm -rf repack
  dpkg-deb -R "$1" repack
  sed -i "s|^$2: .*|$2: $3|" repack/DEBIAN/control
  echo >>repack/usr/share/doc/tundro/copyright
  (cd repack && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -b repack "$1" >/dev/null
}
cp -a published changed
repack "changed/$deb" Maintainer 'Someone Else <else@example.org>'
compiler=$(dpkg-query -S "$(realpath "$(command -v "$TUNDRO_CXX")")" | sed 's/: .*//')
sed -i "s/^ $compiler (= [^)]*)/ $compiler (= 1:0-other)/" "changed/tundro_${release}_$TUNDRO_DEB_ARCH.buildinfo"
sums changed
status=0
"$rebuild" changed >changed.log 2>&1 || status=$?
[ $status = 1 ] || { cat changed.log; fail "the rebuild of a changed release ended with $status, not 1"; }
grep -qx "rebuild: $deb: differs from the rebuild" changed.log || { cat changed.log; fail "no word that $deb differs"; }
grep -q "^rebuild: the toolchain's $compiler: the build records name 1:0-other; .* was used\$" changed.log ||
  { cat changed.log; fail "no word of the compiler version the record names"; }

# A package that names a C library older, then newer, than any served.
for case in old:0.0-1:1 new:99:0:0; do
  name=${case%%:*} status_wanted=${case##*:} version=${case#*:}
  version=${version%:*}
  rm -rf "$name"
  cp -a published "$name"
  repack "$name/$deb" Static-Built-Using "glibc (= $version)"
  sums "$name"
  status=0
  "$rebuild" --due "$name" >"$name.log" 2>&1 || status=$?
  [ $status = "$status_wanted" ] || { cat "$name.log"; fail "rebuild --due ended with $status for glibc $version"; }
done
grep -q "^rebuild: due: .* serves glibc .*, newer than the 0.0-1" old.log || { cat old.log; fail "no word that a rebuild is due"; }
grep -qx "rebuild: no rebuild due" new.log && grep -q 'glibc 99:0 in .* is no older than the' new.log || { cat new.log; fail "no word that no rebuild is due"; }
