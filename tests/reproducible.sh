#!/bin/sh
# Builds tundro twice, from two source paths into two build paths, and checks
# that the binaries are identical and hold none of those paths: as released,
# and with debug information, where the paths would show first.
# Usage: reproducible.sh SOURCE_DIR WORK_DIR GENERATOR
set -eu
src=$1 work=$2 generator=$3
fail() { echo "reproducible: $*" >&2; exit 1; }
rm -rf "$work"

for tree in one/src second-tree/source-copy; do
  mkdir -p "$work/$tree"
  for item in CMakeLists.txt cmake cmd internal doc packaging; do
    cp -R "$src/$item" "$work/$tree/"
  done
done

for type in Release RelWithDebInfo; do
  for tree in one/src second-tree/source-copy; do
    build=$work/$tree-$type
    cmake -S "$work/$tree" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=$type \
      -DTUNDRO_BUILD_TESTS=OFF >"$build.log" 2>&1 &&
      cmake --build "$build" --target tundro >>"$build.log" 2>&1 || { cat "$build.log"; fail "build failed"; }
  done
  a=$work/one/src-$type/bin/tundro
  b=$work/second-tree/source-copy-$type/bin/tundro
  sha256sum "$a" "$b"
  cmp "$a" "$b" || fail "the two $type builds differ"
  for path in "$work" "$src" one/src second-tree; do
    grep -qaF "$path" "$a" && fail "the $type binary holds the path $path"
  done
done
exit 0
