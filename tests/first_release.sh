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
printf 'batch\npinentry-mode loopback\npassphrase-file /dev/null\n' >"$GNUPGHOME/gpg.conf"
git clone -q "$TUNDRO_SOURCE_DIR" tree
old=$(readme_key tree)
# The web host the tree names now: tundro.example.org, or the releaser's own
# once these steps were taken in it.
was=$(sed -n 's|^URIs: https\{0,1\}://\([^/]*\)/.*|\1|p' tree/debian/tundro.sources)
[ -n "$was" ] || fail "debian/tundro.sources names no web host"
doc_step "Cutting a release" 1 >make-key
[ "$(wc -l <make-key)" = 2 ] || { cat make-key; fail "the first step gives no key's making and no file's replacing"; }
(cd tree && sh -e -c "$(sed -n 1p ../make-key | sed 's/EMAIL/maker@tundro.test/g')") >steps.log 2>&1 || { cat steps.log; fail "making the key fails as doc/releasing.md gives it"; }
key=$(gpg --batch --with-colons --list-keys 'tundro archive <maker@tundro.test>' | awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$key" ] || fail "the first step made no key"
# The key a rebuilder sends.
(GNUPGHOME=$(mktemp -d /tmp/tundro-gnupg.XXXXXX) && export GNUPGHOME && trap 'gpgconf --kill all; rm -rf "$GNUPGHOME"' EXIT &&
  throwaway_key theirs >theirs.fpr && gpg --batch --armor --export theirs@example.org >theirs.asc) ||
  fail "cannot make a rebuilder's key"
{ sed -n 2p make-key && for n in 2 3 4 5 6; do doc_step "Cutting a release" "$n"; done; } |
  sed "s/OLDFPR/$old/g; s/KEY/$key/g; s/HOST/tundro.test/g; s/NAME/Maker/g; s/EMAIL/maker@tundro.test/g;
    s|--import THEIRS\.asc|--import ../theirs.asc|; s/THEIRFPR/$(cat theirs.fpr)/g; s/THEIRS/theirs/g" >steps.sh
(cd tree && sh -e ../steps.sh) >>steps.log 2>&1 || { cat steps.sh steps.log; fail "the steps before the first release fail as doc/releasing.md gives them"; }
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
grep -qx '.MT maker@tundro.test' tree/doc/tundro.1.in || fail "the manual page's address is not the maker's"
# What a release is made of, but the rebuilders' own keys, and the key's user ID.
left=$(cd tree && git grep -l 'example\.org' -- README.md doc/tundro.1.in debian packaging ':!packaging/rebuilders' || true)
[ -z "$left" ] || fail "after the first steps, these still name example.org: $left"
! gpg --batch --with-colons --list-keys "$key" | grep '^uid:' | grep -q 'example\.org' || fail "the key's user ID names example.org"
[ -z "$(git -C tree status --porcelain)" ] || { git -C tree status --short; fail "the first steps left changes uncommitted"; }
[ "$(git -C tree log -1 --format='%an <%ae>')" = 'Maker <maker@tundro.test>' ] || fail "the first steps' commit is not the maker's"
echo "first_release: the steps before the first release, as written, commit the key $key, the web host and the maintainer, and leave no example.org"
