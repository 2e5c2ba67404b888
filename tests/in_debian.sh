#!/bin/sh
# Checks scripts/in-debian on a fresh bookworm: the command's status is its
# own; it cannot write this system through /proc/1/root or
# /proc/self/root; its root is no root here (a user namespace's); the
# system's root is a mount of its own, its /dev holds no disk and there is
# no /sys of this system's, /dev's mounts are there, the mirror resolves;
# a bad suite name, root's subordinate ids overlapping a user's, and a
# cache or TMPDIR below a directory of mode 0700 are refused, naming it; every process the
# command started ends with it; SIGTERM and SIGHUP end the command; nothing
# is left in TMPDIR, by a run killed with SIGKILL either; two runs making
# the base at once both succeed; a base half made
# by a killed run is removed, one being made when SIGTERM or SIGINT comes
# is ended and removed, and a base of one architecture being made holds up
# no run of another.
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "in-debian runs as root"
in_checkout
fresh_work
in_debian=$TUNDRO_SOURCE_DIR/scripts/in-debian
TMPDIR=$PWD/tmp
mkdir "$TMPDIR"
export TMPDIR
host=$("$TUNDRO_SOURCE_DIR/scripts/lib/debian-mirror" | sed -n 's|^https\{0,1\}://\([^/:]*\).*|\1|p')

# Two runs at once, with no base yet: one makes it, both use it.
TUNDRO_CACHE=$PWD/cache "$in_debian" bookworm -- true >first.log 2>&1 &
TUNDRO_CACHE=$PWD/cache "$in_debian" bookworm -- true >second.log 2>&1 || { cat second.log; fail "a run beside another failed"; }
wait $! || { cat first.log; fail "a run beside another failed"; }

# Root's subordinate ids overlapping a user's, as Debian gives its first
# user 100000:65536: refused, naming both, before anything runs.
printf 'alice:100000:65536\nroot:100000:65536\n' >subuid
unshare --mount sh -c 'mount --bind "$1" /etc/subuid && TUNDRO_CACHE="$2" "$3" bookworm -- touch "$4"' sh \
  "$PWD/subuid" "$PWD/cache" "$in_debian" /root/ran >overlap.log 2>&1 && { cat overlap.log; fail "in-debian ran on root's ids overlapping alice's"; }
says overlap.log "(root:100000:65536) overlap another's (alice:100000:65536)" || { cat overlap.log; fail "no word of the ids that overlap"; }

# A cache, or a TMPDIR, below a directory of mode 0700, which the system's
# root cannot pass through: refused naming that directory, before anything
# is made or run.
mkdir -m 0700 closed && mkdir closed/cache closed/tmp
must_refuse closed.log "cannot pass through $PWD/closed (mode 700) to the cache $PWD/closed/cache" \
  env TUNDRO_CACHE="$PWD/closed/cache" "$in_debian" bookworm -- touch /root/ran
must_refuse closed.log "cannot pass through $PWD/closed (mode 700) to the TMPDIR $PWD/closed/tmp/tundro-run." \
  env TUNDRO_CACHE="$PWD/cache" TMPDIR="$PWD/closed/tmp" "$in_debian" bookworm -- true
[ -z "$(find closed -mindepth 2)" ] || fail "in-debian made something in a cache or TMPDIR it refused"

# With the caller's descriptors 3 to 9 open, as a test runner's and a
# script's locks may be, and 10 and 12, which only bash opens: none of them
# reaches mmdebstrap making a base (one that lists its own and fails), nor
# the system, where the command holds standard input, output and error alone.
mkdir fds-fake
printf '#!/usr/bin/perl\nopendir(my $d, "/proc/self/fd");\nprint join(" ", sort { $a <=> $b } grep { /^[0-9]+$/ } readdir $d), "\\n";\nexit 1;\n' \
  >fds-fake/mmdebstrap
chmod +x fds-fake/mmdebstrap
# with_descriptors COMMAND...: COMMAND with descriptors 3 to 10 and 12 open.
with_descriptors() {
  bash -c 'exec 10</dev/null 12</dev/null && exec "$@"' bash "$@" \
    3</dev/null 4</dev/null 5</dev/null 6</dev/null 7</dev/null 8</dev/null 9</dev/null
}
PATH=$PWD/fds-fake:$PATH TUNDRO_CACHE=$PWD/fds-cache with_descriptors "$in_debian" --fresh bookworm -- true >fds-base.log 2>&1 &&
  fail "in-debian made a base with an mmdebstrap that failed"
# Its own directory's, which it opens to list them, is the one past 0 to 2.
grep -qx '0 1 2 3' fds-base.log || { cat fds-base.log; fail "mmdebstrap holds its caller's descriptors"; }
rm -rf fds-cache fds-fake
TUNDRO_CACHE=$PWD/cache with_descriptors "$in_debian" bookworm -- sh -c 'ls /proc/$$/fd' >fds.log 2>&1 ||
  { cat fds.log; fail "in-debian failed with descriptors 3 to 12 open"; }
[ "$(grep -xE '[0-9]+' fds.log | tr '\n' ' ')" = "0 1 2 " ] || { cat fds.log; fail "the command in the system holds its caller's descriptors"; }

