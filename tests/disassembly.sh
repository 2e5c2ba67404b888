#!/bin/sh
# Checks the machine code of tundro's own functions: those that hold stack
# buffers (main its operands, output::PrintLine the line) call the stack
# protector's check, which checksec cannot tell since the C library carries
# __stack_chk_fail in any static binary; a probe built without protection
# shows the check can fail. And main fetches the release text from the
# version::Version object instead of a copy of its own.
# Usage: disassembly.sh UNPROTECTED_PROBE
. "${0%/*}/lib.sh"
probe=$1

# body EXE FUNCTION: the disassembly of FUNCTION (a demangled name, no arguments).
body() {
  "${TUNDRO_OBJDUMP:-objdump}" -d -C --no-show-raw-insn "$1" |
    awk -v f="$2" '/:$/ && (index($0, "<" f "(") || index($0, "<" f ">")) { on = 1; next }
      on && /^$/ { exit }
      on'
}
# protected EXE FUNCTION: FUNCTION calls the stack protector's check.
protected() {
  code=$(body "$1" "$2")
  [ -n "$code" ] || fail "no function $2 in $1"
  echo "$code" | grep -qE '(call|bl)[[:space:]].*<__stack_chk_fail'
}

for fn in main output::PrintLine; do
  protected "$TUNDRO_EXE" $fn || fail "$fn has no stack protector"
done
protected "$probe" PrintLine && fail "the canary check passes a function built without protection"

body "$TUNDRO_EXE" main | grep -q '<version::Version>' ||
  fail "main does not read version::Version at run time"
exit 0
