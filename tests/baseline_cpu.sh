#!/bin/sh
# Runs tundro under qemu-user with a CPU cut down to baseline x86-64, and shows
# with an AVX2 probe that the same model does reject newer instructions.
# Usage: baseline_cpu.sh TUNDRO AVX2_PROBE
set -eu
exe=$1 probe=$2
fail() { echo "baseline-cpu: $*" >&2; exit 1; }
baseline=qemu64,-sse3,-ssse3,-sse4.1,-sse4.2,-popcnt,-cx16,-lahf-lm,-avx,-avx2

[ "$(qemu-x86_64 -cpu "$baseline" "$exe" --version)" = "tundro version 0.1.0" ] ||
  fail "version line differs under the baseline CPU"
[ "$(qemu-x86_64 -cpu "$baseline" "$exe")" = "Tundro – Ferrowick" ] ||
  fail "banner line differs under the baseline CPU"

qemu-x86_64 -cpu max "$probe" || fail "the AVX2 probe does not run under -cpu max"
status=0
qemu-x86_64 -cpu "$baseline" "$probe" 2>/dev/null || status=$?
# qemu-user reports a guest killed by SIGILL (4) as 128 + 4.
[ "$status" = 132 ] || fail "the AVX2 probe ended with $status, not SIGILL, under the baseline CPU"
