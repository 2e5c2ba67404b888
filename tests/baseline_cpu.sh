#!/bin/sh
# Runs tundro under qemu-user with a CPU of its architecture's baseline
# alone (x86-64, or ARMv8.0-A), and shows with a probe of one later
# instruction (AVX2, or an LSE atomic) that the same model does reject it.
# Usage: baseline_cpu.sh PROBE
. "${0%/*}/lib.sh"
probe=$1
case $TUNDRO_MACHINE in
  x86_64) qemu=qemu-x86_64 baseline=qemu64,-sse3,-ssse3,-sse4.1,-sse4.2,-popcnt,-cx16,-lahf-lm,-avx,-avx2 ;;
  aarch64) qemu=qemu-aarch64 baseline=cortex-a53 ;;
  *) fail "no baseline CPU known for $TUNDRO_MACHINE" ;;
esac
fresh_work

for arg in --version x; do
  "$TUNDRO_EXE" "$arg" >native
  $qemu -cpu "$baseline" "$TUNDRO_EXE" "$arg" >emulated || fail "tundro $arg fails under the baseline CPU"
  same_bytes native emulated "tundro $arg prints another line under the baseline CPU"
done

$qemu -cpu max "$probe" || fail "the probe does not run under -cpu max"
status=0
$qemu -cpu "$baseline" "$probe" 2>/dev/null || status=$?
[ "$status" = 132 ] || fail "the probe ended with $status, not SIGILL, under the baseline CPU"
