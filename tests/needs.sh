#!/bin/sh
# In a fresh system of SUITE, which has none of their tools, in-debian and
# the release refuse before any work, each naming the install-deps set that
# brings what it needs; once that set is installed, in-debian finds all it
# needs. (The release set, a cross toolchain for each architecture, is
# installed by the checks that release.)
# Usage: needs.sh SUITE
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "in-debian runs as root"
in_checkout
suite=$1
fresh_work
cat >needs <<'EOF_NEEDS'
set -u
fail() { echo "needs: $*" >&2; exit 1; }
# refuses SET COMMAND...: COMMAND fails at once, naming SET, and makes nothing.
refuses() {
  set_=$1
  shift
  TUNDRO_NEEDS_ONLY=1 "$@" >refused.log 2>&1 && fail "$* ran without its tools"
  grep -q "needs .*: run scripts/install-deps $set_\$" refused.log || { cat refused.log; fail "$* names no set: $(cat refused.log)"; }
  [ ! -e build ] && [ ! -e /var/cache/tundro ] || fail "$* did some work before refusing"
}
refuses systems ./scripts/in-debian "$1" -- true
refuses release ./scripts/release
./scripts/install-deps systems >install.log 2>&1 || { cat install.log; fail "install-deps systems failed"; }
TUNDRO_NEEDS_ONLY=1 ./scripts/in-debian "$1" -- true >found.log 2>&1 || { cat found.log; fail "in-debian lacks a tool after install-deps systems"; }
cat /root/with/said
EOF_NEEDS
mkdir with
cp needs with/
client_says "needs: in-debian and the release named their sets; in-debian has all it needs after install-deps systems"
run needs.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with "$suite" -- sh /root/with/needs "$suite"
client_said needs.log
