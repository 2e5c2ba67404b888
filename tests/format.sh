#!/bin/sh
# Fails on any C or C++ source that clang-format would change.
. "${0%/*}/lib.sh"
cd "$TUNDRO_SOURCE_DIR"
find cmd internal tests bench -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort |
  xargs clang-format --dry-run -Werror || fail "clang-format would change the code above"
