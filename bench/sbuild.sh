#!/bin/sh
# What each lever saves of one sbuild build of the source package DSC in
# the release's sandbox (the chroot scripts/build-chroot keeps for the
# suite a release is built in), each build alone, one after another, ROUNDS
# times (2): as the release builds now, without sbuild's apt-get update
# and dist-upgrade of the chroot, and unpacked on a tmpfs (/dev/shm).
# Prints the seconds of each build and the least of each way.
# Usage: bench/sbuild.sh DSC [ROUNDS]
#   (tools: scripts/install-deps release; as root)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 DSC [ROUNDS]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "${TUNDRO_GUARD_DIR:-}" ] || exec "$top/scripts/lib/guarded" "$0" "$@"
dsc=$(realpath "$1")
rounds=${2:-2}
suite=$("$top/scripts/release" --suite)
chroot=$("$top/scripts/build-chroot" --from "$dsc" "$suite" "$(dpkg --print-architecture)")
# way NAME DIR ARG...: one build, unpacked in DIR, with sbuild's ARG....
way() {
  wy_name=$1 wy_dir=$2
  shift 2
  wy_in=$(mktemp -d "$wy_dir/tundro-bench.XXXXXX")
  chmod 0711 "$wy_in"
  mkdir "$wy_in/out"
  printf '$unshare_tmpdir_template = "%s/tmp.sbuild.XXXXXXXXXX";\n1;\n' "$wy_in" >"$wy_in/sbuild.conf"
  wy_start=$(date +%s.%N)
  SBUILD_CONFIG=$wy_in/sbuild.conf DEB_BUILD_OPTIONS=nocheck "$top/scripts/lib/sbuild-sandboxed" "$chroot" "$suite" "$wy_in/out" \
    --arch-all --source "$@" "$dsc" >"$TMPDIR/$wy_name.log" 2>&1 || { tail -n 20 "$TMPDIR/$wy_name.log" >&2; exit 1; }
  wy_end=$(date +%s.%N)
  rm -rf "$wy_in"
  echo "$wy_name $(awk -v a="$wy_start" -v b="$wy_end" 'BEGIN { printf "%.1f", b - a }')"
}
i=0
while [ $i -lt "$rounds" ]; do
  way now "$TUNDRO_GUARD_DIR"
  way no-apt "$TUNDRO_GUARD_DIR" --no-apt-update --no-apt-distupgrade
  way tmpfs /dev/shm
  way tmpfs-no-apt /dev/shm --no-apt-update --no-apt-distupgrade
  i=$((i + 1))
done | tee "$TMPDIR/times"
sort -k1,1 -k2,2n "$TMPDIR/times" | awk '$1 != last { print "least:", $1, $2; last = $1 }'
