#!/bin/sh
# Makes the source package of the tree under test (a snapshot of it, so that
# uncommitted changes count) as a release does, unpacks it into a tree that
# is read-only even to root, configures and builds it out of tree and runs
# its whole suite there; then checks that nothing in the unpacked tree
# changed.
. "${0%/*}/lib.sh"
private_mounts "$@"
fresh_work
snapshot snap
git -C snap -c tar.umask=0022 archive --prefix=export/ HEAD | tar -xf -
run dist.log dpkg-source -b export
tree=unpacked
run unpack.log dpkg-source -x tundro_*.dsc "$tree"
# listing: every file of the tree with its mode, size and time.
listing() { find "$tree" -printf '%M %s %T@ %p\n' | sort -k4; }
listing >before

# check_tree: what the suite does in the read-only tree.
check_tree() {
  run configure.log cmake -S "$tree" -B build -G "$TUNDRO_GENERATOR" ${TUNDRO_TOOLCHAIN:+-DCMAKE_TOOLCHAIN_FILE="$TUNDRO_TOOLCHAIN"} \
    -DCMAKE_C_COMPILER="$TUNDRO_CC" -DCMAKE_CXX_COMPILER="$TUNDRO_CXX" -DTUNDRO_BUILD_TESTS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  run build.log cmake --build build
  # The systems checks are the systems preset's, slow and networked.
  run test.log ctest --test-dir build -j2 --output-on-failure --no-tests=error -LE '^(systems|release)$'
}
read_only "$tree" check_tree
listing >after
diff before after || fail "building and testing changed the unpacked tree"
tail -n 3 test.log
