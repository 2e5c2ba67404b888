#!/bin/sh
# Checks that the release text in internal/version/version.cpp has its entry
# at the top of packaging/changelog, and that the build read that entry as
# dpkg does.
# Usage: changelog.sh SOURCE_RELEASE MAINTAINER EPOCH   (as the build read them)
. "${0%/*}/lib.sh"
release=$1 maintainer=$2 epoch=$3
changelog=$TUNDRO_SOURCE_DIR/packaging/changelog

top=$(dpkg-parsechangelog -l "$changelog" -S Version) || fail "dpkg-parsechangelog cannot read $changelog"
[ "$top" = "$release" ] ||
  fail "internal/version/version.cpp holds \"$release\", but the newest entry of packaging/changelog is \"$top\":" \
    "add an entry for $release at the top of packaging/changelog (dch --changelog packaging/changelog -v $release), or mend version.cpp"
[ "$(dpkg-parsechangelog -l "$changelog" -S Distribution)" != UNRELEASED ] ||
  fail "the entry for $release is still UNRELEASED: name its distribution (dch -r)"
[ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$maintainer" ] ||
  fail "the build read the maintainer \"$maintainer\"; dpkg reads another"
[ "$(dpkg-parsechangelog -l "$changelog" -S Timestamp)" = "$epoch" ] ||
  fail "the build read the date as $epoch; dpkg reads another"
