#!/bin/sh
# A fresh Debian 12 system follows the README with the release that the
# check "releases" made, published by scripts/publish with its build's
# link and a rebuilder's, and turns its apt source to apt-transport-in-toto
# as the README's block does: apt installs tundro once in-toto finds it the
# build's and the rebuilder's, and refuses it when the rebuilder's link
# names another package, or is gone (apt_intoto_client.sh).
# Usage: apt_intoto.sh
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "in-debian runs as root"
from_releases
command -v in-toto-run >/dev/null || fail "no in-toto-run: run scripts/install-deps release"
# The maker's, whose checkout holds the archive's key.
publish=$R/snap/scripts/publish
mkdir -p with/web/apt
cp -a "$R/first.archive/dists" "$R/first.archive/pool" with/web/apt/
run publish.log "$publish" --release "$R/first/build/release" with/web/releases
# The rebuilder's link, over the release's own files, as a rebuild that
# reproduced it signs it, published; and one over a package changed.
key=$(echo "$TUNDRO_REBUILDER" | cut -c1-8 | tr A-F a-f)
cp -a "$R/first/build/release" rebuilt
rebuilder_link rebuilt "$TUNDRO_REBUILDER"
run link.log "$publish" --link "rebuilt/rebuild.$key.link" "$R/first/build/release" with/web/releases
cp -a "$R/first/build/release" forged
printf '\0' >>"forged/tundro_${release}_$TUNDRO_DEB_ARCH.deb"
rebuilder_link forged "$TUNDRO_REBUILDER"
cp "forged/rebuild.$key.link" with/forged.link
# The README's blocks as written, a user's host for its own.
block() { "$TUNDRO_SOURCE_DIR/scripts/lib/readme-command" --block "$1" "$2" "$R/snap" >"with/$3" || fail "the README has no block $2 of \"$1\""; }
block "From the apt repository" 1 apt
block "From the binary tarball" 1 tools
block "From the binary tarball" 2 check
block "Verifying a release" 1 files
block "Its provenance, rebuilt by others" 1 links
block "Its provenance, rebuilt by others" 3 intoto
echo "$release $TUNDRO_DEB_ARCH $key" >with/release
cp "$TUNDRO_SOURCE_DIR/tests/apt_intoto_client.sh" "$TUNDRO_SOURCE_DIR/tests/serve.pl" with/
run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with bookworm -- sh /root/with/apt_intoto_client.sh
said="apt_intoto_client: apt-transport-in-toto installed tundro $release, the build's and the rebuilder's, and refused it with the link forged or gone"
grep -qxF "$said" client.log || { cat client.log; fail "the client did not say: $said"; }
echo "$said"
