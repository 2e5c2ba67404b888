#!/bin/sh
# scripts/lib/subordinate-ids on /etc/subuid and /etc/subgid as a machine may
# hold them: root's range is printed only where it overlaps no other's,
# as shadow reads them (octal, hex, a space or a sign before a number),
# and holds no account's id; an entry written otherwise than shadow reads
# it is refused; with --add, root gets a range of its own beside the
# users' (Debian gives the first user 100000:65536), and keeps one that is
# already its own.
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "root's ids are read as shadow reads them, in a mount namespace"
fresh_work
# The files as Debian installs them, whatever the caller's umask.
umask 022
ids=$TUNDRO_SOURCE_DIR/scripts/lib/subordinate-ids
# Each case: subuid's and subgid's entries (| between lines), the option,
# then what it must print, or "refused" and the words it must say; ~ is a
# space in an entry.
ids_case() {
  rm -rf etc && mkdir etc
  [ "$uid" = - ] || echo "$uid" | tr '|~' '\n ' >etc/subuid
  [ "$gid" = - ] || echo "$gid" | tr '|~' '\n ' >etc/subgid
  [ "$option" != - ] || option=
  if [ "$wanted" = refused ]; then
    # shellcheck disable=SC2086 # the option, or none
    must_refuse err "$words" "$ids" $option etc
  else
    status=0
    "$ids" $option etc >out 2>err || status=$?
    wanted="$wanted $words"
    [ $status = 0 ] && [ "$(cat out)" = "$wanted" ] || { cat err; fail "$uid / $gid ($option) gave \"$(cat out)\", not \"$wanted\""; }
    [ "$(stat -c %a etc/subuid etc/subgid | sort -u)" = 644 ] || fail "$uid / $gid ($option) left the files other than 0644"
    "$ids" etc >again 2>&1 && cmp -s out again || { cat again; fail "$uid / $gid ($option): the range given is refused after"; }
  fi
}
while IFS=' ' read -r uid gid option wanted words; do
  expect "$uid / $gid ${option:--}: $wanted" ids_case </dev/null
done <<'CASES'
alice:100000:65536 alice:100000:65536 - refused root has no subordinate ids in etc/subuid
alice:100000:65536|root:100000:65536 alice:100000:65536|root:100000:65536 - refused (root:100000:65536) overlap another's (alice:100000:65536)
alice:100000:65536|root:165536:65536 alice:100000:65536|root:130000:65536 - refused (root:130000:65536) overlap another's (alice:100000:65536)
1000:100000:65536|root:165536:65536 1000:100000:65536|root:165536:65536 - 165536,0,65536 165536,0,65536
alice:100000:65536 alice:100000:65536 --add 165536,0,65536 165536,0,65536
alice:100000:65536|root:100000:65536 alice:100000:65536|root:100000:65536 --add 165536,0,65536 165536,0,65536
alice:100000:65536|bob:165536:65536 carol:231072:65536 --add 296608,0,65536 296608,0,65536
root:500000:65536 root:500000:65536 --add 500000,0,65536 500000,0,65536
- - --add 100000,0,65536 100000,0,65536
alice:0303240:65536|root:100000:65536 alice:100000:65536|root:100000:65536 - refused etc/subuid says "alice:0303240:65536", which shadow reads as 100000:65536
alice:0x186a0:65536 alice:100000:65536 --add refused says "alice:0x186a0:65536", which shadow reads as 100000:65536
alice:+100000:65536|root:100000:65536 alice:100000:65536|root:165536:65536 - refused which shadow reads as 100000:65536
alice:~100000:65536|root:100000:65536 alice:100000:65536|root:165536:65536 - refused which shadow reads as 100000:65536
root:100000:65536|alice:165536:65536|root:165536:65536 root:100000:65536 - refused (root:165536:65536) overlap another's (alice:165536:65536)
root:65000:65536 root:300000:65536 - refused hold the uid 65534 (nobody) of an account here
root:300000:65536 root:65000:65536 - refused hold the gid 65534 (nogroup) of an account here
root:65000:65536 root:65000:65536 --add 100000,0,65536 100000,0,65536
0:165536:65536|alice:100000:65536 0:165536:65536|alice:100000:65536 - 165536,0,65536 165536,0,65536
0:100000:65536|alice:100000:65536 0:100000:65536|alice:100000:65536 - refused (0:100000:65536) overlap another's (alice:100000:65536)
0:100000:65536|alice:100000:65536 0:100000:65536|alice:100000:65536 --add 165536,0,65536 165536,0,65536
CASES
# --add keeps the users' entries as they were.
printf 'alice:100000:65536\n' >etc/subuid
cp etc/subuid etc/subgid
"$ids" --add etc >/dev/null 2>&1
[ "$(grep -c '^alice:100000:65536$' etc/subuid etc/subgid | cut -d: -f2 | sort -u)" = 1 ] || fail "--add changed a user's entry"
# --add avoids a group's id where no account has that uid: uids and gids alike.
getent group >group
echo 'tundro-probe:x:100005:' >>group
printf 'alice:300000:65536\n' >etc/subuid
cp etc/subuid etc/subgid
unshare --mount --propagation private sh -c 'mount --bind "$1" /etc/group && "$2" --add etc' sh "$PWD/group" "$ids" >out 2>err ||
  { cat err; fail "--add found no range beside the gid 100005 of a group alone"; }
[ "$(cat out)" = "165536,0,65536 165536,0,65536" ] || fail "--add gave $(cat out) beside a group of gid 100005 alone, not 165536"
cases_done
