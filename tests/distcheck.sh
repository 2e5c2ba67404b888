#!/bin/sh
# Unpacks the source tarball into a read-only tree, configures and builds it
# out of tree and runs its whole suite there.
. "${0%/*}/lib.sh"
fresh_work
run dist.log cpack --config "$TUNDRO_BUILD_DIR/CPackSourceConfig.cmake" -B dist
tar -xJf dist/*.tar.xz
tree=$(ls -d tundro-*/)
chmod -R a-w "$tree"
trap 'chmod -R u+w "$TUNDRO_WORK"' EXIT
run configure.log cmake -S "$tree" -B build -G "$TUNDRO_GENERATOR" \
  -DCMAKE_C_COMPILER="$TUNDRO_CC" -DCMAKE_CXX_COMPILER="$TUNDRO_CXX" -DTUNDRO_BUILD_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
run build.log cmake --build build
# The systems checks are the systems preset's, slow and networked.
run test.log ctest --test-dir build -j2 --output-on-failure --no-tests=error -LE '^systems$'
tail -n 3 test.log
