#!/bin/sh
# Checks the executable's hardening: checksec's verdict, and from the ELF
# headers that it is self-contained (no interpreter, no NEEDED) and bound
# now: static-pie, relocated and bound at start-up, or, where the C library
# has no static-pie start-up (packaging/architectures), static, bound when
# linked, with no dynamic section at all.
# The stack protector, which checksec cannot judge, is disassembly.sh's.
. "${0%/*}/lib.sh"
exe=$TUNDRO_EXE

report=$(checksec --output=csv --file="$exe")
echo "$report"
headers=$(readelf -W -h -l -d "$exe")
case $TUNDRO_LINK in
  static-pie)
    wanted='Full RELRO,NX enabled,PIE enabled'
    echo "$headers" | grep -q 'Type: *DYN' || fail "not position-independent"
    echo "$headers" | grep -q '(FLAGS) *BIND_NOW' || fail "no BIND_NOW"
    echo "$headers" | grep -q 'Flags: NOW PIE' || fail "FLAGS_1 lacks NOW PIE" ;;
  static)
    # checksec calls RELRO partial where there is no BIND_NOW, which a
    # program with nothing to bind at run time has no dynamic section for.
    wanted='Partial RELRO,NX enabled,No PIE'
    echo "$headers" | grep -q 'Type: *EXEC' || fail "not a static executable"
    echo "$headers" | grep -q 'There is no dynamic section' || fail "has a dynamic section, though linked static" ;;
  *) fail "no hardening known for the link $TUNDRO_LINK" ;;
esac
IFS=,
for want in $wanted; do
  echo "$report" | grep -q "^\\(.*,\\)\\?$want," || fail "checksec does not report $want"
done
unset IFS
echo "$headers" | grep -q 'INTERP' && fail "has a program interpreter"
echo "$headers" | grep -q '(NEEDED)' && fail "needs a shared library"
echo "$headers" | grep -q 'GNU_RELRO' || fail "no RELRO segment"
exit 0
