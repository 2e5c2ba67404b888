#!/bin/sh
# Makes, once for the checks that read them, a release of the tree under
# test, uncommitted changes included, from a clone of one snapshot of it,
# signed with a throwaway key, the archive's one, into an archive of its
# own, without SOURCE_DATE_EPOCH:
#   first   under umask 022, as a releaser's release is: with the program's
#           tests in every architecture's package build (under qemu-user
#           on its baseline where it is another machine's), the one run
#           that builds them all; the snapshot, the key and each build's
#           files, by all that sbuild was given, are left beside it
#   second  from the first's snapshot, at another path, under umask 077 at
#           the far side of the date line, with every source's time changed,
#           its .git read-only, a gpg.conf that armours and compiler flags
#           and dpkg-buildflags' settings in the environment, none of which
#           may reach a build: its sbuild hands back the first's builds,
#           and fails where it is given anything else than the first's was
#           (arguments, source package, environment); all else it makes anew
# Usage: releases.sh first|second
. "${0%/*}/lib.sh"
private_mounts "$@"
which=$1
if [ "$which" = first ]; then
  releaser
  snap=snap
else
  from_releases
  snap=$R/snap
fi

# release DIR [touched]: clones the snapshot into DIR and makes its release
# files, into the archive DIR.archive: touched, with the first's builds.
release() {
  git clone -q "$snap" "$1"
  export TUNDRO_ARCHIVE="$PWD/$1.archive"
  if [ "${2:-}" = touched ]; then
    find "$1" -path "$1/.git" -prune -o -exec touch -h -d 2001-02-03T04:05:06 {} +
    kept_builds "$R/builds" replay
    run "$1.release.log" read_only "$1/.git" "$1/scripts/release"
  else
    kept_builds "$PWD/builds"
    run "$1.release.log" "$1/scripts/release"
    for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
      grep -qx "release: the packages for $arch are built; their tests passed" "$1.release.log" ||
        { cat "$1.release.log"; fail "the release ran no tests of its $arch packages"; }
    done
  fi
}
if [ "$which" = first ]; then
  (umask 022 && release first)
  mkdir key
  gpg --batch --export-secret-keys "$TUNDRO_SIGNING_KEY" "$TUNDRO_REBUILDER" >key/secret.gpg
  echo "$TUNDRO_REBUILDER" >key/rebuilder
  cp "$GNUPGHOME/openpgp-revocs.d/$TUNDRO_SIGNING_KEY.rev" key/
  echo "$TUNDRO_SIGNING_KEY" >key/fingerprint
else
  echo armor >"$GNUPGHOME/gpg.conf"
  # A releaser's environment that would shape the build, were it let in.
  (umask 077 && export TZ=Etc/GMT+12 CXXFLAGS='-fno-omit-frame-pointer -fno-inline' LDFLAGS=-Wl,--build-id=none \
    DEB_BUILD_MAINT_OPTIONS=hardening=-all DEB_CXXFLAGS_APPEND=-O0 CXX=clang++ && release second/at/another/path touched)
fi
