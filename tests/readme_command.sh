#!/bin/sh
# Checks that scripts/lib/readme-command gives each command of the README and
# doc/*.md as one non-empty line, and refuses, saying why, a marker
# followed by a comment, a command that ends in a comment, an empty line,
# two command lines, or a marker that stands twice.
. "${0%/*}/lib.sh"
fresh_work
command=$TUNDRO_SOURCE_DIR/scripts/lib/readme-command
for name in run test clang systems arm64; do
  "$command" $name >got || fail "no $name command in the tree's documents"
  [ "$(grep -c . got)" = 1 ] && [ "$(wc -l <got)" = 1 ] || { cat got; fail "the $name command is not one line"; }
done

# readme LINE...: a fixture tree whose README holds the marker of "test",
# then LINE...
readme() {
  rm -rf tree
  mkdir -p tree/doc
  { printf '```sh\n# install what the tests need too\n'; printf '%s\n' "$@"; printf '```\n'; } >tree/README.md
}
readme 'make check'
[ "$("$command" test tree)" = 'make check' ] || fail "the fixture's command is not given"
while IFS='|' read -r why first second; do
  readme "$first" "$second"
  must_refuse err "$why" "$command" test tree
done <<'CASES'
is a comment, not a command|# and a second comment|make check
ends in a comment|make check # quick|
is empty||make check
is followed by another line|make check|make install
CASES
readme 'make check'
printf '# install what the tests need too\nmake again\n' >tree/doc/other.md
must_refuse err 'stands a second time' "$command" test tree
