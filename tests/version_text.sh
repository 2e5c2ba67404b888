#!/bin/sh
# Builds tundro with another release text and checks that the version line
# carries it verbatim.  Usage: version_text.sh SOURCE_DIR BUILD_DIR GENERATOR CASE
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
