#!/bin/sh
# scripts/ holds the commands a person runs, and only those: each answers
# --help with its manual, the comment at its top, on standard output, its
# usage among it, status 0, nothing on standard error, and no work done.
. "${0%/*}/lib.sh"
fresh_work
for path in "$TUNDRO_SOURCE_DIR"/scripts/*; do
  [ -f "$path" ] || continue
  command=${path##*/}
  grep '^| `scripts/` |' "$TUNDRO_SOURCE_DIR/doc/developing.md" | grep -qF "\`$command\`" ||
    fail "scripts/$command is in no row of doc/developing.md's layout"
  [ -x "$path" ] || fail "scripts/$command is no command: helpers go in scripts/lib"
  status=0
  "$path" --help >out 2>err || status=$?
  [ "$status" = 0 ] || { cat err; fail "scripts/$command --help ended with $status"; }
  [ ! -s err ] || { cat err; fail "scripts/$command --help wrote to standard error"; }
  grep -q "^Usage: scripts/$command" out || { cat out; fail "scripts/$command --help gives no usage"; }
done
echo "help: every command gives its manual"
