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
fresh_work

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
  echo "$code" | grep -qE '(call|bl|jal)[[:space:]].*<__stack_chk_fail'
}

for fn in main output::PrintLine; do
  protected "$TUNDRO_EXE" $fn || fail "$fn has no stack protector"
done
protected "$probe" PrintLine && fail "the canary check passes a function built without protection"

# reads_version: a copy of tundro whose version::Version, a string_view
# (its length, then its pointer), is one byte shorter prints the release
# text one byte shorter: main reads the object at run time.
reads_version() {
  "${TUNDRO_OBJDUMP:-objdump}" -t -C "$TUNDRO_EXE" | awk '$NF == "version::Version" { print $1, $(NF - 1) }' >symbol
  read -r at size <symbol || fail "no symbol version::Version in $TUNDRO_EXE"
  # Its offset in the file, by the section that holds it.
  at=$((0x$at)) offset=
  while read -r _ type addr off len _; do
    [ "$type" != NOBITS ] && [ $((0x$addr)) -ne 0 ] && [ $((0x$addr)) -le $at ] && [ $at -lt $((0x$addr + 0x$len)) ] || continue
    offset=$((0x$off + at - 0x$addr))
    break
  done <<EOF
$(readelf -SW "$TUNDRO_EXE" | sed -n 's/^ *\[ *[0-9]*\] //p')
EOF
  [ -n "$offset" ] || fail "version::Version lies in no section of $TUNDRO_EXE"
  endian=little
  readelf -h "$TUNDRO_EXE" | grep -q 'big endian' && endian=big
  cp "$TUNDRO_EXE" shortened
  perl -e 'my ($file, $at, $size, $endian) = @ARGV;
    my $form = ($size == 16 ? "Q" : "L") . ($endian eq "big" ? ">" : "<");
    open(my $f, "+<", $file) or die; binmode $f;
    seek($f, $at, 0); read($f, my $word, $size / 2) == $size / 2 or die;
    seek($f, $at, 0); print $f pack($form, unpack($form, $word) - 1) or die' shortened "$offset" $((0x$size)) "$endian" ||
    fail "cannot shorten version::Version in a copy of $TUNDRO_EXE"
  $TUNDRO_EMULATOR "$TUNDRO_EXE" --version >whole
  $TUNDRO_EMULATOR ./shortened --version >short
  { head -c -2 whole && echo; } | cmp -s - short
}
reads_version || fail "main does not read version::Version at run time"
exit 0
