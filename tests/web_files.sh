#!/bin/sh
# packaging/web-files, which publish uses to write into a web host that
# may change its tree at any moment: no link there, planted before a copy
# or while it runs, leads a file out of WEB or one of this machine's into
# a copy; a published file that differs, and a path that is no plain
# name, are refused.
. "${0%/*}/lib.sh"
fresh_work
files=$TUNDRO_SOURCE_DIR/packaging/web-files
mkdir -p src/pool/t/a outside web got
for i in 1 2 3 4 5 6 7 8; do echo "deb $i" >"src/pool/t/a/$i.deb"; done
echo secret >secret

# Each case: the status wanted, the web host's tree made by a command, then the call.
web_files_case() {
  rm -rf web got outside/* && mkdir -p web got
  (cd web && eval "$plant")
  # shellcheck disable=SC2086 # the call's words
  "$files" $call >case.log 2>&1 && status=0 || status=$?
  [ "$status" = "$want" ] || { cat case.log; fail "web-files $call over ($plant) ended with $status, not $want"; }
  [ -z "$(ls -A outside)" ] || fail "web-files $call over ($plant) wrote outside WEB: $(ls outside)"
  ! grep -rqx secret got || fail "web-files $call over ($plant) copied a file out of this machine"
}
while IFS='|' read -r want plant call; do
  expect "web-files $call over ($plant): $want" web_files_case </dev/null
done <<CASES
0|:|put src web pool/t/a/1.deb pool/t/a/2.deb
0|mkdir -p pool/t/a && cp ../src/pool/t/a/1.deb pool/t/a/|put src web pool/t/a/1.deb
1|mkdir -p pool/t/a && echo other >pool/t/a/1.deb|put src web pool/t/a/1.deb
1|mkdir pool && ln -s ../../outside pool/t|put src web pool/t/a/1.deb
1|ln -s ../outside pool|put src web pool/t/a/1.deb
1|mkdir -p pool/t/a && ln -s ../../../../outside/1.deb pool/t/a/1.deb|put src web pool/t/a/1.deb
1|:|put src web pool/../outside/x
1|:|put src web /pool/t/a/1.deb
0|mkdir -p pool/t && ln -s ../../../secret pool/t/a|get web got pool/t/b
1|mkdir -p pool/t && ln -s ../../.. pool/t/a|get web got pool/t/a/secret
1|mkdir -p pool/t && ln -s ../../../secret pool/t/a|get web got pool/t/a
CASES
for name in 'a;b' 'a b' '$IFS' '-x' '.hidden'; do
  must_refuse name.log 'is no path' "$files" put src web "pool/$name"
done

# The web host's move made exactly between a look and its use, every time
# (tests/raced.pm): a directory turned into a link to outside just before
# it is entered, a file into a link to this machine's secret just before
# it is read.
rm -rf web got outside/* && mkdir -p web/pool/t/a got
must_refuse raced.log 'was changed as it was entered' \
  env RACED=chdir RACED_NAME=a RACED_TO=../../../outside perl -I "${0%/*}" -Mraced "$files" put src web pool/t/a/1.deb
[ -z "$(ls -A outside)" ] || fail "a copy into a directory turned into a link landed outside WEB: $(ls outside)"
rm -rf web && mkdir -p web/pool/t && echo published >web/pool/t/b
must_refuse raced.log 'cannot read b: Too many levels of symbolic links' \
  env RACED=sysopen RACED_NAME=b RACED_TO=../../../secret perl -I "${0%/*}" -Mraced "$files" get web got pool/t/b
! grep -rqx secret got || fail "web-files copied this machine's file through a link planted as it opened the web host's"

# The web host turns a directory into a link to outside and back as fast
# as it can while the pool is copied in, again and again: each copy is
# made, or refused, in WEB.
rm -rf web && mkdir -p web/pool/t/a
perl -e '
  chdir "web/pool/t" or die;
  until (-e "../../../stop") {
    symlink("../../../outside", "a") if rename("a", "a.real");
    unlink "a" if -l "a";
    next if rename("a.real", "a");
    unlink glob("a.real/*");
    rmdir "a.real";
  }' &
racer=$!
at_exit "touch '$PWD/stop'"
paths=$(for i in $(seq 1 25); do (cd src && echo pool/t/a/*.deb); done)
made=0
for round in $(seq 1 100); do
  "$files" put src web $paths >race.log 2>&1 && made=$((made + 1))
done
touch stop
wait $racer || true
[ -z "$(ls -A outside)" ] || fail "a copy raced by a link landed outside WEB: $(ls outside)"
# Random, as a host's would be: the exact moves are made above.
[ "$made" -lt 100 ] || fail "no copy met the link: the race was not run"
cases_done
echo "web-files: $made of 100 raced copies made, the rest refused, none outside WEB"
