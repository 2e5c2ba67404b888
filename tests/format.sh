#!/bin/sh
# Fails on any C or C++ source that clang-format would change.
# Usage: format.sh SOURCE_DIR
set -eu
cd "$1"
find cmd internal tests bench -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort |
  xargs clang-format --dry-run -Werror
