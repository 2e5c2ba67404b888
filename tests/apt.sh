#!/bin/sh
# Releases the tree under test three times into one signed apt repository,
# as a maker publishes them, across a key rotation: the second adds the new
# key to the archive's keys, the third, a rebuild of the second (as Debian
# makes a binNMU), is signed by the new key alone.
# Then, in a fresh system of SUITE, a user sets it up as the README says
# and upgrades across the rotation, touching nothing by hand (apt_client.sh);
# apt must refuse the repository with an index changed after signing, signed
# by another key, and, to a user who kept the old keyring, the third release.
# With ARCH (arm64), the system is one of ARCH, run through qemu-user, and
# takes that architecture's package from the same repository.
# Usage: apt.sh SUITE [ARCH]
. "${0%/*}/lib.sh"
suite=$1 arch=${2:-$TUNDRO_DEB_ARCH}
if [ "$arch" != "$TUNDRO_DEB_ARCH" ]; then
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$(machine "$arch")" ] ||
    skip "no qemu-$(machine "$arch") in binfmt_misc to run a $arch system (./scripts/install-deps arm64)"
fi
releaser
new_key=$(throwaway_key successor)
release=$(source_release snap)

git clone -q snap tree
# Published where the client serves it from.
sed -i 's|^URIs: .*|URIs: file:/srv/tundro|' tree/debian/tundro.sources
commit tree "published in /srv/tundro"
# cut NAME ARG...: releases the tree as NAME, with the pool published before it.
cut() {
  cut_name=$1
  shift
  DEB_BUILD_OPTIONS=nocheck run "$cut_name.log" tree/scripts/release "$@"
  cp -a tree/build/release "$cut_name"
}
cut r1
# Entries are dated in the past: apt takes no Release dated later than its clock.
commit_release tree "$release+r2" unstable
archive_key tree "$new_key"
TUNDRO_APT_POOL=$PWD/r1/apt/pool cut r2
TUNDRO_APT_POOL=$PWD/r2/apt/pool TUNDRO_SIGNING_KEY=$new_key cut r3 --binnmu 1 'Rebuild against a newer C library.'
[ "$(ls r3/apt/pool/main/t/tundro)" = "$( (for r in "" +r2; do echo "tundro-archive-keyring_$release${r}_all.deb"; done
  for r in "" +r2 +r2+b1; do
    for a in $TUNDRO_RELEASE_ARCHITECTURES; do echo "tundro_$release${r}_$a.deb"; done
  done) | LC_ALL=C sort)" ] ||
  { ls r3/apt/pool/main/t/tundro; fail "the third repository does not hold every release"; }

mkdir with
for r in r1 r2 r3; do cp -a $r/apt with/$r; done
cp "$TUNDRO_SOURCE_DIR/tests/apt_client.sh" with/
# Packages changed after signing, its compressed forms made anew from it.
cp -a with/r1 with/tampered
index=with/tampered/dists/stable/main/binary-$arch/Packages
sed -i 's/^Description: .*/Description: not what was signed/' "$index"
rm "$index.gz" "$index.xz"
gzip -9nk "$index"
xz -k "$index"
# The same repository, signed by a key the user does not trust.
cp -a with/r1 with/wrongkey
other=$(throwaway_key other)
dist=with/wrongkey/dists/stable
gpg --batch --yes --quiet -u "$other" --clearsign -o "$dist/InRelease" "$dist/Release"
gpg --batch --yes --quiet -u "$other" --armor --detach-sign -o "$dist/Release.gpg" "$dist/Release"

run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with --arch "$arch" "$suite" -- sh /root/with/apt_client.sh
said="apt_client: installed $release, upgraded to $release+r2 and $release+r2+b1 across the key rotation, purged"
grep -qxF "$said" client.log || { cat client.log; fail "the client did not say: $said"; }
echo "$said"
