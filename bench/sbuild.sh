#!/bin/sh
# What unpacking in memory saves of one sbuild build of the source package
# DSC in the release's sandbox (the chroot scripts/build-chroot keeps for
# the suite a release is built in), each build alone, one after another,
# ROUNDS times (2): unpacked on disk, and in memory (/dev/shm), as
# scripts/lib/sbuild-sandboxed does where memory has room.
# Prints the seconds of each build and the least of each way.
# Usage: bench/sbuild.sh DSC [ROUNDS]
#   (tools: scripts/install-deps release; as root)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 DSC [ROUNDS]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "${TUNDRO_GUARD_DIR:-}" ] || exec "$top/scripts/lib/guarded" "$0" "$@"
[ -n "${TUNDRO_GUARD_MEMORY:-}" ] || { echo "bench: /dev/shm is no tmpfs here" >&2; exit 1; }
dsc=$(realpath "$1")
rounds=${2:-2}
suite=$("$top/scripts/release" --suite)
# shellcheck disable=SC2046 # the architectures, a word each
chroot=$("$top/scripts/build-chroot" --from "$dsc" "$suite" $("$top/scripts/release" --architectures))
. "$top/scripts/lib/sandbox"
# way NAME MEMORY: one build, unpacked in memory where MEMORY is a sandbox there, else on disk.
way() {
  mkdir "$TMPDIR/out"
  wy_start=$(date +%s.%N)
  SBUILD_CONFIG=$TMPDIR/sbuild.conf TUNDRO_SANDBOX_MEMORY=$2 DEB_BUILD_OPTIONS=nocheck \
    "$top/scripts/lib/sbuild-sandboxed" "$chroot" "$suite" "$TMPDIR/out" --arch-all --source "$dsc" >"$TMPDIR/$1.log" 2>&1 ||
    { tail -n 20 "$TMPDIR/$1.log" >&2; exit 1; }
  wy_end=$(date +%s.%N)
  rm -rf "$TMPDIR/out"
  head -n 1 "$TMPDIR/$1.log" >&2
  echo "$1 $(awk -v a="$wy_start" -v b="$wy_end" 'BEGIN { printf "%.1f", b - a }')"
}
sandbox_made "$TMPDIR"
i=0
while [ $i -lt "$rounds" ]; do
  way disk ""
  way memory "$sandbox_memory"
  i=$((i + 1))
done | tee "$TMPDIR/times"
sort -k1,1 -k2,2n "$TMPDIR/times" | awk '$1 != last { print "least:", $1, $2; last = $1 }'
