#!/bin/sh
# The README's "Rebuilt by others", run on this system with sqv on the
# release that the check "releases" made, which names two rebuilders and
# asks both: it says rebuilt when both signed, and counts them otherwise,
# never saying rebuilt, for each case of tests/lib.sh's rebuilt_cases:
# one of them, one twice, the archive's key, a key not named, another
# release's sums, a key the user heard was revoked, one that had lapsed
# when it signed (and one that expired since, which counts), a file that
# is not the one rebuilt, sums not the release's, and a release that
# names no rebuilder.
. "${0%/*}/lib.sh"
from_releases
command -v sqv >/dev/null || fail "no sqv: run scripts/install-deps release"
readme_block "$R/snap" "Rebuilt by others" 1 >block
[ -s block ] || fail "the README gives no block under \"Rebuilt by others\""
rebuilt_cases "$PWD/cases" "$R/first/build/release"
sh "$TUNDRO_SOURCE_DIR/tests/rebuilt_cases.sh" "$PWD/cases" "$R/first/build/release" "$PWD/block"
