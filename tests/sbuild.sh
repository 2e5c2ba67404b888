#!/bin/sh
# Releases the tree under test, then builds its source package again in
# sbuild's sandbox (unshare mode, a clean chroot of this suite): the source
# and the amd64 and keyring packages, and the arm64 package cross-built.
# Each must be byte for byte the release's: the Build-Depends are complete,
# and nothing of the releaser's system shapes the packages.
. "${0%/*}/lib.sh"
releaser
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
[ -s "$HOME/.cache/sbuild/$suite-$(dpkg --print-architecture).tar" ] ||
  skip "no sbuild chroot of $suite (./scripts/install-deps release)"
git clone -q snap tree
DEB_BUILD_OPTIONS=nocheck run release.log tree/scripts/release
release=tree/build/release
dsc=$(ls "$release"/tundro_*.dsc)
set -- $TUNDRO_RELEASE_ARCHITECTURES
home=$1
shift
# sandboxed DIR ARG...: sbuild's build of the release's source package into DIR.
sandboxed() {
  mkdir "$1"
  (cd "$1" && shift && sbuild --chroot-mode=unshare --dist="$suite" --no-run-lintian --no-run-piuparts \
    --no-run-autopkgtest "$@" "$PWD/../$dsc") >"$1.log" 2>&1 || { tail -n 60 "$1.log"; fail "sbuild $* failed"; }
}
sandboxed "$home" --arch-all --source
for arch; do sandboxed "$arch" --host="$arch"; done
for f in "$release"/*.deb "$release"/*.dsc "$release"/*.tar.xz; do
  case $f in *-linux.tar.xz) continue ;; esac
  name=${f##*/}
  arch=$(echo "$name" | sed -n 's/^tundro_[^_]*_\([a-z0-9]*\)\.deb$/\1/p')
  from=${arch:-$home}
  cmp "$f" "$from/$name" || fail "$name differs when built in sbuild's sandbox"
  echo "sbuild: $name: identical"
done
exit 0
