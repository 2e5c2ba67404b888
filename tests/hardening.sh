#!/bin/sh
# Checks the executable's hardening: checksec's verdict, and from the ELF
# headers that it is self-contained (no interpreter, no NEEDED) and bound now.
# The stack protector, which checksec cannot judge, is disassembly.sh's.
. "${0%/*}/lib.sh"
exe=$TUNDRO_EXE

report=$(checksec --output=csv --file="$exe")
echo "$report"
for want in 'Full RELRO' 'NX enabled' 'PIE enabled'; do
  echo "$report" | grep -q "^\\(.*,\\)\\?$want," || fail "checksec does not report $want"
done

headers=$(readelf -W -h -l -d "$exe")
echo "$headers" | grep -q 'Type: *DYN' || fail "not position-independent"
echo "$headers" | grep -q 'INTERP' && fail "has a program interpreter"
echo "$headers" | grep -q '(NEEDED)' && fail "needs a shared library"
echo "$headers" | grep -q '(FLAGS) *BIND_NOW' || fail "no BIND_NOW"
echo "$headers" | grep -q 'Flags: NOW PIE' || fail "FLAGS_1 lacks NOW PIE"
echo "$headers" | grep -q 'GNU_RELRO' || fail "no RELRO segment"
exit 0
