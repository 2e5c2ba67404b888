#!/bin/sh
# Cuts a second release of the tree under test into the archive of the
# first, which the check "releases" made, under umask 077 with a gpg.conf
# that armours, as doc/releasing.md says: with SOURCE_DATE_EPOCH set, and
# with the program's tests in every architecture's package build, which
# none of the releaser's settings may reach. A key named by an address
# that a stranger's key shares is refused; named by its fingerprint, it
# releases the second beside the first, whose files stay as they were.
. "${0%/*}/lib.sh"
from_releases
cp -a "$R/first" tree
TUNDRO_ARCHIVE=$TUNDRO_WORK/archive
export TUNDRO_ARCHIVE
cp -a "$R/first.archive" "$TUNDRO_ARCHIVE"
echo armor >"$GNUPGHOME/gpg.conf"
umask 077
release=$(source_release tree)
cp -a "$TUNDRO_ARCHIVE" published

next=$release+next
commit_release tree "$next" unstable
stranger_key releaser
fingerprint=$TUNDRO_SIGNING_KEY
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l tree/debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
TUNDRO_SIGNING_KEY=releaser@example.org
(cd tree/build/release && sha256sum -- *) >first.sums
tree/scripts/release >refused.log 2>&1 && fail "released with a key that names two"
says refused.log "give the signing key's fingerprint" || { cat refused.log; fail "no word of the key's fingerprint"; }
(cd tree/build/release && sha256sum -- *) | cmp -s - first.sums || fail "the refused release changed the first release's files"
TUNDRO_SIGNING_KEY=$fingerprint
(cd tree && run ../second.log ./scripts/release)
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  grep -qx "release: the packages for $arch are built; their tests passed" second.log ||
    { cat second.log; fail "the release ran no tests of its $arch packages"; }
done

ls "$TUNDRO_ARCHIVE/pool/main/t/tundro" | grep '\.deb$' | grep -v dbgsym >pool
for v in "$release" "$next"; do
  echo "tundro-archive-keyring_${v}_all.deb"
  for arch in $TUNDRO_RELEASE_ARCHITECTURES; do echo "tundro_${v}_$arch.deb"; done
done | LC_ALL=C sort >expected
diff expected pool || fail "the archive's pool does not hold both releases"
(cd published && find pool -type f) | while read -r f; do
  cmp "published/$f" "$TUNDRO_ARCHIVE/$f" || fail "the published $f changed"
done
(cd tree/build/release && sha256sum -c --quiet SHA256SUMS) || fail "the second release's SHA256SUMS does not verify"
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  [ "$(grep -c "^Version: $next\$" "$TUNDRO_ARCHIVE/dists/stable/main/binary-$arch/Packages")" = 3 ] ||
    fail "the archive's $arch index lacks tundro $next, its symbols or its keyring"
  grep -q "^Version: $release\$" "$TUNDRO_ARCHIVE/dists/stable/main/binary-$arch/Packages" &&
    fail "the archive's $arch index still offers $release, beside $next"
done
exit 0
