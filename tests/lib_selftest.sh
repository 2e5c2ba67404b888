#!/bin/sh
# Checks the helpers of lib.sh themselves: each that should end a check ends
# it, with its status and its message; each that should pass passes.
. "${0%/*}/lib.sh"
fresh_work

# outcome COMMAND...: runs COMMAND in a subshell; prints its status, and
# leaves its output in out and err.
outcome() {
  oc_status=0
  ("$@") >out 2>err || oc_status=$?
  echo "$oc_status"
}
# expect WANT_STATUS COMMAND...: fails unless COMMAND ends with WANT_STATUS.
expect() {
  ex_want=$1
  shift
  ex_got=$(outcome "$@")
  [ "$ex_got" = "$ex_want" ] || {
    # Not fail itself, which is under test here.
    printf 'lib_selftest: %s ended with %s, not %s\n' "$*" "$ex_got" "$ex_want" >&2
    exit 1
  }
}

expect 1 fail boom
grep -qx 'lib_selftest: boom' err || { echo "lib_selftest: fail does not say what failed" >&2; exit 1; }
expect 0 true

expect 77 skip no tool
grep -qx 'lib_selftest: skipped: no tool' out || fail "skip does not say why"

expect 0 run log true
expect 1 run log sh -c 'echo said; exit 3'
grep -qx said err || fail "run does not show the failed command's output"
grep -q 'failed: sh -c' err || fail "run does not name the failed command"

printf 'a\n' >one
printf 'a\n' >same
printf 'b\n' >other
expect 0 same_bytes one same "unexpected"
expect 1 same_bytes one other "they differ"
grep -qx 'lib_selftest: they differ' err || fail "same_bytes does not say what differs"
expect 1 same_bytes one missing "one is missing"

# at_exit runs every command given, in order, when the check ends.
(at_exit 'echo first >>ran'; at_exit 'echo second >>ran'; exit 3) || true
printf 'first\nsecond\n' >expected
same_bytes expected ran "at_exit did not run both commands in order"

printf 'CMake Error: the work\n  tree differs\n' >folded
says folded 'the work tree differs' || fail "says does not read across a folded line"
says folded 'not there' && fail "says finds what is not there"
exit 0
