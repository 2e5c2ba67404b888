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
#   second  from the first's snapshot, at another path, under each of a
#           releaser's variations, all at once: umask 077, the far side of
#           the date line, every source's time changed, its .git
#           read-only, a gpg.conf that armours, compiler flags and
#           dpkg-buildflags' settings in the environment. None may reach a
#           build: its sbuild hands back the first's builds, and fails where
#           it is given anything else than the first's was (arguments,
#           source package, environment). Nor may one change a file the
#           release makes anew but for the dated: where together they do,
#           each is tried alone, and each that does is named.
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

# vary DIR VARIATION...: the variations of the second release, in this
# (sub)shell, for its checkout DIR.
vary() {
  vr_dir=$1
  shift
  rm -f "$GNUPGHOME/gpg.conf"
  for vr_variation; do
    case $vr_variation in
      umask) umask 077 ;;
      timezone) export TZ=Etc/GMT+12 ;;
      touched) find "$vr_dir" -path "$vr_dir/.git" -prune -o -exec touch -h -d 2001-02-03T04:05:06 {} + ;;
      read-only-git) ;;
      armour) echo armor >"$GNUPGHOME/gpg.conf" ;;
      # A releaser's environment that would shape the build, were it let in.
      flags) export CXXFLAGS='-fno-omit-frame-pointer -fno-inline' LDFLAGS=-Wl,--build-id=none \
        DEB_BUILD_MAINT_OPTIONS=hardening=-all DEB_CXXFLAGS_APPEND=-O0 CXX=clang++ ;;
      *) fail "no variation $vr_variation" ;;
    esac
  done
}

# release DIR [VARIATION...]: clones the snapshot into DIR and makes its
# release files, into the archive DIR.archive; with variations, handed the
# first's builds.
release() {
  rl_dir=$1
  shift
  git clone -q "$snap" "$rl_dir" || fail "cannot clone $snap"
  export TUNDRO_ARCHIVE="$PWD/$rl_dir.archive"
  if [ "$which" = second ]; then
    kept_builds "$R/builds" replay
    vary "$rl_dir" "$@"
    case " $* " in
      *" read-only-git "*) run "$rl_dir.release.log" read_only "$rl_dir/.git" "$rl_dir/scripts/release" ;;
      *) run "$rl_dir.release.log" "$rl_dir/scripts/release" ;;
    esac
  else
    kept_builds "$PWD/builds"
    run "$rl_dir.release.log" "$rl_dir/scripts/release"
    for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
      grep -qx "release: the packages for $arch are built; their tests passed" "$rl_dir.release.log" ||
        { cat "$rl_dir.release.log"; fail "the release ran no tests of its $arch packages"; }
      grep -qE "^release: sbuild unpacked the chroot for $arch (in memory|on disk)( \(|\$)" "$rl_dir.release.log" ||
        { cat "$rl_dir.release.log"; fail "the release does not say where sbuild unpacked the chroot for $arch"; }
    done
  fi
}
# second DIR VARIATION...: the release in DIR, so varied, makes the first's files.
second() {
  sd_dir=$1
  shift
  (release "$sd_dir" "$@") || fail "the release at $sd_dir, varied by $*, failed (above)"
  differing "$R/first" "$sd_dir" >"$sd_dir.differing"
  [ ! -s "$sd_dir.differing" ] || fail "varied by $*, these files differ from the first release's: $(echo $(cat "$sd_dir.differing"))"
}
if [ "$which" = first ]; then
  (umask 022 && release first)
  mkdir key
  gpg --batch --export-secret-keys "$TUNDRO_SIGNING_KEY" "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2" >key/secret.gpg
  echo "$TUNDRO_REBUILDER $TUNDRO_REBUILDER2" >key/rebuilders
  cp -R "$TUNDRO_ATTEST_KEYS" key/attest
  for fpr in "$TUNDRO_SIGNING_KEY" "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"; do cp "$GNUPGHOME/openpgp-revocs.d/$fpr.rev" key/; done
  echo "$TUNDRO_SIGNING_KEY" >key/fingerprint
  # The web host once both rebuilders have signed the release, which
  # scripts/promote then moved into stable, for the checks that install it.
  mkdir -p promoted.web/releases promoted.web/apt && cp -a first.archive promoted.archive && cp -a first/build/release signed
  rebuilt_signed signed "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"
  run publish.log snap/scripts/publish --release first/build/release promoted.web/releases
  run promote.log snap/scripts/promote first/build/release "$PWD/promoted.archive" promoted.web signed/tundro-*-rebuilt.*.sig
else
  variations="umask timezone touched read-only-git armour flags"
  # shellcheck disable=SC2086 # the variations, a word each
  (second second/at/another/path $variations) && exit 0
  # Which of them: each alone.
  for variation in $variations; do
    expect "the release under $variation alone makes the first's files" second "alone/$variation" "$variation"
  done
  cases_done
  fail "together, the variations change the release, though none does alone"
fi
