#!/bin/sh
# scripts/promote moves the release that the check "releases" made, which
# waits in its archive's proposed suite for both its rebuilders, into
# stable only with both their signatures, publishing them beside the
# release and the archive with its pointer; the README's block then says
# rebuilt. Given a forged signature, one rebuilder's alone or twice, the
# archive key's, another release's, several in one file, a symbolic link,
# or a release whose sums another key signed, it moves and writes nothing.
. "${0%/*}/lib.sh"
from_releases
command -v sqv >/dev/null || fail "no sqv: run scripts/install-deps release"
promote=$R/snap/scripts/promote
cp -a "$R/first.archive" archive
cp -a "$R/first/build/release" release
mkdir -p web/apt web/releases
run publish.log "$R/snap/scripts/publish" --release release web/releases
run publish-apt.log "$R/snap/scripts/publish" archive web/apt
sums=tundro-$release-rebuilt.sha256
throwaway_key stranger >/dev/null
stranger=$(gpg --batch --with-colons --list-secret-keys stranger@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
mkdir sigs
sign() { gpg --batch --yes --quiet --no-options -u "$1" --detach-sign -o "sigs/$2" "${3:-release/$sums}" || fail "$1 cannot sign"; }
sign "$TUNDRO_REBUILDER" one
sign "$TUNDRO_REBUILDER" one.again
sign "$TUNDRO_REBUILDER2" two
sign "$stranger" stranger
sign "$TUNDRO_SIGNING_KEY" archive
sed 's/^\([0-9a-f]\{63\}\)./\10/' "release/$sums" >other.sha256
sign "$TUNDRO_REBUILDER2" other other.sha256
cat sigs/one sigs/two >sigs/both
ln -s "$PWD/sigs/two" sigs/link
# The state promote must leave as it was, where it refuses.
state() { (cd archive && find . -type f -exec sha256sum {} + | LC_ALL=C sort) >"$1"; find web | LC_ALL=C sort >>"$1"; }
state before
stable() { awk '/^Package: / { p = $2 } /^Version: / && p == "tundro" { print $2 }' \
  "archive/dists/stable/main/binary-$TUNDRO_DEB_ARCH/Packages"; }
[ -z "$(stable)" ] || fail "the release entered stable before its rebuilders signed it"
[ ! -e web/apt/dists/stable/newest ] || fail "the archive points at a release no rebuilder signed"

# refused WHY SIGNATURE...: promote refuses, saying WHY, and changes nothing.
refused() {
  rf_why=$1
  shift
  must_refuse refused.log "$rf_why" "$promote" release "$PWD/archive" web "$@"
  state after && cmp -s before after || { diff before after; echo "promote changed the archive or the web host" >&2; return 1; }
}
expect "one rebuilder's alone" refused "1 of 2 rebuilders have signed $release, and 2 must" sigs/one
expect "one rebuilder's twice" refused "1 of 2 rebuilders have signed $release, and 2 must" sigs/one sigs/one.again
expect "a stranger's beside both" refused "sigs/stranger is no good signature" sigs/one sigs/two sigs/stranger
expect "the archive key's" refused "sigs/archive is no good signature" sigs/one sigs/archive
expect "another release's sums" refused "sigs/other is no good signature" sigs/one sigs/other
expect "both in one file" refused "holds the signatures of several rebuilders" sigs/both
expect "a symbolic link" refused "sigs/link is missing or no plain file" sigs/one sigs/link
forged() {
  rm -rf forged && cp -a release forged && sign "$stranger" ../forged/SHA256SUMS.sign forged/SHA256SUMS
  test_must_fail "$promote" forged "$PWD/archive" web sigs/one sigs/two >forged.log 2>&1 &&
    says forged.log "is no good signature by an archive key" || { cat forged.log; return 1; }
  state after && cmp -s before after
}
expect "a release whose sums another key signed" forged

# Both rebuilders' signatures, under names no shell should read.
cp sigs/one 'sigs/a;b' && cp sigs/two "sigs/\$IFS two"
promoted() {
  run promote.log "$promote" release "$PWD/archive" web 'sigs/a;b' "sigs/\$IFS two" &&
    [ "$(stable)" = "$release" ] || { cat promote.log; echo "stable does not offer $release" >&2; return 1; }
  for k in "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"; do
    [ -f "web/releases/$release/tundro-$release-rebuilt.$k.sig" ] || { echo "no signature of $k published" >&2; return 1; }
  done
  cmp sigs/one "web/releases/$release/tundro-$release-rebuilt.$TUNDRO_REBUILDER.sig" || return 1
  grep -qx "Version: $release" web/apt/dists/stable/newest || { echo "the pointer names no $release" >&2; return 1; }
  grep -q "^Filename: pool/main/t/tundro/tundro_${release}_$TUNDRO_DEB_ARCH.deb$" \
    "web/apt/dists/stable/main/binary-$TUNDRO_DEB_ARCH/Packages" || { echo "the published stable offers no $release" >&2; return 1; }
}
expect "both rebuilders' signatures move it into stable, published" promoted
cases_done
