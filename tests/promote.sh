#!/bin/sh
# scripts/promote moves the release that the check "releases" made, which
# waits in its archive's proposed suite for both its rebuilders, into
# stable only with both their signatures, publishing them beside the
# release and the archive with its pointer, and their attestations as
# rebuilderd's API serves them; the README's block then says rebuilt.
# Given a forged signature, one rebuilder's alone or twice, the archive
# key's, another release's, several in one file, a symbolic link, a
# release whose sums another key signed, or an attestation by a stranger,
# of another release's packages or of one alone, or given twice, it moves
# and writes nothing.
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
# Attestations: both rebuilders', a stranger's, one of another release's
# packages, and one of a package alone.
rebuilt_attested release "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"
mv "release/tundro-$release-rebuilt.$TUNDRO_REBUILDER.link" sigs/one.link
mv "release/tundro-$release-rebuilt.$TUNDRO_REBUILDER2.link" sigs/two.link
(TUNDRO_ATTEST_KEYS=$PWD/stranger && attestation_key stranger >/dev/null)
# attest KEY FILE...: KEY's attestation of FILE...
attest() {
  at_key=$1
  shift
  "$TUNDRO_SOURCE_DIR/packaging/attestation" link "$at_key" "rebuild tundro $release" "$@" || fail "$at_key cannot attest"
}
attest stranger/stranger.key release/*.deb >sigs/stranger.link
mkdir other && cp release/*.deb other/ && printf '\0' >>"other/tundro_${release}_$TUNDRO_DEB_ARCH.deb"
attest "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER2.key" other/*.deb >sigs/other.link
attest "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER2.key" "release/tundro_${release}_$TUNDRO_DEB_ARCH.deb" >sigs/alone.link
ln -s "$PWD/sigs/two.link" sigs/linked.link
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
for link in stranger other alone; do
  expect "an attestation: $link" refused "sigs/$link.link is no attestation of every package of tundro $release" \
    sigs/one sigs/two sigs/one.link "sigs/$link.link"
done
expect "one rebuilder's attestations twice" refused "the attestations of $TUNDRO_REBUILDER are given twice" \
  sigs/one sigs/two sigs/one.link sigs/one.link
expect "an attestation as a symbolic link" refused "sigs/linked.link is missing or no plain file" sigs/one sigs/two sigs/linked.link
forged() {
  rm -rf forged && cp -a release forged && sign "$stranger" ../forged/SHA256SUMS.sign forged/SHA256SUMS
  test_must_fail "$promote" forged "$PWD/archive" web sigs/one sigs/two >forged.log 2>&1 &&
    says forged.log "is no good signature by an archive key" || { cat forged.log; return 1; }
  state after && cmp -s before after
}
expect "a release whose sums another key signed" forged
# A release, signed by the maker, that gives one attestation key for both
# rebuilders: an attestation is not counted for either.
one_key() {
  rm -rf onekey && cp -a release onekey
  list=tundro-$release-rebuilders.txt
  first=$(sed -n "s/^Attestation-Key: $TUNDRO_REBUILDER //p" "onekey/$list")
  sed -i "s|^\(Attestation-Key: [0-9A-F]*\) .*|\1 $first|" "onekey/$list"
  (cd onekey && sed -i "s|^[0-9a-f]*  $list\$|$(sha256sum "$list" | sed 's/|/\\|/g')|" SHA256SUMS)
  sign "$TUNDRO_SIGNING_KEY" ../onekey/SHA256SUMS.sign onekey/SHA256SUMS
  must_refuse onekey.log "verifies by the keys of several rebuilders" \
    "$promote" onekey "$PWD/archive" web sigs/one sigs/two sigs/one.link &&
    state after && cmp -s before after
}
expect "one attestation key for both rebuilders" one_key

# A link planted in the web tree where the attestations go: promote fails
# and writes nothing through it.
mkdir elsewhere && ln -s "$PWD/elsewhere" web/rebuilders
planted() {
  must_refuse planted.log "web/rebuilders is no directory (a link?): refused" \
    "$promote" release "$PWD/archive" web sigs/one sigs/two sigs/one.link sigs/two.link &&
    [ -z "$(ls -A elsewhere)" ] || { echo "promote wrote through the planted link: $(ls -A elsewhere)" >&2; return 1; }
}
expect "a link planted where the attestations go" planted
rm web/rebuilders
# Both rebuilders' signatures and attestations, under names no shell should read.
cp sigs/one 'sigs/a;b' && cp sigs/two "sigs/\$IFS two" && cp sigs/one.link 'sigs/a;$(b).link' && cp sigs/two.link "sigs/\$IFS two.link"
promoted() {
  run promote.log "$promote" release "$PWD/archive" web 'sigs/a;b' "sigs/\$IFS two" 'sigs/a;$(b).link' "sigs/\$IFS two.link" &&
    [ "$(stable)" = "$release" ] || { cat promote.log; echo "stable does not offer $release" >&2; return 1; }
  # As rebuilderd's API gives them: the records, and each one's attestation.
  for k in "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"; do
    api=web/rebuilders/$(echo "$k" | tr A-F a-f)/api/v1
    [ "$(cat "$api/packages/binary")" = '{"records":[{"artifact_id":1,"build_id":1}]}' ] ||
      { echo "the records of $k are $(cat "$api/packages/binary")" >&2; return 1; }
    [ "$k" = "$TUNDRO_REBUILDER" ] && given=sigs/one.link || given=sigs/two.link
    cmp "$given" "$api/builds/1/artifacts/1/attestation" || return 1
  done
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
