#!/bin/sh
# doc/releasing.md's steps before the first release, run as written in a
# clone of the tree, unattended by the maker's gpg.conf: then debian/keys
# holds the new key alone, which signing-key takes, and the README names
# and embeds it, as readme-keys checks; every file that named the web
# host names the new one; the maker is the Maintainer and the manual's
# address; no file a release is made of, nor the key, names example.org;
# a rebuilder is named, certified by the key, one of whom must agree; and
# all of it is committed.
. "${0%/*}/lib.sh"
in_checkout
fresh_work
new_gnupg
git clone -q "$TUNDRO_SOURCE_DIR" tree
old=$(readme_key tree)
# The web host the tree names now: tundro.example.org, or the releaser's own
# once these steps were taken in it.
was=$(sed -n 's|^URIs: https\{0,1\}://\([^/]*\)/.*|\1|p' tree/debian/tundro.sources)
[ -n "$was" ] || fail "debian/tundro.sources names no web host"
# The key a rebuilder sends.
(GNUPGHOME=$(mktemp -d /tmp/tundro-gnupg.XXXXXX) && export GNUPGHOME && trap 'gpgconf --kill all; rm -rf "$GNUPGHOME"' EXIT &&
  throwaway_key theirs >/dev/null && gpg --batch --armor --export theirs@example.org >theirs.asc) ||
  fail "cannot make a rebuilder's key"
first_steps tree "$PWD/theirs.asc" theirs
key=$first_key
[ "$(ls tree/debian/keys)" = tundro-archive.asc ] || fail "debian/keys holds $(ls tree/debian/keys), not the new key alone"
"$TUNDRO_SOURCE_DIR/packaging/signing-key" --rebuilders tree/packaging/rebuilders "$key" tree/debian/keys/tundro-archive.asc \
  >signing-key.log 2>&1 || { cat signing-key.log; fail "signing-key refuses the key or rebuilder the first steps committed"; }
[ -f tree/packaging/rebuilders/theirs.asc ] && [ "$(cat tree/packaging/rebuilders/threshold)" = 1 ] ||
  fail "the first steps name no one rebuilder, one of whom must agree"
[ "$(readme_key tree)" = "$key" ] || fail "the README names $(readme_key tree), not the new key $key"
"$TUNDRO_SOURCE_DIR/packaging/readme-keys" --check tree || fail "the README embeds another key than the new one"
for f in README.md doc/tundro.1.in debian/control debian/copyright debian/tundro.sources; do
  ! grep -qF "$was" "tree/$f" && grep -q 'tundro\.test' "tree/$f" || fail "tree/$f names the old web host $was, or not the new"
done
grep -qx 'Maintainer: Maker <maker@tundro.test>' tree/debian/control || fail "the maker is not the Maintainer"
[ "$(grep -c '^\.MT ' tree/doc/tundro.1.in)" = "$(grep -cx '\.MT maker@tundro\.test' tree/doc/tundro.1.in)" ] &&
  grep -q '^\.MT' tree/doc/tundro.1.in || fail "the manual page's addresses are not the maker's"
grep -q '<maker@tundro\.test>' tree/README.md || fail "the README sends bugs elsewhere than to the maker"
# What a release is made of, but the rebuilders' own keys, and the key's user ID.
left=$(cd tree && git grep -l 'example\.org' -- README.md doc/tundro.1.in debian packaging ':!packaging/rebuilders' || true)
[ -z "$left" ] || fail "after the first steps, these still name example.org: $left"
! gpg --batch --with-colons --list-keys "$key" | grep '^uid:' | grep -q 'example\.org' || fail "the key's user ID names example.org"
[ -z "$(git -C tree status --porcelain)" ] || { git -C tree status --short; fail "the first steps left changes uncommitted"; }
[ "$(git -C tree log -1 --format='%an <%ae>')" = 'Maker <maker@tundro.test>' ] || fail "the first steps' commit is not the maker's"
echo "first_release: the steps before the first release, as written, commit the key $key, the web host and the maintainer, and leave no example.org"
