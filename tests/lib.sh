# Sourced by every shell check: . "${0%/*}/lib.sh"
# CTest gives each check, through tests/CMakeLists.txt, its environment:
#   TUNDRO_SOURCE_DIR, TUNDRO_BUILD_DIR  the tree under test and its build
#   TUNDRO_EXE                           the built tundro
#   TUNDRO_RELEASE_FILE                  the release text the build prints
#   TUNDRO_WORK                          a directory of the check's own
#   TUNDRO_GENERATOR, TUNDRO_CC, TUNDRO_CXX  what the build was made with
set -eu
check=${0##*/}
check=${check%.sh}

# fail MESSAGE...: ends the check, saying what failed.
fail() {
  printf '%s: %s\n' "$check" "$*" >&2
  exit 1
}

# skip REASON...: ends the check as skipped (CTest's SKIP_RETURN_CODE).
skip() {
  printf '%s: skipped: %s\n' "$check" "$*"
  exit 77
}

# run LOG COMMAND...: runs COMMAND with its output in LOG, shown only if it fails.
run() {
  run_log=$1
  shift
  "$@" >"$run_log" 2>&1 || {
    cat "$run_log" >&2
    fail "failed: $*"
  }
}

# fresh_work: empties TUNDRO_WORK and enters it.
fresh_work() {
  rm -rf "$TUNDRO_WORK"
  mkdir -p "$TUNDRO_WORK"
  cd "$TUNDRO_WORK"
}

# build_tree SOURCE BUILD TARGET [CMAKE_ARG...]: configures SOURCE into BUILD
# with the generator and compilers of the build under test, tests off, and
# builds TARGET.
build_tree() {
  bt_src=$1 bt_build=$2 bt_target=$3
  shift 3
  run "$bt_build.configure.log" cmake -S "$bt_src" -B "$bt_build" -G "$TUNDRO_GENERATOR" \
    -DCMAKE_C_COMPILER="$TUNDRO_CC" -DCMAKE_CXX_COMPILER="$TUNDRO_CXX" -DTUNDRO_BUILD_TESTS=OFF "$@"
  run "$bt_build.build.log" cmake --build "$bt_build" --target "$bt_target"
}

# same_bytes EXPECTED ACTUAL WHAT: fails, showing both, unless the files match.
same_bytes() {
  cmp -s "$1" "$2" || {
    od -c "$1" >&2
    od -c "$2" >&2
    fail "$3"
  }
}
