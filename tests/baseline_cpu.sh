#!/bin/sh
# Runs tundro under qemu-user with a CPU of its architecture's Debian
# baseline alone (packaging/architectures), and shows with a probe of one
# later instruction that the same model does reject it.
# Usage: baseline_cpu.sh PROBE
. "${0%/*}/lib.sh"
probe=$1
qemu=$TUNDRO_QEMU baseline=$TUNDRO_BASELINE_CPU
[ -n "$qemu" ] && [ -n "$baseline" ] || fail "no baseline CPU known for $TUNDRO_MACHINE"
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
