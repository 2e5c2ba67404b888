#!/bin/sh
# scripts/lib/sbuild-sandboxed's choice of where sbuild unpacks: in memory,
# in a build's own directory there, where the tmpfs and the memory
# available hold the chroot beside every build there, each counted whole;
# on disk where they do not, where the run has no directory in memory, and
# for the second try after sbuild could not set up its sandbox. Each run
# says which, and leaves nothing in memory. On a /dev/shm of its own, a
# tmpfs of 64 MiB, whatever the builds beside it hold of the machine's.
if [ -z "${TUNDRO_OWN_SHM:-}" ]; then
  # Root as it is, in a fresh system's user namespace too; another user as root of one of its own.
  as_root=--map-root-user
  [ "$(id -u)" != 0 ] || as_root=
  unshare $as_root --mount --propagation private sh -c 'mount -t tmpfs -o size=64m tundro-check /dev/shm' 2>/dev/null ||
    { echo "sbuild_sandboxed: no tmpfs of its own can be mounted here: skipped"; exit 77; }
  exec env TUNDRO_OWN_SHM=1 unshare $as_root --mount --propagation private \
    sh -c 'mount -t tmpfs -o size=64m,mode=1777 tundro-check /dev/shm && exec sh "$0"' "$0"
fi
. "${0%/*}/lib.sh"
fresh_work
# An sbuild that writes down where it was told to unpack, and fails as
# sbuild does when it cannot set up its sandbox, as often as sbuild.fails says.
mkdir bin
cat >bin/sbuild <<'EOS'
#!/bin/sh
template=$(sed -n 's/^$unshare_tmpdir_template = "\(.*\)\/tmp\.sbuild\.X*";$/\1/p' "$SBUILD_CONFIG")
echo "$template" >>"$TUNDRO_WORK/unpacked"
stat -c %a "$SBUILD_CONFIG" >"$TUNDRO_WORK/conf.mode"
[ -d "$template" ] || { echo "no directory $template"; exit 1; }
if [ -s "$TUNDRO_WORK/sbuild.fails" ]; then
  sed -i 1d "$TUNDRO_WORK/sbuild.fails"
  echo 'Fail-Stage: create-session'
  exit 1
fi
EOS
chmod +x bin/sbuild
available=$(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo)
[ "$available" -gt 3145728 ] || skip "memory has less than 3 GiB available here"
# Chroots of 30 MiB, of which the tmpfs holds one and not two, and of 60 MiB.
truncate -s 30M fits.tar
truncate -s 60M too-big.tar

# built CHROOT [held]: a build of CHROOT in a guarded run, its output in
# CHROOT.out, where it unpacked in CHROOT.where; with held, beside one
# build that holds memory already.
built() {
  rm -f unpacked
  mkdir -p "$1.dir"
  TUNDRO_WORK=$PWD PATH=$PWD/bin:$PATH "$TUNDRO_SOURCE_DIR/scripts/lib/guarded" sh -eu -c '
    . "$1/scripts/lib/sandbox"
    sandbox_made "$PWD"
    [ -z "$3" ] || mkdir "$sandbox_memory/build.held"
    SBUILD_CONFIG=$PWD/sbuild.conf TUNDRO_SANDBOX_MEMORY=$sandbox_memory \
      "$1/scripts/lib/sbuild-sandboxed" "$PWD/$2" unstable "$PWD/$2.dir" --arch-all t.dsc
    echo "$TUNDRO_GUARD_MEMORY" >memory' sh "$TUNDRO_SOURCE_DIR" "$1" "${2:-}" >"$1.out" 2>&1 ||
    { cat "$1.out"; fail "sbuild-sandboxed failed for $1"; }
  cp unpacked "$1.where"
}
# said CHROOT WHERE: the run said it unpacked WHERE (memory or disk) and did.
said() {
  head -n 1 "$1.out" | grep -q "^sbuild-sandboxed: sbuild unpacks $2 (" ||
    { cat "$1.out"; fail "sbuild-sandboxed does not say it unpacks $1 $2"; }
  case $2:$(head -n 1 "$1.where") in
    "in memory:$(cat memory)"/tundro-sandbox.*/build.* | "on disk:/tmp/tundro-run."*/tundro-sandbox.*) ;;
    *) fail "sbuild-sandboxed said $2 for $1, and had sbuild unpack in $(head -n 1 "$1.where")" ;;
  esac
  [ ! -e "$(cat memory)" ] || fail "the run of $1 left its directory in memory"
}

built fits.tar && said fits.tar "in memory"
# The configuration sbuild reads in memory, where others may pass, is no one else's to write, whatever the umask.
(umask 000 && built fits.tar) || exit 1
said fits.tar "in memory"
case $(cat conf.mode) in ?00) ;; *) fail "under umask 000, the sbuild.conf in memory has mode $(cat conf.mode)" ;; esac
built too-big.tar && said too-big.tar "on disk"
built fits.tar held && said fits.tar "on disk"
# Another try goes to disk.
echo once >sbuild.fails
built fits.tar && said fits.tar "in memory"
grep -qx 'sbuild-sandboxed: sbuild could not set up its sandbox: once more, on disk' fits.tar.out ||
  { cat fits.tar.out; fail "sbuild-sandboxed does not say it tried once more"; }
[ "$(wc -l <fits.tar.where)" = 2 ] && sed -n 2p fits.tar.where | grep -q '^/tmp/tundro-run\.' ||
  fail "sbuild-sandboxed tried once more in $(sed -n 2p fits.tar.where)"
# One the tmpfs holds, once larger than the memory available.
mount -t tmpfs -o size=$((available * 2))k,mode=1777 tundro-check /dev/shm || fail "cannot mount a larger /dev/shm for the check"
truncate -s "${available}K" memory.tar
built memory.tar && said memory.tar "on disk"
# A run with no directory in memory unpacks on disk.
rm -f unpacked
mkdir -p nomem.dir
sandbox_memory= TUNDRO_WORK=$PWD PATH=$PWD/bin:$PATH "$TUNDRO_SOURCE_DIR/scripts/lib/guarded" sh -eu -c '
  . "$1/scripts/lib/sandbox"
  TUNDRO_GUARD_MEMORY= sandbox_made "$PWD"
  SBUILD_CONFIG=$PWD/sbuild.conf TUNDRO_SANDBOX_MEMORY=$sandbox_memory \
    "$1/scripts/lib/sbuild-sandboxed" "$PWD/fits.tar" unstable "$PWD/nomem.dir" --arch-all t.dsc' sh "$TUNDRO_SOURCE_DIR" >nomem.out 2>&1 ||
  { cat nomem.out; fail "sbuild-sandboxed failed with no directory in memory"; }
head -n 1 nomem.out | grep -qx 'sbuild-sandboxed: sbuild unpacks on disk' || { cat nomem.out; fail "sbuild-sandboxed does not say it unpacks on disk"; }
echo "sbuild_sandboxed: in memory where it has room, on disk elsewhere, each said"
