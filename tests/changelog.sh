#!/bin/sh
# Checks that the release text in internal/version/version.cpp has a
# released entry at the top of debian/changelog, and that the build reads
# the newest entry of a changelog as dpkg does, whatever the time zone, or
# refuses it, saying why.
. "${0%/*}/lib.sh"
fresh_work

# facts TREE: what the build reads of TREE's changelog, a fact a line.
facts() {
  cmake -DPROJECT_SOURCE_DIR="$1" -P "$TUNDRO_SOURCE_DIR/tests/changelog_facts.cmake" 2>&1
}
# dpkg_facts CHANGELOG: the same facts, as dpkg reads them.
dpkg_facts() {
  for field in Version Distribution Maintainer Timestamp; do
    dpkg-parsechangelog -l "$1" -S $field || fail "dpkg-parsechangelog cannot read $1"
  done
  date -u -d "@$(dpkg-parsechangelog -l "$1" -S Timestamp)" +%F
}
# fixture NAME: a tree of the version module and a changelog under NAME.
fixture() {
  mkdir -p "$1/internal/version" "$1/debian"
  cp "$TUNDRO_SOURCE_DIR/internal/version/version.cpp" "$1/internal/version/"
}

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

changelog=$TUNDRO_SOURCE_DIR/debian/changelog
kept "$TUNDRO_SOURCE_DIR"
release=$(source_release "$TUNDRO_SOURCE_DIR")
top=$(dpkg-parsechangelog -l "$changelog" -S Version) || fail "dpkg-parsechangelog cannot read $changelog"
# A rebuild of the release (TEXT+bN) is that release too.
[ "$top" = "$release" ] || [ "$(rebuilt "$top")" = "$release" ] ||
  fail "internal/version/version.cpp holds \"$release\", but the newest entry of debian/changelog is \"$top\":" \
    "add an entry for $release at the top of debian/changelog" \
    "(dch --newversion $release --distribution unstable --force-distribution 'What changed.')," \
    "or mend version.cpp"
[ "$(dpkg-parsechangelog -l "$changelog" -S Distribution)" != UNRELEASED ] ||
  fail "the entry for $release is still UNRELEASED: name its distribution (dch -r \"\")"

TZ=Etc/GMT+12 facts "$TUNDRO_SOURCE_DIR" >read
dpkg_facts "$changelog" >expected
diff expected read || fail "the build reads debian/changelog otherwise than dpkg"

# A newer entry on top, dated in another zone, read at the far side of the
# date line: its own facts, not the older entry's.
fixture newer
cat - "$changelog" >newer/debian/changelog <<'ENTRY'
tundro (9.8.7) experimental; urgency=low

  * A later release, by someone else.

 -- Other Maker <other@example.org>  Thu, 01 Jul 2027 08:00:00 +0200

ENTRY
TZ=Etc/GMT+12 facts newer >read
dpkg_facts newer/debian/changelog >expected
diff expected read || fail "the build reads a newer entry otherwise than dpkg"

# The same changelog with CRLF line ends: the same facts.
fixture crlf
sed 's/$/\r/' "$changelog" >crlf/debian/changelog
facts crlf >read
dpkg_facts "$changelog" >expected
diff expected read || fail "the build reads a CRLF changelog otherwise than dpkg the LF one"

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
  (kept history) 2>kept.err && fail "a changed older entry is kept against $base"
  says kept.err "differs from $base's" || { cat kept.err; fail "no word of the changed older entry"; }
done
git -C history checkout -q debian/changelog
(kept history) || fail "an unchanged changelog is taken for a changed one"

# Newest entries that are not whole, and what the build must say of them.
while IFS='|' read -r name head trailer why; do
  fixture "$name"
  { printf '%s\n\n  * Change.\n\n' "$head"; [ -z "$trailer" ] || printf '%s\n\n' "$trailer"; cat "$changelog"; } \
    >"$name/debian/changelog"
  facts "$name" >read && fail "the build reads the changelog $name"
  says read "$why" || { cat read; fail "the build does not say why it refuses the changelog $name"; }
done <<'CASES'
other-package|ferrowick (0.2.0) unstable; urgency=medium| -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 +0000|does not start with
no-trailer|tundro (0.2.0) unstable; urgency=medium||has no " -- NAME
bad-trailer|tundro (0.2.0) unstable; urgency=medium| -- A  Thu, 01 Jul 2027 12:00:00 +0000|has no " -- NAME
iso-date|tundro (0.2.0) unstable; urgency=medium| -- A <a@example.org>  2027-07-01|is not in the form dpkg reads
zone-name|tundro (0.2.0) unstable; urgency=medium| -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 UTC|is not in the form dpkg reads
CASES
exit 0
