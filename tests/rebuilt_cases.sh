#!/bin/sh
# Runs the README's "Rebuilt by others" block BLOCK, in a directory of
# its own for each case in CASES (tests/lib.sh's rebuilt_cases made them),
# holding the files of the release in DIR as the blocks before it leave
# them, with the case's files over them; the maker's host serves the
# case's web/ as the release's directory. Each must end as the case's
# status says, printing its expect line, and print "rebuilt" only where it
# ends 0. Runs on this system, or in a fresh one (apt_client.sh).
# Usage: rebuilt_cases.sh CASES DIR BLOCK
set -eu
cases=$1 dir=$2 block=$3
version=$(cd "$dir" && ls tundro-*-notes.txt | sed 's/^tundro-//; s/-notes\.txt$//')
failed=0 passed=0
for case in "$cases"/*/; do
  case=${case%/}
  name=${case##*/}
  work=$case.run
  rm -rf "$work" && mkdir "$work"
  # The release's files alone, as the blocks before leave them.
  (cd "$dir" && cp -p SHA256SUMS SHA256SUMS.sign $(awk '{ print $2 }' SHA256SUMS) "$work/")
  cp "$case/files/." "$work/" -R
  echo "$version" >"$work/verified"
  status=0
  (cd "$work" && v=$version b=file://$case/web &&
    if [ -e "$case/keyring.gpg" ]; then rebuilders=$case/keyring.gpg k=$(cat "$case/k"); fi && . "$block") >"$work.log" 2>&1 ||
    status=$?
  why=
  if [ "$(cat "$case/status")" = 0 ]; then
    [ "$status" = 0 ] || why="ended $status"
    [ -n "$why" ] || [ "$(tail -n 1 "$work.log")" = rebuilt ] || why="did not end saying rebuilt"
  else
    [ "$status" != 0 ] || why="ended 0"
    ! grep -qx rebuilt "$work.log" || why="said rebuilt"
  fi
  [ -n "$why" ] || grep -qxF "$(cat "$case/expect")" "$work.log" || why="did not say: $(cat "$case/expect")"
  if [ -n "$why" ]; then
    echo "rebuilt_cases: $name: the block $why:" >&2
    cat "$work.log" >&2
    failed=$((failed + 1))
  else
    echo "rebuilt_cases: $name: as it must"
    passed=$((passed + 1))
  fi
done
echo "rebuilt_cases: $passed passed, $failed failed"
[ "$failed" = 0 ]
