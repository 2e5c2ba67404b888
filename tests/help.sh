#!/bin/sh
# scripts/ holds the commands a person runs, and only those: each answers
# --help with its manual, the comment at its top, on standard output, its
# usage among it, status 0, nothing on standard error, and no work done;
# its usage error gives the same usage lines. Each option its parser takes
# is in its manual, each its usage names is one it takes, and each the
# documents give a command is in that command's manual.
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
  # Under a guard of its own, which runs nothing else for a usage error.
  TUNDRO_GUARD_DIR=$PWD "$path" --no-such-option x y z >usage.given 2>&1 && fail "scripts/$command takes --no-such-option"
  head -n 1 usage.given | grep -q "^usage: scripts/$command " || { cat usage.given; fail "scripts/$command gives no usage error"; }
  sed '1s/^usage: /Usage: /' usage.given | while IFS= read -r line; do
    grep -qxF -- "$line" out || fail "scripts/$command's usage error is not its manual's: $line"
  done
  # What its parser takes: case labels, and the first argument compared.
  sed -n 's/^[[:space:]]*\(--[a-z][a-z-]*\)).*/\1/p; s/.*"\${1:-}" !\{0,1\}= \(--[a-z][a-z-]*\) .*/\1/p' "$path" | sort -u >taken
  while read -r option; do
    [ "$option" = --help ] || grep -qE -- "(^|[][ (|])$option([][ )|=]|\$)" out ||
      fail "scripts/$command takes $option, which its manual does not give"
  done <taken
  for option in $(grep -oE -- '--[a-z][a-z-]*' usage.given | sort -u); do
    grep -qxF -- "$option" taken || fail "scripts/$command's usage names $option, which it does not take"
  done
  cp out "manual.$command"
done
# Each option the documents give a command, in a line that names it before.
for document in "$TUNDRO_SOURCE_DIR/README.md" "$TUNDRO_SOURCE_DIR"/doc/*.md; do
  grep -oE 'scripts/[a-z-]+[^`&|;]*' "$document" | awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^--[a-z]/) { sub(/=.*/, "", $i); print $1, $i } }'
done | sort -u | while read -r named option; do
  [ -e "manual.${named#scripts/}" ] && [ "$option" != --help ] || continue
  grep -qE -- "(^|[][ (|])$option([][ )|=]|\$)" "manual.${named#scripts/}" ||
    fail "the documents give $named $option, which its manual does not"
done
echo "help: every command gives its manual"