# A base half made by a killed run is removed.
(umask 022 && touch cache/bookworm-amd64-minbase.tar.4104.new)
TUNDRO_CACHE=$PWD/cache "$in_debian" bookworm -- true >stale.log 2>&1 || { cat stale.log; fail "in-debian failed"; }
[ ! -e cache/bookworm-amd64-minbase.tar.4104.new ] || fail "a half-made base of a killed run was kept"
# An arm64 base being made (by an mmdebstrap held until told) holds up no amd64 run.
mkdir fake
printf '#!/bin/sh\ntouch "%s/started"\nwhile [ ! -e "%s/go" ]; do sleep 0.1; done\nexit 1\n' "$PWD" "$PWD" >fake/mmdebstrap
chmod +x fake/mmdebstrap
at_exit "touch '$PWD/go'"
PATH=$PWD/fake:$PATH TUNDRO_CACHE=$PWD/cache "$in_debian" --fresh --arch arm64 bookworm -- true >arm64.log 2>&1 &
other=$!
i=0
until [ -e started ]; do i=$((i + 1)); [ $i -lt 600 ] || { cat arm64.log; fail "the arm64 run never made its base"; }; sleep 0.1; done
TUNDRO_CACHE=$PWD/cache timeout 120 "$in_debian" bookworm -- true >amd64.log 2>&1 ||
  { cat amd64.log; fail "an amd64 run waited for the arm64 base being made, or failed"; }
touch go
wait $other || true
# Killed while making a base, by SIGTERM or SIGINT, it ends mmdebstrap and
# what it started, and removes the half-made base.
printf '#!/bin/sh\nfor a; do case $a in *.new) echo part >"$a" ;; esac; done\ntouch "%s/making"\nsleep 4104\n' \
  "$PWD" >fake/mmdebstrap
for signal in TERM INT; do
  rm -f making
  PATH=$PWD/fake:$PATH TUNDRO_CACHE=$PWD/cache env --default-signal=INT "$in_debian" --fresh bookworm -- true \
    >making.log 2>&1 &
  maker=$!
  i=0
  until [ -e making ]; do i=$((i + 1)); [ $i -lt 600 ] || { cat making.log; fail "the base was never being made"; }; sleep 0.1; done
  kill -$signal $maker
  wait $maker && fail "in-debian ended with 0 after SIG$signal"
  i=0
  while for f in /proc/[0-9]*/cmdline; do { tr '\0' ' ' <"$f"; } 2>/dev/null || true; echo; done | grep -q '^sleep 4104'; do
    i=$((i + 1)); [ $i -lt 100 ] || fail "mmdebstrap outlived in-debian ended by SIG$signal"; sleep 0.1
  done
  ls cache/*.new 2>/dev/null && fail "in-debian ended by SIG$signal left a half-made base"
done

while IFS='|' read -r want command; do
  status=0
  "$in_debian" bookworm -- sh -c "$command" >case.log 2>&1 || status=$?
  case $want in
    0) [ $status = 0 ] || { cat case.log; fail "in-debian fails: $command"; } ;;
    *) [ $status = "$want" ] || { cat case.log; fail "in-debian ended with $status, not $want: $command"; } ;;
  esac
done <<CASES
3|exit 3
0|unshare --mount --propagation private true
0|mountpoint -q /dev/pts && mountpoint -q /dev/shm
0|[ -z "$host" ] || getent hosts $host
0|awk '\$1 == 0 { exit \$2 == 0 }' /proc/self/uid_map
0|[ -z "\$(find /dev -type b)" ] && [ -z "\$(ls -A /sys)" ] && [ -c /dev/null ] && [ -c /dev/pts/ptmx ]
CASES
# The first process of its namespace is inside the new root: through it,
# or through the command's own root, no write reaches this system.
escaped=/tmp/tundro-escaped-$$
at_exit "rm -f '$escaped'"
for via in /proc/1/root /proc/self/root; do
  "$in_debian" bookworm -- sh -c "echo x >$via$escaped" >escape.log 2>&1 || { cat escape.log; fail "in-debian failed"; }
  [ ! -e "$escaped" ] || fail "a command in-debian ran wrote this system's $escaped through $via"
done
must_refuse bad.log 'not a suite name' "$in_debian" ../x -- true

# running TEXT: the processes whose command line holds TEXT.
running() {
  for f in /proc/[0-9]*/cmdline; do { tr '\0' ' ' <"$f"; } 2>/dev/null | grep -q "^sleep $1" && echo "${f%/cmdline}"; done
}
"$in_debian" bookworm -- sh -c 'sleep 4101 >/dev/null 2>&1 & exit 0' >bg.log 2>&1 || { cat bg.log; fail "in-debian failed"; }
[ -z "$(running 4101)" ] || fail "a process the command started outlived the run"

# waits TEXT: waits up to a minute for a process whose command line holds TEXT.
waits() {
  i=0
  while [ -z "$(running "$1")" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || fail "the command never started"
    sleep 0.1
  done
}
for signal in TERM HUP; do
  "$in_debian" bookworm -- sleep 4102 >term.log 2>&1 &
  pid=$!
  waits 4102
  kill -$signal $pid
  status=0
  wait $pid || status=$?
  [ $status != 0 ] || fail "in-debian ended with 0 after SIG$signal"
  [ -z "$(running 4102)" ] || fail "SIG$signal to in-debian did not end the command"
done

# Killed by SIGKILL: the command ends, and its root goes with the run's
# directory.
"$in_debian" bookworm -- sleep 4103 >kill.log 2>&1 &
pid=$!
waits 4103
[ -n "$(find "$TMPDIR" -mindepth 2 -maxdepth 2 -name 'root.*')" ] || fail "in-debian runs no root in TMPDIR: the check proves nothing"
kill -KILL $pid
wait $pid || true
i=0
while [ -n "$(running 4103)" ] || [ -n "$(ls "$TMPDIR")" ]; do
  i=$((i + 1)); [ $i -lt 300 ] || { ls -la "$TMPDIR"; fail "the command or its root outlived in-debian killed"; }; sleep 0.1
done
"$in_debian" bookworm -- true >next.log 2>&1 || { cat next.log; fail "in-debian failed after one was killed"; }
[ -z "$(ls "$TMPDIR")" ] || { ls -la "$TMPDIR"; fail "in-debian left files in TMPDIR"; }
