#!/bin/sh
# Checks scripts/lib/guarded, which every command runs under: it exits as
# its command did, or 128 and the signal's number; ended by SIGTERM, SIGINT
# or SIGHUP, or killed by SIGKILL alone or with its caller's process group,
# nothing of the run is left: no process (one that ignores SIGTERM, a
# gpg-agent of a home in its directory), nor its directories on disk and
# in memory, while a link
# planted there to another directory leaves that alone. Its directory is
# made in /tmp or the one given, mode 0711, and no other user can make a
# name in it; a guarded command under a guard runs in that guard's.
. "${0%/*}/lib.sh"
fresh_work
guarded=$TUNDRO_SOURCE_DIR/scripts/lib/guarded

# Its status.
for case in 0:0 3:3 kill-9:137; do
  code=${case%%:*} wanted=${case#*:}
  status=0
  case $code in
    kill-*) "$guarded" sh -c "kill -${code#kill-} \$\$" || status=$? ;;
    *) "$guarded" sh -c "exit $code" || status=$? ;;
  esac
  [ "$status" = "$wanted" ] || fail "a guarded command ending $code gave $status, not $wanted"
done

# With no more of Perl than perl-base, as a minimal Debian has it.
base_inc=$(dpkg -L perl-base | grep -m 1 '/perl-base$') || fail "perl-base installs no module directory"
perl -e 'BEGIN { @INC = ($ARGV[0]) } my $guard = $ARGV[1]; @ARGV = ("true"); do $guard; die $@ if $@' "$base_inc" "$guarded" >base.out 2>&1 ||
  { cat base.out; fail "the guard needs more of Perl than perl-base"; }

# Its directory.
"$guarded" sh -c 'echo "$TMPDIR"; stat -c %a "$TMPDIR"; [ "$TMPDIR" = "$TUNDRO_GUARD_DIR" ]' >dir.out ||
  fail "a guarded command's TMPDIR is not its guard's directory"
case $(head -n 1 dir.out) in /tmp/tundro-run.*) ;; *) fail "the guard's directory is not in /tmp: $(head -n 1 dir.out)" ;; esac
[ "$(sed -n 2p dir.out)" = 711 ] || fail "the guard's directory has mode $(sed -n 2p dir.out), not 711"
[ ! -e "$(head -n 1 dir.out)" ] || fail "the guard left its directory"
# Its directory in memory, where /dev/shm is a tmpfs that runs programs.
if awk '$2 == "/dev/shm" { ok = $3 == "tmpfs" && $4 !~ /(^|,)noexec(,|$)/ } END { exit !ok }' /proc/self/mounts; then
  "$guarded" sh -c 'echo "$TUNDRO_GUARD_MEMORY"; stat -c %a "$TUNDRO_GUARD_MEMORY"' >memory.out ||
    fail "a guarded command has no directory in memory"
  case $(head -n 1 memory.out) in /dev/shm/tundro-run.*) ;; *) fail "the guard's directory in memory is not in /dev/shm: $(head -n 1 memory.out)" ;; esac
  [ "$(sed -n 2p memory.out)" = 711 ] || fail "the guard's directory in memory has mode $(sed -n 2p memory.out), not 711"
  [ ! -e "$(head -n 1 memory.out)" ] || fail "the guard left its directory in memory"
fi
# None where /dev/shm runs no program, as a build there would have to.
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private sh -c 'mount -t tmpfs -o noexec tundro-check /dev/shm &&
    "$1" sh -c "echo \"\${TUNDRO_GUARD_MEMORY:-none}\""' sh "$guarded" >noexec.out || fail "a guarded command failed beside a noexec /dev/shm"
  [ "$(cat noexec.out)" = none ] || fail "the guard made a directory in memory where no program runs: $(cat noexec.out)"
