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

# reads_version: main loads version::Version, or, where objdump names no
# symbol (arm64's adrp and ldr or add pairs), an address that is it or a GOT
# slot that a relocation fills with it.
reads_version() {
  body "$TUNDRO_EXE" main >main.s
  grep -q '<version::Version>' main.s && return
  version=$(printf '%d' "0x$("${TUNDRO_OBJDUMP:-objdump}" -t -C "$TUNDRO_EXE" | awk '$NF == "version::Version" { print $1 }')")
  readelf -rW "$TUNDRO_EXE" | awk '$3 ~ /_RELATIVE$/ { print $1, $4 }' >relocs
  sed -n 's/.*adrp[[:space:]]*\(x[0-9]*\), \([0-9a-f]*\).*/\1 \2/p; s/.*\(ldr\|add\)[[:space:]]*x[0-9]*, \[\{0,1\}\(x[0-9]*\), #\(0x[0-9a-f]*\|[0-9]*\)\]\{0,1\}$/\2 + \3/p' main.s |
    while read -r reg op off; do
      if [ "$op" != + ]; then eval "page_$reg=\$((0x$op))"; continue; fi
      eval "base=\${page_$reg:-}"
      [ -n "$base" ] || continue
      at=$((base + off))
      [ $at = "$version" ] && echo yes
      awk -v at="$(printf '%016x' $at)" -v v="$(printf '%x' "$version")" '$1 == at && $2 == v { print "yes" }' relocs
    done | grep -q yes
}
reads_version || fail "main does not read version::Version at run time"
exit 0
