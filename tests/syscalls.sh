#!/bin/sh
# Traces tundro and the reference program, which only writes its line, and
# checks that they make the same system calls in the same order: the C
# library's start-up, one write and the exit. No file opened, no read, no
# stdio probing, nothing for a slow reader unless it is slow.
# Usage: syscalls.sh REFERENCE
. "${0%/*}/lib.sh"
fresh_work

# Under an emulator, strace would see the emulator's calls: qemu-user
# itself lists the program's.
calls() {
  if [ -n "$TUNDRO_EMULATOR" ]; then
    $TUNDRO_EMULATOR -strace "$@" >/dev/null 2>trace || fail "$TUNDRO_EMULATOR -strace $* failed"
    sed -n 's/^[0-9]* \([a-z_0-9]*\)(.*/\1/p' trace
  else
    strace -qq -o trace "$@" >/dev/null || fail "strace $* failed"
    sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' trace
  fi
}
calls "$1" >expected
grep -qx write expected || fail "the reference trace shows no write"
for arg in --version x; do
  calls "$TUNDRO_EXE" "$arg" >actual
  diff expected actual || fail "tundro $arg makes other system calls than the reference"
done
