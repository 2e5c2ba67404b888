#!/bin/sh
# Builds tundro twice, from two source paths into two build paths, and checks
# that the binaries are identical and hold none of those paths: as released,
# and with debug information, where the paths would show first.
. "${0%/*}/lib.sh"
fresh_work

for tree in one/src second-tree/source-copy; do
  mkdir -p "$tree"
  for item in CMakeLists.txt cmake cmd internal doc packaging debian bench; do
    cp -R "$TUNDRO_SOURCE_DIR/$item" "$tree/"
  done
done

for type in Release RelWithDebInfo; do
  for tree in one/src second-tree/source-copy; do
    build_tree "$tree" "$tree-$type" tundro -DCMAKE_BUILD_TYPE=$type
  done
  a=one/src-$type/bin/tundro
  b=second-tree/source-copy-$type/bin/tundro
  sha256sum "$a" "$b"
  cmp "$a" "$b" || fail "the two $type builds differ"
  for path in "$TUNDRO_WORK" "$TUNDRO_SOURCE_DIR" one/src second-tree; do
    grep -qaF "$path" "$a" && fail "the $type binary holds the path $path"
  done
done
exit 0
