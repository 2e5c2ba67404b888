#!/bin/sh
# Checks the machine code of tundro's own functions: the one that holds a
# stack buffer calls the stack protector's check (checksec cannot tell: the
# C library carries __stack_chk_fail in any static binary), shown able to
# fail on a probe built without protection; and main fetches the release
# text from the version::Version object instead of a copy of its own.
# Usage: disassembly.sh UNPROTECTED_PROBE
. "${0%/*}/lib.sh"
probe=$1

# body EXE FUNCTION: the disassembly of FUNCTION (a demangled name, no arguments).
body() {
  objdump -d -C --no-show-raw-insn "$1" |
    awk -v f="$2" '/:$/ && (index($0, "<" f "(") || index($0, "<" f ">")) { on = 1; next }
      on && /^$/ { exit }
      on'
}
# protected EXE FUNCTION: FUNCTION calls the stack protector's check.
protected() {
  code=$(body "$1" "$2")
  [ -n "$code" ] || fail "no function $2 in $1"
  echo "$code" | grep -q 'call.*<__stack_chk_fail'
}

protected "$TUNDRO_EXE" output::PrintLine || fail "output::PrintLine has no stack protector"
protected "$probe" PrintLine && fail "the canary check passes a function built without protection"

body "$TUNDRO_EXE" main | grep -q '<version::Version>' ||
  fail "main does not read version::Version at run time"
exit 0
