#!/bin/sh
# Time and disk of each README set-up command and of the arm64 one, each on
# its own in a fresh system of each SUITE made by scripts/in-debian (as
# root; tools: scripts/install-deps systems). Prints a Markdown table.
# Usage: bench/setup.sh [SUITE...]   (default: bookworm trixie)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- bookworm trixie
echo "| system | command | time | disk added |"
echo "|---|---|---:|---:|"
for suite in "$@"; do
  for which in run test arm64; do
    command=$("$top/scripts/lib/readme-command" "$which")
    row=$("$top/scripts/in-debian" "$suite" -- sh -c '
      before=$(du -skx /)
      start=$(date +%s)
      sh -c "$1" >/tmp/setup.log 2>&1 || { tail -n 20 /tmp/setup.log >&2; exit 1; }
      end=$(date +%s)
      after=$(du -skx /)
      echo "$((end - start)) s | $(((${after%%[!0-9]*} - ${before%%[!0-9]*}) / 1024)) MB"
    ' sh "$command")
    echo "| $suite | $which | $row |"
  done
done
