#!/bin/sh
# Runs tundro under qemu-user with a CPU cut down to baseline x86-64, and shows
# with an AVX2 probe that the same model does reject newer instructions.
# Usage: baseline_cpu.sh AVX2_PROBE
. "${0%/*}/lib.sh"
probe=$1
baseline=qemu64,-sse3,-ssse3,-sse4.1,-sse4.2,-popcnt,-cx16,-lahf-lm,-avx,-avx2
fresh_work

for arg in --version x; do
  "$TUNDRO_EXE" "$arg" >native
  qemu-x86_64 -cpu "$baseline" "$TUNDRO_EXE" "$arg" >emulated || fail "tundro $arg fails under the baseline CPU"
  same_bytes native emulated "tundro $arg prints another line under the baseline CPU"
done

qemu-x86_64 -cpu max "$probe" || fail "the AVX2 probe does not run under -cpu max"
status=0
qemu-x86_64 -cpu "$baseline" "$probe" 2>/dev/null || status=$?
# qemu-user reports a guest killed by SIGILL (4) as 128 + 4.
[ "$status" = 132 ] || fail "the AVX2 probe ended with $status, not SIGILL, under the baseline CPU"
