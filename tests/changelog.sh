#!/bin/sh
# Checks that the release text in internal/version/version.cpp has a
# released entry at the top of debian/changelog, that older entries stay as
# released, and that the manual page is dated as the newest entry.
. "${0%/*}/lib.sh"
fresh_work

# below CHANGELOG: its entries but the newest.
below() {
  awk 'NR > 1 && /^[^ \t]/ { p = 1 } p' "$1"
}
# kept TREE: fails unless the entries below the newest of TREE's changelog
# end with those of the last release's tag (of HEAD where there is none),
# but for that one's newest entry when it is TREE's newest too.
kept() {
  [ -e "$1/.git" ] || return 0
  kp_base=$(git -C "$1" describe --tags --abbrev=0 --match 'v*' 2>/dev/null) || kp_base=HEAD
  git -C "$1" show "$kp_base:debian/changelog" >base 2>/dev/null || return 0
  below "$1/debian/changelog" >now
  if [ "$(head -n 1 base)" = "$(head -n 1 "$1/debian/changelog")" ]; then below base >want; else cp base want; fi
  tail -c "$(wc -c <want)" now | cmp -s - want ||
    fail "an older entry of $1/debian/changelog differs from $kp_base's: only the newest may change" \
      "(git diff $kp_base -- debian/changelog shows how)"
}

# kept_alone TREE: kept, in a subshell, where its fail ends it alone.
kept_alone() { (kept "$1"); }

changelog=$TUNDRO_SOURCE_DIR/debian/changelog
kept "$TUNDRO_SOURCE_DIR"
release=$(source_release "$TUNDRO_SOURCE_DIR")
"$TUNDRO_SOURCE_DIR/packaging/release-text" --check "$TUNDRO_SOURCE_DIR" || fail "the release text has no entry (above)"
[ "$(dpkg-parsechangelog -l "$changelog" -S Distribution)" != UNRELEASED ] ||
  fail "the entry for $release is still UNRELEASED: name its distribution (dch -r \"\")"

day=$(date -u -d "@$(dpkg-parsechangelog -l "$changelog" -S Timestamp)" +%F)
head -n 1 "$TUNDRO_BUILD_DIR/doc/tundro.1" | grep -qF ".TH TUNDRO 1 $day " ||
  fail "the manual page is not dated $day, as the newest entry of debian/changelog"

# Older entries must stay as released, against the last tag or HEAD.
git init -q history
mkdir history/debian
printf 'tundro (1.0) unstable; urgency=medium\n\n  * One.\n\n -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 +0000\n' \
  >history/debian/changelog
git -C history add debian/changelog
commit history "1.0"
newer() {
  { printf 'tundro (1.1) unstable; urgency=medium\n\n  * Two.\n\n -- A <a@example.org>  Fri, 02 Jul 2027 12:00:00 +0000\n\n'
    git -C history show "$1:debian/changelog" | sed "$2"; } >history/debian/changelog
}
for base in HEAD v1.0; do
  [ $base = HEAD ] || git -C history tag v1.0
  newer $base ''
  (kept history) || fail "a new entry on top of $base's is taken for a changed older one"
  newer $base 's/12:00:00/13:00:00/'
  must_refuse kept.err "differs from $base's" kept_alone history
done
git -C history checkout -q debian/changelog
(kept history) || fail "an unchanged changelog is taken for a changed one"

exit 0
