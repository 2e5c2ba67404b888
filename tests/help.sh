#!/bin/sh
# Each command a person runs answers --help with its manual, the comment
# at its top, on standard output, its usage among it, status 0, nothing on
# standard error, and no work done.
. "${0%/*}/lib.sh"
fresh_work
for command in install-deps release publish resign rebuild in-debian build-chroot; do
  status=0
  "$TUNDRO_SOURCE_DIR/scripts/$command" --help >out 2>err || status=$?
  [ "$status" = 0 ] || { cat err; fail "scripts/$command --help ended with $status"; }
  [ ! -s err ] || { cat err; fail "scripts/$command --help wrote to standard error"; }
  grep -q "^Usage: scripts/$command" out || { cat out; fail "scripts/$command --help gives no usage"; }
done
echo "help: every command gives its manual"
