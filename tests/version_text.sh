#!/bin/sh
# Builds tundro with another release text and checks that the version line
# carries it verbatim. A text that is no Debian version gets no package; one
# that is gets a package of that version, whose changelog tops the history
# with an entry for it.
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

if [ "$name" != debian ]; then
  if cpack --config build/CPackConfig.cmake -B package >cpack.log 2>&1; then
    fail "cpack made a package for an invalid version"
  fi
  grep -q 'release text is not a valid Debian native version' cpack.log || {
    cat cpack.log
    fail "cpack does not say why it made no package"
  }
  find package -name '*.deb' | grep -q . && fail "a .deb was left behind"
  exit 0
fi

run cpack.log cpack --config build/CPackConfig.cmake -B package
deb=package/tundro_${text}_$TUNDRO_DEB_ARCH.deb
[ "$(dpkg-deb -f "$deb" Version)" = "$text" ] || fail "the package's version is not $text"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tundro/changelog.gz | gzip -d >changelog
[ "$(dpkg-parsechangelog -l changelog -S Version)" = "$text" ] || fail "the changelog's top entry is not $text"
[ "$(dpkg-parsechangelog -l changelog -S Distribution)" = UNRELEASED ] || fail "the $text entry claims a release"
tail -n +7 changelog >history
cmp -s history "$TUNDRO_SOURCE_DIR/packaging/changelog" || fail "the package's changelog lost the history"
