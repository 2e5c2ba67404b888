#!/bin/sh
# Traces tundro and checks that, past the C library's start-up, it makes one
# write and nothing else: no file opened, no read, no stdio probing.
set -eu
exe=$1 log=$2
for arg in --version x; do
  strace -qq -o "$log" "$exe" "$arg" >/dev/null
  calls=$(sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' "$log")
  bad=$(printf '%s\n' "$calls" | grep -vxE 'execve|brk|arch_prctl|set_tid_address|set_robust_list|rseq|prlimit64|readlink|getrandom|mprotect|write|exit_group' || true)
  writes=$(printf '%s\n' "$calls" | grep -cx write || true)
  if [ -n "$bad" ] || [ "$writes" != 1 ]; then
    echo "tundro $arg: unexpected system calls ($writes writes):"
    cat "$log"
    exit 1
  fi
done
