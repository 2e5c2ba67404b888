#!/bin/sh
# Cuts two releases of the tree under test under umask 077, with a gpg.conf
# that armours, as doc/releasing.md says: the second with the published
# pool and SOURCE_DATE_EPOCH set, and with the program's tests in both
# architectures' package builds, which none of the releaser's settings may
# reach. A key named by an address that a stranger's key shares is
# refused; named by its fingerprint, it releases both releases' packages
# into the repository.
. "${0%/*}/lib.sh"
releaser
echo armor >"$GNUPGHOME/gpg.conf"
umask 077
git clone -q snap tree
release=$(source_release tree)
(cd tree && DEB_BUILD_OPTIONS=nocheck run ../first.log ./scripts/release)
cp -a tree/build/release published

next=$release+next
commit_release tree "$next" unstable
stranger_key releaser
fingerprint=$TUNDRO_SIGNING_KEY
TUNDRO_APT_POOL=$PWD/published/apt/pool
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l tree/debian/changelog -S Timestamp)
export TUNDRO_APT_POOL SOURCE_DATE_EPOCH
TUNDRO_SIGNING_KEY=releaser@example.org
tree/scripts/release >refused.log 2>&1 && fail "released with a key that names two"
says refused.log 'names several keys' || { cat refused.log; fail "no word of the two keys"; }
[ ! -e tree/build/release ] || fail "the refused release left release files"
TUNDRO_SIGNING_KEY=$fingerprint
(cd tree && run ../second.log ./scripts/release)
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  grep -qx "release: the packages for $arch are built; their tests passed" second.log ||
    { cat second.log; fail "the release ran no tests of its $arch packages"; }
done

ls tree/build/release/apt/pool/main/t/tundro >pool
for v in "$release" "$next"; do
  echo "tundro-archive-keyring_${v}_all.deb"
  for arch in $TUNDRO_RELEASE_ARCHITECTURES; do echo "tundro_${v}_$arch.deb"; done
done | LC_ALL=C sort >expected
diff expected pool || fail "the second release's pool does not hold both releases"
for deb in $(ls published/apt/pool/main/t/tundro); do
  cmp "published/apt/pool/main/t/tundro/$deb" "tree/build/release/apt/pool/main/t/tundro/$deb" ||
    fail "the published $deb changed"
done
(cd tree/build/release && sha256sum -c --quiet SHA256SUMS) || fail "the second release's SHA256SUMS does not verify"
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  [ "$(grep -c "^Version: $next\$" tree/build/release/apt/dists/stable/main/binary-$arch/Packages)" = 2 ] ||
    fail "the second release's $arch index lacks tundro $next or its keyring"
done