fi
mkdir in
"$guarded" --in "$PWD/in" sh -c 'echo "$TMPDIR"' >in.out || fail "guarded --in failed"
case $(cat in.out) in "$PWD/in/tundro-run."*) ;; *) fail "guarded --in made its directory elsewhere: $(cat in.out)" ;; esac
[ -z "$(ls -A in)" ] || fail "guarded --in left its directory"
"$guarded" sh -c 'echo "$TMPDIR"; '"'$guarded'"' sh -c "echo \$TMPDIR"' >nested.out || fail "a nested guard failed"
[ "$(sed -n 1p nested.out)" = "$(sed -n 2p nested.out)" ] || fail "a guarded command under a guard got a directory of its own"
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  "$guarded" sh -c 'setpriv --reuid=nobody --regid=nogroup --clear-groups mkdir "$TMPDIR/taken" 2>/dev/null; [ ! -e "$TMPDIR/taken" ]' ||
    fail "another user made a name in the guard's directory"
fi

# A command that starts a gpg-agent (which leaves the group) in a home in
# its directory, and, given a second argument, a process that ignores
# SIGTERM, and plants there a link to a directory of another's; it writes
# its directory into WORK/CASE.dir.
mkdir victim && echo kept >victim/file
cat >command <<'EOF'
#!/bin/sh
ln -s "${1%/*}/victim" "$TMPDIR/planted"
mkdir -m 0700 "$TMPDIR/home"
: >"$TMPDIR/home/pubring.kbx"
gpg-agent --homedir "$TMPDIR/home" --daemon >/dev/null 2>&1 || exit 1
gpg-connect-agent --homedir "$TMPDIR/home" 'getinfo pid' /bye | sed -n 's/^D //p' >>"$1.pids"
[ -z "${2:-}" ] || { (trap '' TERM; exec sleep 297) & echo $! >>"$1.pids"; }
sleep 296 &
echo $! >>"$1.pids"
[ -z "${TUNDRO_GUARD_MEMORY:-}" ] || echo unpacked >"$TUNDRO_GUARD_MEMORY/chroot"
echo "${TUNDRO_GUARD_MEMORY:-}" >"$1.memory"
echo "$TMPDIR" >"$1.dir"
wait
EOF
chmod +x command
# processes CASE: the case's processes still running.
processes() {
  for p in $(cat "$1.pids"); do
    case $(ps -o stat= -p "$p" 2>/dev/null) in "" | Z*) ;; *) echo "$p" ;; esac
  done
}
for case in TERM:143: INT:130: HUP:129:stubborn KILL:137: group:137:stubborn; do
  how=${case%%:*} wanted=${case#*:} stubborn=${case##*:}
  wanted=${wanted%:*}
  rm -f "$how.dir" "$how.pids"
  at_exit "killed '$PWD/$how.pids'"
  # In a session of its own, as a caller whose process group a runner kills.
  setsid "$guarded" "$PWD/command" "$PWD/$how" $stubborn &
  pid=$!
  i=0
  until [ -s "$how.dir" ]; do
    i=$((i + 1)); [ $i -lt 300 ] || fail "the command never started ($how)"; sleep 0.1
  done
  [ "$(processes "$how" | wc -l)" -ge 2 ] || fail "the command started nothing to end ($how)"
  case $how in
    group) kill -KILL -"$pid" ;;
    *) kill -"$how" "$pid" ;;
  esac
  status=0
  wait "$pid" || status=$?
  [ "$status" = "$wanted" ] || fail "the guard ended by SIG$how gave $status, not $wanted"
  # Killed, its sentinel ends the run: 10 s for what ignores SIGTERM.
  i=0
  memory=$(cat "$how.memory")
  while [ -n "$(processes "$how")" ] || [ -e "$(cat "$how.dir")" ] || { [ -n "$memory" ] && [ -e "$memory" ]; }; do
    i=$((i + 1))
    [ $i -lt 200 ] || fail "SIG$how to the guard left $(processes "$how" | tr '\n' ' ') $(ls -A "$(cat "$how.dir")" ${memory:+"$memory"} 2>/dev/null)"
    sleep 0.1
  done
  [ "$(cat victim/file 2>/dev/null)" = kept ] || fail "SIG$how to the guard removed what a planted link led to"
done
echo "guarded: each status kept, each end leaves nothing of the run"
