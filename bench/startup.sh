#!/bin/sh
# Start-up cost of `tundro --version` against a static-pie C program that
# writes the same line with one write(2), and against /bin/true.
# Usage: bench/startup.sh [path/to/tundro]   (default: build/bin/tundro)
# Needs valgrind, strace and a C compiler; hyperfine for wall time.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tundro=${1:-build/bin/tundro}
[ -x "$tundro" ] || { echo "no executable at $tundro: build first" >&2; exit 1; }
for tool in valgrind strace cc strip; do
  command -v "$tool" >/dev/null || { echo "startup.sh needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags="-O2 -march=x86-64 -mtune=generic -fstack-protector-strong -D_FORTIFY_SOURCE=2"
cc $flags -static-pie -Wl,-z,relro,-z,now -o "$work/reference" "$here/reference.c"
cc -O2 -o "$work/rusage" "$here/rusage.c"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
syscalls() {
  strace -f -c -o "$work/st" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/st"
}
size() {
  strip -o "$work/stripped" "$1" && stat -c %s "$work/stripped"
}
faults() { "$work/rusage" "$@"; }
walltime() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 50 --runs 2000 --export-csv "$work/hf" "$*" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.0f µs\n", $2 * 1e6 }' "$work/hf"
  else
    echo "n/a"
  fi
}

measure() {
  name=$1
  shift
  i=$(instructions "$@")
  s=$(syscalls "$@")
  z=$(size "$1")
  f=$(faults "$@")
  t=$(walltime "$@")
  echo "$name|$i|$s|$z|$f|$t"
}

tv=$(measure "tundro --version" "$tundro" --version)
ref=$(measure "C reference" "$work/reference")
tru=$(measure "/bin/true" /bin/true)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
field() { echo "$1" | cut -d'|' -f"$2"; }

echo "Start-up of tundro $("$tundro" --version | cut -d' ' -f3), $(date -u +%Y-%m-%d), $(uname -m)"
echo
echo "| measure | tundro --version | C reference | /bin/true | tundro / reference | target |"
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
