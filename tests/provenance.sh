#!/bin/sh
# Checks the in-toto provenance of the release that the check "releases"
# made, with Debian's in-toto-verify, as the README's block runs it as
# written, offline, with the archive's key alone: it passes the release
# with a link of the rebuilder its layout names, whose products are the
# release's own, as a rebuild that reproduced it signs them; it fails
# without that link, with a file of the release altered, with a link
# signed by a key the layout does not name (as the rebuilder's, or as its
# own), with a rebuild whose products differ from the build's (in a file
# verified or not), with a layout that another key signed, and without
# the build's link. scripts/publish puts the genuine link beside the
# published release, and refuses a forged one.
. "${0%/*}/lib.sh"
from_releases
command -v in-toto-verify >/dev/null || fail "no in-toto-verify: run scripts/install-deps release"
cp -a "$R/first/build/release" published
# The key as the README's block before writes it, and its block as written.
gpg --batch --export "$TUNDRO_SIGNING_KEY" >published/tundro.gpg
"$TUNDRO_SOURCE_DIR/scripts/lib/readme-command" --block "Its provenance, rebuilt by others" 2 "$R/snap" >verify.sh ||
  fail "the README gives no block that verifies the provenance"
grep -qF -- "--gpg $TUNDRO_SIGNING_KEY" verify.sh || { cat verify.sh; fail "the README's block takes another key than its own"; }
short() { echo "$1" | cut -c1-8 | tr A-F a-f; }
mine=rebuild.$(short "$TUNDRO_REBUILDER").link
# copy NAME: the release with the rebuilder's genuine link, to tamper with.
copy() { rm -rf "$1" && cp -a published "$1"; rebuilder_link "$1" "$TUNDRO_REBUILDER"; }
# verdict DIR: the README's block, run in DIR, says the provenance is verified.
verdict() {
  (cd "$1" && sh -e ../verify.sh) >"$1.log" 2>&1 && grep -qx 'provenance verified' "$1.log"
}
# refused DIR: its verdict is no; in-toto-verify says why.
refused() {
  ! verdict "$1" || { cat "$1.log"; fail "in-toto-verify passes $1"; }
  ! grep -qx 'provenance verified' "$1.log" || fail "the block says verified for $1"
}
throwaway_key stranger >/dev/null
stranger=$(gpg --batch --with-colons --list-secret-keys stranger@example.org | awk -F: '$1 == "fpr" { print $10; exit }')

genuine() {
  copy genuine
  verdict genuine || { cat genuine.log; fail "in-toto-verify does not pass the release with its rebuilder's link"; }
}
unrebuilt() { copy unrebuilt && rm "unrebuilt/$mine" && refused unrebuilt; }
altered() {
  copy altered
  printf '\0' >>"altered/tundro_${release}_$TUNDRO_DEB_ARCH.deb"
  refused altered
}
stranger_as_rebuilder() {
  copy stranger && rm "stranger/$mine"
  rebuilder_link stranger "$stranger" "$mine"
  refused stranger
}
stranger_as_itself() {
  copy itself && rm "itself/$mine"
  rebuilder_link itself "$stranger"
  refused itself
}
# A rebuilder whose products differ: its bill of materials, say, made otherwise.
differing() {
  copy differing
  cp differing/tundro_"${release}_$TUNDRO_DEB_ARCH".cdx.json kept.cdx.json
  echo >>"differing/tundro_${release}_$TUNDRO_DEB_ARCH.cdx.json"
  rebuilder_link differing "$TUNDRO_REBUILDER"
  cp kept.cdx.json "differing/tundro_${release}_$TUNDRO_DEB_ARCH.cdx.json"
  refused differing
}
# The same, where the differing file is not among those verified, as apt
# verifies a package alone: the rebuild's step refuses it, not the files.
differing_unseen() {
  copy unseen
  echo >>"unseen/tundro_${release}_$TUNDRO_DEB_ARCH.cdx.json"
  rebuilder_link unseen "$TUNDRO_REBUILDER"
  rm "unseen/tundro_${release}_$TUNDRO_DEB_ARCH.cdx.json"
  refused unseen
}
# The layout, signed anew by another key, which the README's block does not take.
resigned() {
  copy resigned
  (cd resigned && GNUPG='gpg --no-options --batch' in-toto-sign -f root.layout --gpg "$stranger" -o root.layout) >resign.log 2>&1 ||
    { cat resign.log; fail "in-toto-sign failed"; }
  refused resigned
}
# The build's link, gone: nothing says what the archive's key built.
unbuilt() { copy unbuilt && rm unbuilt/build.*.link && refused unbuilt; }

# Published beside the release by the maker: the genuine link alone.
# The maker's, whose checkout holds the archive's key.
publish=$R/snap/scripts/publish
published_link() {
  copy sent
  run publish.log "$publish" --release published web
  run publish-link.log "$publish" --link "sent/$mine" published web
  cmp "sent/$mine" "web/$release/$mine" || fail "the published link is not the one sent"
}
unpublished_link() {
  rm -rf forged && mkdir forged
  rebuilder_link published "$stranger" "$mine" && mv "published/$mine" "forged/$mine"
  "$publish" --link "forged/$mine" published web2 >forged.log 2>&1 && { cat forged.log; fail "publish took a forged link"; }
  says forged.log "in-toto-verify refuses" || { cat forged.log; fail "publish does not say in-toto-verify refused the link"; }
  [ ! -e "web2/$release/$mine" ] || fail "publish wrote the forged link"
  for odd in 'rebuild.x;y.link' "$mine
evil" '../rebuild.$IFS.link'; do
    cp "forged/$mine" "forged/${odd##*/}"
    "$publish" --link "forged/${odd##*/}" published web2 >odd.log 2>&1 && fail "publish took a link named $odd"
    says odd.log "is named as no rebuilder's link" || { cat odd.log; fail "publish does not say $odd is no link's name"; }
  done
  [ ! -e web2 ] || [ -z "$(find web2 -name '*.link')" ] || fail "publish wrote a link of an odd name"
}

expect "a genuine release with its rebuilder's link passes" genuine
expect "the rebuilder's link, published beside the release" published_link
expect "a forged link, or one of another name, is not published" unpublished_link
expect "no rebuilder's link: refused" unrebuilt
expect "a file of the release altered: refused" altered
expect "a link by a key the layout does not name, as the rebuilder's: refused" stranger_as_rebuilder
expect "a link by a key the layout does not name, as its own: refused" stranger_as_itself
expect "a rebuild whose products differ from the build's: refused" differing
expect "a rebuild whose products differ, in a file not verified: refused" differing_unseen
expect "the layout signed by another key: refused" resigned
expect "no build link: refused" unbuilt
cases_done
