#!/bin/sh
# Builds tundro with another release text and checks that the version line
# carries it verbatim. Packages carry the source's own text alone
# (debian/rules refuses a changelog of another version: package.sh).
# Usage: version_text.sh CASE
. "${0%/*}/lib.sh"
# The texts that only a cache file keeps whole go through -C, as the
# README says; the others through -D.
route=-C
name=$1
case $name in
  empty) text= route=-D ;;
  verbatim) text='v2.0 "rc" \n $HOME ${X} ; #@a@ '\''q'\'' ??= ??/' route=-D ;;
  lf) text=$(printf '1.0\nnext') ;;
  cr) text=$(printf '1.0\r2') ;;
  tab) text=$(printf '1.0\t\t') ;;
  esc) text=$(printf '\033[31mred\033[0m') ;;
  del) text=$(printf '1\1772') ;;
  crafted) text=$(printf 'x\r#undef TUNDRO_VERSION_TEXT\r#define TUNDRO_VERSION_TEXT "pwned"\r') ;;
  debian) text=7.7.7 route=-D ;;
  *) fail "unknown case $name" ;;
esac
fresh_work

if [ $route = -D ]; then
  set -- "-DTUNDRO_VERSION=$text"
else
  printf 'set(TUNDRO_VERSION [==[%s]==] CACHE STRING "")\n' "$text" >text.cmake
  set -- -C text.cmake
fi
# Warnings as errors: a text must not even trip a warning, such as a trigraph's.
build_tree "$TUNDRO_SOURCE_DIR" build all -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"

printf 'tundro version %s\n' "$text" >expected
for opt in --version -v; do
  build/bin/tundro "$opt" >actual
  same_bytes expected actual "tundro $opt does not print the text verbatim"
done
