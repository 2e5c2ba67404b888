#!/bin/sh
# Traces tundro and the reference program, which only writes its line, and
# checks that they make the same system calls in the same order: the C
# library's start-up, one write and the exit. No file opened, no read, no
# stdio probing, nothing for a slow reader unless it is slow.
# Usage: syscalls.sh REFERENCE
. "${0%/*}/lib.sh"
fresh_work

# Under an emulator, strace would see the emulator's calls: qemu-user
# itself lists the program's. There the guest's brk fails, now and then,
# where the host has mapped the page beyond the break, and the C library
# takes that memory by mmap instead: the mmap after a failed brk is the
# emulator's doing, and is left out.
calls() {
  if [ -n "$TUNDRO_EMULATOR" ]; then
    $TUNDRO_EMULATOR -strace "$@" >/dev/null 2>trace || fail "$TUNDRO_EMULATOR -strace $* failed"
    awk '!/^[0-9]+ [a-z_0-9]+\(/ { next }
      { name = $2; sub(/\(.*/, "", name) }
      fallback && name == "mmap" { fallback = 0; next }
      { fallback = 0 }
      name == "brk" { split($2, arg, /[()]/); fallback = arg[2] != "NULL" && arg[2] != $NF }
      { print name }' trace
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
