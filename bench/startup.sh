#!/bin/sh
# Start-up cost of `tundro --version` against the reference program, which
# is built and linked as tundro is and writes the same line with one
# write(2), and against /bin/true. Every program runs with an empty
# environment, so that the counts repeat from one shell to the next.
# With an arm64 build (ARM64_BUILD_DIR, default build-arm64, where it is
# configured), also its figures that do not depend on the emulator it runs
# under: the program's own system calls as qemu-user lists them, and the
# stripped size.
# Usage: bench/startup.sh [BUILD_DIR [ARM64_BUILD_DIR]]
#   (default: build; tools: scripts/install-deps bench, and arm64 for arm64)
set -eu
build=${1:-build}
arm64=${2:-build-arm64}
cmake --build "$build" --target tundro tundro_reference tundro_rusage >/dev/null ||
  { echo "startup.sh: cannot build in $build: configure it first" >&2; exit 1; }
tundro=$build/bin/tundro
reference=$build/bench/tundro_reference
rusage=$build/bench/tundro_rusage
for tool in valgrind strace strip; do
  command -v "$tool" >/dev/null || { echo "startup.sh needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
  env -i valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
syscalls() {
  env -i strace -f -c -o "$work/st" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/st"
}
size() {
  strip -o "$work/stripped" "$1" && stat -c %s "$work/stripped"
}
faults() { env -i "$rusage" "$@"; }
walltime() {
  if command -v hyperfine >/dev/null; then
    env -i hyperfine -N --warmup 50 --runs 2000 --export-csv "$work/hf" "$*" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.0f µs\n", $2 * 1e6 }' "$work/hf"
  else
    echo "n/a"
  fi
}

measure() {
  name=$1
  shift
  echo "$name|$(instructions "$@")|$(syscalls "$@")|$(size "$1")|$(faults "$@")|$(walltime "$@")"
}

tv=$(measure "tundro --version" "$tundro" --version)
ref=$(measure "reference" "$reference")
tru=$(measure "/bin/true" /bin/true)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
field() { echo "$1" | cut -d'|' -f"$2"; }

echo "Start-up of $("$tundro" --version), $(date -u +%Y-%m-%d), $(uname -m)"
echo
echo "| measure | tundro --version | reference | /bin/true | tundro / reference | target |"
echo "|---|---:|---:|---:|---:|---|"
row() {
  echo "| $1 | $(field "$tv" "$2") | $(field "$ref" "$2") | $(field "$tru" "$2") | $3 | $4 |"
}
row "instructions (callgrind)" 2 "$(ratio "$(field "$tv" 2)" "$(field "$ref" 2)")" "≤ 1.05"
row "system calls (strace -c)" 3 "$(ratio "$(field "$tv" 3)" "$(field "$ref" 3)")" "≤ 1.00"
row "stripped size (bytes)" 4 "$(ratio "$(field "$tv" 4)" "$(field "$ref" 4)")" "≤ 1.10"
row "minor page faults" 5 "$(ratio "$(field "$tv" 5)" "$(field "$ref" 5)")" ""
row "wall time per run (hyperfine mean)" 6 "" ""
echo
echo "/bin/true is dynamically linked: its size leaves out the shared libraries it loads."

[ -f "$arm64/CMakeCache.txt" ] || exit 0
cmake --build "$arm64" --target tundro tundro_reference >/dev/null ||
  { echo "startup.sh: cannot build in $arm64" >&2; exit 1; }
cross_strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$arm64/CMakeCache.txt")
# Instruction counts and times under an emulator say nothing of hardware.
emulated_syscalls() {
  env -i qemu-aarch64 -cpu cortex-a53 -strace "$@" 2>&1 >/dev/null | grep -c '^[0-9]* [a-z_0-9]*('
}
cross_size() {
  "$cross_strip" -o "$work/stripped" "$1" && stat -c %s "$work/stripped"
}
a_tv="$(emulated_syscalls "$arm64/bin/tundro" --version)|$(cross_size "$arm64/bin/tundro")"
a_ref="$(emulated_syscalls "$arm64/bench/tundro_reference")|$(cross_size "$arm64/bench/tundro_reference")"
echo
echo "arm64, built with Debian's cross g++ $(aarch64-linux-gnu-g++ -dumpfullversion), run under qemu-aarch64:"
echo
echo "| arm64 measure | tundro --version | reference | tundro / reference | target |"
echo "|---|---:|---:|---:|---|"
echo "| system calls (qemu-aarch64 -strace) | $(field "$a_tv" 1) | $(field "$a_ref" 1) | $(ratio "$(field "$a_tv" 1)" "$(field "$a_ref" 1)") | ≤ 1.00 |"
echo "| stripped size (bytes) | $(field "$a_tv" 2) | $(field "$a_ref" 2) | $(ratio "$(field "$a_tv" 2)" "$(field "$a_ref" 2)") | ≤ 1.10 |"
