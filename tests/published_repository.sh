#!/bin/sh
# The repository published as doc/releasing.md's first-release steps have
# it, those steps run as written: cloned over HTTP from the web server's
# directory, served as plain files, it is the releaser's; a release's push
# brings its commit and tag to the next clone.
. "${0%/*}/lib.sh"
fresh_work
git init -q -b main checkout
git -C checkout config user.name Maker && git -C checkout config user.email maker@example.org
echo tundro >checkout/README.md && git -C checkout add README.md && git -C checkout commit -qm 'The first commit'
doc_step "Cutting a release" 7 | sed "s|WEB|$PWD/web|g" >publish.sh
(cd checkout && sh -e ../publish.sh) >publish.log 2>&1 || { cat publish.sh publish.log; fail "publishing the repository fails as doc/releasing.md gives it"; }
perl "$TUNDRO_SOURCE_DIR/tests/serve.pl" web port &
server=$!
at_exit "kill $server 2>/dev/null || true"
i=0
until [ -s port ]; do i=$((i + 1)); [ $i -lt 100 ] || fail "the web server did not start"; sleep 0.1; done
url=http://127.0.0.1:$(cat port)/git/tundro.git
git clone -q "$url" first >clone.log 2>&1 || { cat clone.log; fail "the published repository cannot be cloned over HTTP"; }
[ "$(git -C first rev-parse HEAD)" = "$(git -C checkout rev-parse HEAD)" ] || fail "the published repository's clone is not the releaser's HEAD"
# A release's last step, pushing its commit and tag.
git -C checkout commit -q --allow-empty -m 'A release' && git -C checkout tag -a v9.9.9 -m 'tundro 9.9.9' &&
  git -C checkout push -q --follow-tags web main >push.log 2>&1 || { cat push.log; fail "a release's push to the published repository fails"; }
git clone -q "$url" second >clone.log 2>&1 || { cat clone.log; fail "the published repository cannot be cloned after a push"; }
[ "$(git -C second rev-parse v9.9.9^{commit})" = "$(git -C checkout rev-parse HEAD)" ] ||
  fail "a clone after the release's push lacks its commit or tag"
echo "published_repository: cloned over HTTP, before a release's push and after"
