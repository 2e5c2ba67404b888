#!/bin/sh
# Releases the tree under test and a newer release of it into one signed apt
# repository, as a maker publishes them, with a throwaway key; then, in a
# fresh system of SUITE, a user adds it, installs, upgrades and purges
# tundro (apt_client.sh), after apt has refused the repository with an index
# changed after signing and signed by another key.
# Usage: apt.sh SUITE
. "${0%/*}/lib.sh"
suite=$1
fresh_work
snapshot snap
new_gnupg
TUNDRO_SIGNING_KEY=$(throwaway_key releaser)
export TUNDRO_SIGNING_KEY
release=$(source_release snap)

git clone -q snap old
build_tree old old/build all
run old.release.log cmake --build old/build --target tundro_release

# The next release, with its own changelog entry, joins the published pool.
# Its entry is dated in the past: apt takes no Release dated later than its clock.
git clone -q snap new
next=$release+next
commit_release new "$next" unstable
build_tree new new/build all
TUNDRO_APT_POOL=$PWD/old/build/release/apt/pool \
  run new.release.log cmake --build new/build --target tundro_release

mkdir with
cp -R old/build/release/apt with/old
cp -R new/build/release/apt with/new
cp with/old/tundro-archive-keyring.gpg with/
cp "$TUNDRO_SOURCE_DIR/tests/apt_client.sh" with/
[ "$(ls with/new/pool/main/t/tundro | sort)" = "$(printf 'tundro_%s_amd64.deb\n' "$release" "$next" | sort)" ] ||
  fail "the newer repository does not hold both releases"

# Packages changed after signing, its compressed forms made anew from it.
cp -R with/old with/tampered
index=with/tampered/dists/stable/main/binary-amd64/Packages
sed -i 's/^Description: .*/Description: not what was signed/' "$index"
rm "$index.gz" "$index.xz"
gzip -9nk "$index"
xz -k "$index"
# The same repository, signed by a key the user does not trust.
cp -R with/old with/wrongkey
other=$(throwaway_key other)
dist=with/wrongkey/dists/stable
gpg --batch --yes --quiet -u "$other" --clearsign -o "$dist/InRelease" "$dist/Release"
gpg --batch --yes --quiet -u "$other" --armor --detach-sign -o "$dist/Release.gpg" "$dist/Release"

run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with "$suite" -- sh /root/with/apt_client.sh
tail -n 1 client.log
