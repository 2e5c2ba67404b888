#!/bin/sh
# Builds tundro with another release text and checks that the version line
# carries it verbatim, and that no package is made of it.
# Usage: version_text.sh SOURCE_DIR BUILD_DIR GENERATOR CASE
set -eu
src=$1 build=$2 generator=$3
case $4 in
  empty) text= ;;
  verbatim) text='v2.0 "rc" \n $HOME ${X} ; #@a@ '\''q'\''' ;;
  *) echo "unknown case $4" >&2; exit 2 ;;
esac

cmake -S "$src" -B "$build" -G "$generator" -DTUNDRO_BUILD_TESTS=OFF "-DTUNDRO_VERSION=$text" >"$build.log" 2>&1 ||
  { cat "$build.log"; exit 1; }
cmake --build "$build" --target tundro >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }

printf 'tundro version %s\n' "$text" >"$build/expected"
for opt in --version -v; do
  "$build/bin/tundro" "$opt" >"$build/actual"
  if ! cmp "$build/expected" "$build/actual"; then
    od -c "$build/expected"
    od -c "$build/actual"
    exit 1
  fi
done

# Neither text is a Debian version: the package must be refused, clearly.
if cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$build/cpack.log" 2>&1; then
  echo "cpack made a package for an invalid version"; exit 1
fi
grep -q 'release text set with TUNDRO_VERSION is not a valid Debian' "$build/cpack.log" || { cat "$build/cpack.log"; exit 1; }
if find "$build/package" -name '*.deb' | grep -q .; then echo "a .deb was left behind"; exit 1; fi
