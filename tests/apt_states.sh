#!/bin/sh
# Releases the tree under test, for the architectures ARCH... alone, three
# times into one reprepro archive, as a maker does, across a key rotation,
# publishing each with scripts/publish: the second, cut as doc/releasing.md
# says under a releaser's umask and gpg.conf, adds the new key to the
# archive's keys and leaves the first's files as they were; the third, a
# rebuild of the second (as Debian makes a binNMU), is signed by the new
# key alone.
# Packages planted in the published tree and beside the archive reach no
# index, and publish refuses a planted link and a second publish beside
# one that runs. It leaves in TUNDRO_WORK/with the web host's states, each
# release's files among them, and the README's steps, which apt.sh gives
# fresh systems of each suite and architecture: each state of the second
# release's publish, an update that spans its turn of dists, and states a
# stranger made (a keyring and tarballs changed under the genuine sums,
# the next release's directory holding this one's sums, which a pointer
# signed by the maker names, an index changed after signing, another key's
# signature, an expired Release, and its pointer, and the same re-signed).
# Usage: apt_states.sh ARCH...
. "${0%/*}/lib.sh"
# Keys made a year ago, to sign a Release longer ago than it is valid for.
key_born=$(date -u -d '1 year ago' +%Y%m%dT%H%M%S)
releaser
new_key=$(throwaway_key successor)
release=$(source_release snap)

git clone -q snap tree
# The clients' architectures alone (the arguments).
only_architectures tree "$@"
# Published where the client serves it from.
sed -i 's|^URIs: .*|URIs: file:///srv/tundro/apt|' tree/debian/tundro.sources
commit tree "published in /srv/tundro"
mkdir -p with/states web/apt web/releases
# state NAME: the web host as it is now, for the client to serve as NAME.
state() { cp -a web "with/states/$1"; }
# cut ARG...: releases the tree into the archive, its files into the web
# host's releases/VERSION/.
cut() {
  DEB_BUILD_OPTIONS=nocheck run cut.log tree/scripts/release "$@"
  run publish-release.log tree/scripts/publish --release tree/build/release web/releases
}
publish() { run publish.log "$TUNDRO_SOURCE_DIR/scripts/publish" "$@" "$TUNDRO_ARCHIVE" web/apt; }
# promote: both rebuilders sign the release just cut, as their rebuilds
# would, and the maker's promote moves it into stable, publishing their
# signatures into the web host and the archive into a copy of it, which
# publish then brings to the web host step by step.
promote() {
  rm -rf promote-web && cp -a web promote-web
  rebuilt_signed tree/build/release "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"
  rebuilt_attested tree/build/release "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"
  run promote.log tree/scripts/promote tree/build/release "$TUNDRO_ARCHIVE" promote-web \
    tree/build/release/tundro-*-rebuilt.*.sig tree/build/release/tundro-*-rebuilt.*.link
  rm tree/build/release/tundro-*-rebuilt.*.sig tree/build/release/tundro-*-rebuilt.*.link
  pr_version=$(sed -n 's/^Version: //p' promote-web/apt/dists/stable/newest)
  cp promote-web/releases/"$pr_version"/tundro-*-rebuilt.*.sig "web/releases/$pr_version/"
  rm -rf web/rebuilders && cp -a promote-web/rebuilders web/
}

cut
promote
publish
state r1
# For repro-threshold: the first release attested by one rebuilder alone;
# the second's attestation of other packages, or by an Ed25519 key not
# its own; and an archive, signed by the maker's key, that offers a
# package no one attested.
attested=with/states/r1/rebuilders
cp -a web with/states/repro.one
second=$(echo "$TUNDRO_REBUILDER2" | tr A-F a-f)
rm -r "with/states/repro.one/rebuilders/$second"
attestation=api/v1/builds/1/artifacts/1/attestation
mkdir other && cp web/releases/"$release"/*.deb other/ && printf '\0' >>"other/tundro_${release}_$TUNDRO_DEB_ARCH.deb"
cp -a web with/states/repro.other
"$TUNDRO_SOURCE_DIR/packaging/attestation" link "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER2.key" "rebuild tundro $release" other/*.deb \
  >"with/states/repro.other/rebuilders/$second/$attestation" || fail "cannot attest other packages"
cp -a web with/states/repro.unpinned
attestation_key unpinned >/dev/null
"$TUNDRO_SOURCE_DIR/packaging/attestation" link "$TUNDRO_ATTEST_KEYS/unpinned.key" "rebuild tundro $release" web/releases/"$release"/*.deb \
  >"with/states/repro.unpinned/rebuilders/$second/$attestation" || fail "cannot attest with a key not pinned"
cp -a "$TUNDRO_ARCHIVE" unattested.archive && cp -a web unattested.web
dpkg-deb -R "web/releases/$release/tundro_${release}_$TUNDRO_DEB_ARCH.deb" unattested
sed -i "s/^Version: .*/Version: $release.1/" unattested/DEBIAN/control
dpkg-deb --root-owner-group -b unattested "unattested_$TUNDRO_DEB_ARCH.deb" >/dev/null
run unattested.log reprepro -b unattested.archive includedeb stable "unattested_$TUNDRO_DEB_ARCH.deb"
run unattested.log "$TUNDRO_SOURCE_DIR/scripts/publish" "$PWD/unattested.archive" unattested.web/apt
cp -a unattested.web with/states/repro.unattested
# And a host that serves the package changed, under the genuine indexes.
cp -a web with/states/repro.changed
printf '\0' >>"with/states/repro.changed/apt/pool/main/t/tundro/tundro_${release}_$TUNDRO_DEB_ARCH.deb"
# The README's "Rebuilt by others" and its cases, on the first release.
rebuilt_cases "$PWD/with/rebuilt-cases" "$PWD/web/releases/$release"
# A stranger's: the keyring with a key of theirs added, and the tarball
# changed, under the genuine signed sums.
cp -a web with/states/evil
dir=with/states/evil/releases/$release
stranger_key stranger
cat stranger.gpg >>"$dir/tundro-archive-keyring.gpg"
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  printf '\0\0\0\0' >>"$dir/tundro-$release-$(machine "$arch")-linux.tar.xz"
done
# A rollback: the next release's directory holding this one's genuine
# sums, signature and keyring, with a keyring package and a tarball of the
# stranger's, which the sums do not name.
cp -a web with/states/rollback
dir=with/states/rollback/releases/$release+r2
cp -a "web/releases/$release" "$dir"
dpkg-deb -R "$dir/tundro-archive-keyring_${release}_all.deb" evil
printf '#!/bin/sh\necho planted >/PLANTED\n' >evil/DEBIAN/postinst
chmod 0755 evil/DEBIAN/postinst
sed -i "s/^Version: .*/Version: $release+r2/" evil/DEBIAN/control
dpkg-deb --root-owner-group -b evil "$dir/tundro-archive-keyring_${release}+r2_all.deb" >/dev/null
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  cp "$dir/tundro-$release-$(machine "$arch")-linux.tar.xz" "$dir/tundro-$release+r2-$(machine "$arch")-linux.tar.xz"
done
# The pointer, signed by the maker's key, names the next release, whose
# directory holds this one's sums: they alone must refuse it.
printf '%s\n' "Version: $release+r2" "Date: $(date -u -R)" "Valid-Until: $(date -u -R -d '30 days')" >newest.txt
gpg --batch --yes --quiet -u "$TUNDRO_SIGNING_KEY" --clearsign -o with/states/rollback/apt/dists/stable/newest newest.txt
# An index changed after signing, its compressed forms made anew from it.
cp -a web with/states/tampered
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  index=with/states/tampered/apt/dists/stable/main/binary-$arch/Packages
  sed -i 's/^Description: .*/Description: not what was signed/' "$index"
  rm "$index.gz" "$index.xz"
  gzip -9nk "$index"
  xz -k "$index"
  # By the hashes the Release names, too, which apt fetches.
  for f in Packages Packages.gz Packages.xz; do
    sum=$(awk -v p="main/binary-$arch/$f" '/^SHA256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 == p { print $1 }' \
      with/states/tampered/apt/dists/stable/Release)
    [ -e "${index%/*}/by-hash/SHA256/$sum" ] || fail "the published $f is not there by its hash"
    cp "${index%/Packages}/$f" "${index%/*}/by-hash/SHA256/$sum"
  done
done
# The same archive, signed by a key the user does not trust, with its
# pointer, and a release all of whose files are a stranger's and agree with
# each other: their keyring, their tarball, its sums and their signature.
cp -a web with/states/wrongkey
other=$(throwaway_key other)
dist=with/states/wrongkey/apt/dists/stable
gpg --batch --yes --quiet -u "$other" --clearsign -o "$dist/InRelease" "$dist/Release"
gpg --batch --yes --quiet -u "$other" --armor --detach-sign -o "$dist/Release.gpg" "$dist/Release"
printf '%s\n' "Version: $release" "Date: $(date -u -R)" "Valid-Until: $(date -u -R -d '30 days')" >newest.txt
gpg --batch --yes --quiet -u "$other" --clearsign -o "$dist/newest" newest.txt
dir=with/states/wrongkey/releases/$release
gpg --batch --export "$other" >"$dir/tundro-archive-keyring.gpg"
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  printf '\0\0\0\0' >>"$dir/tundro-$release-$(machine "$arch")-linux.tar.xz"
done
(cd "$dir" && sha256sum $(awk '{ print $2 }' SHA256SUMS) >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
gpg --batch --yes --quiet -u "$other" --detach-sign -o "$dir/SHA256SUMS.sign" "$dir/SHA256SUMS"
# Signed a day longer ago than it is valid for; then re-signed, as
# doc/releasing.md says, without a new release.
cp -a "$TUNDRO_ARCHIVE" stale
cp -a web stale-web
run stale.log faketime "$(($(valid_days) + 1)) days ago" "$TUNDRO_SOURCE_DIR/scripts/resign" stale
"$TUNDRO_SOURCE_DIR/scripts/publish" stale stale-web/apt >stale.log
cp -a stale-web with/states/expired
run resign.log "$TUNDRO_SOURCE_DIR/scripts/resign" stale
"$TUNDRO_SOURCE_DIR/scripts/publish" stale stale-web/apt >>stale.log
cp -a stale-web with/states/resigned

commit_release tree "$release+r2" unstable
# Each key certified by the other, as a key transition is made.
archive_key tree "$new_key" "$TUNDRO_SIGNING_KEY"
archive_key tree "$TUNDRO_SIGNING_KEY" "$new_key"
# The rebuilders' keys certified by the new key too, which signs the releases after.
for rebuilder in "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"; do
  gpg --batch --quiet --default-key "$new_key" --quick-sign-key "$rebuilder" >/dev/null 2>&1 ||
    fail "the new key cannot certify the rebuilder's"
  gpg --batch --armor --export "$rebuilder" >"tree/packaging/rebuilders/$rebuilder.asc"
done
commit tree "the rebuilders' keys certified by the new key"
# Planted in the published tree and in a pool beside the archive.
mkdir -p elsewhere/pool/main/t/tundro
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  # As dpkg-deb takes them, whatever the umask.
  (umask 022 && mkdir -p "fake-$arch/DEBIAN")
  printf 'Package: tundro\nVersion: 9.9.9\nArchitecture: %s\nMaintainer: A <a@example.org>\nDescription: planted\n' \
    "$arch" >"fake-$arch/DEBIAN/control"
  printf '#!/bin/sh\necho planted >/PLANTED\n' >"fake-$arch/DEBIAN/postinst"
  chmod 0755 "fake-$arch/DEBIAN/postinst"
  for pool in web/apt/pool/main/t/tundro elsewhere/pool/main/t/tundro; do
    dpkg-deb --root-owner-group -b "fake-$arch" "$pool/tundro_9.9.9_$arch.deb" >/dev/null
  done
done
# The second release as doc/releasing.md has a releaser cut it, into the
# first's archive: under umask 077, with a gpg.conf that armours, and
# SOURCE_DATE_EPOCH set; the first's files stay as they were.
cp -a "$TUNDRO_ARCHIVE" published
echo armor >"$GNUPGHOME/gpg.conf"
(umask 077 && SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l tree/debian/changelog -S Timestamp) && export SOURCE_DATE_EPOCH && cut)
rm "$GNUPGHOME/gpg.conf"
(cd published && find pool -type f) | while read -r f; do
  cmp "published/$f" "$TUNDRO_ARCHIVE/$f" || fail "the first release's $f changed"
done
ls "$TUNDRO_ARCHIVE/pool/main/t/tundro" | grep '\.deb$' | grep -v dbgsym >pool
for v in "$release" "$release+r2"; do
  echo "tundro-archive-keyring_${v}_all.deb"
  for arch in $TUNDRO_RELEASE_ARCHITECTURES; do echo "tundro_${v}_$arch.deb"; done
done | LC_ALL=C sort >expected
diff expected pool || fail "the archive's pool does not hold both releases"
(cd tree/build/release && sha256sum -c --quiet SHA256SUMS) || fail "the second release's SHA256SUMS does not verify"
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  [ "$(grep -c "^Version: $release+r2\$" "$TUNDRO_ARCHIVE/dists/proposed/main/binary-$arch/Packages")" = 3 ] ||
    fail "the archive's $arch index lacks tundro $release+r2, its symbols or its keyring"
  grep -q "^Version: $release\$" "$TUNDRO_ARCHIVE/dists/proposed/main/binary-$arch/Packages" &&
    fail "the archive's $arch index still offers $release, beside $release+r2"
  grep -q "^Version: $release+r2\$" "$TUNDRO_ARCHIVE/dists/stable/main/binary-$arch/Packages" &&
    fail "the archive's stable $arch index offers $release+r2 before its rebuilders signed it"
done
# The README's chain from the old key to the new, in the new release's keyring.
readme_block tree "Following a new key" 1 | sed 's/^apt-get install -y gpg && //' >chain
(cd "web/releases/$release+r2" && old=$TUNDRO_SIGNING_KEY fpr=$new_key sh -e "$TUNDRO_WORK/chain") >chain.log 2>&1 ||
  { cat chain chain.log; fail "the README's chain to a new key fails"; }
grep -qx valid chain.log || { cat chain.log; fail "the README's chain does not lead from the old key to the new"; }
# Its note announces the new key, beside the one that signed it.
note=tree/build/release/tundro-$release+r2-notes.txt
sed -n '/^It holds too/,/^which/p' "$note" | grep -qx "  $new_key" ||
  { cat "$note"; fail "the release that brings the new key does not announce it in its note"; }
# Published, waiting for its rebuilders: stable still holds the first.
publish
state waiting
promote
for step in 1 2 3 4; do
  publish --steps "$step"
  state "r2.$step"
done
# The second release in stable, before its rebuilders' attestations are published.
cp -a with/states/r2.4 with/states/repro.r2.unattested
rm -rf with/states/repro.r2.unattested/rebuilders && cp -a "$attested" with/states/repro.r2.unattested/
# An update that spans the turn of dists: the InRelease read before it, the indexes after.
cp -a with/states/r2.3 with/states/span
for f in InRelease Release Release.gpg; do cp with/states/r2.2/apt/dists/stable/$f with/states/span/apt/dists/stable/$f; done
find "$TUNDRO_ARCHIVE/dists" web/apt/dists/ -name Packages -exec grep -l '^Version: 9\.9\.9$' {} + >planted && fail "a planted package is indexed: $(cat planted)"
TUNDRO_SIGNING_KEY=$new_key cut --binnmu 1 'Rebuild against a newer C library.'
promote
publish
state r3
# The last publish's tree, holding the InRelease of each publish before it.
for held in r1 r2.4; do
  cp -a with/states/r3 "with/states/held.$held"
  for f in InRelease Release Release.gpg; do
    cp "with/states/$held/apt/dists/stable/$f" "with/states/held.$held/apt/dists/stable/$f"
  done
done
# A link planted in the published tree, which a copy would follow, and a
# second publish beside one that runs, are refused.
ln -s /etc web/apt/pool/main/t/tundro/planted
must_refuse link.log 'is a symbolic link' "$TUNDRO_SOURCE_DIR/scripts/publish" "$TUNDRO_ARCHIVE" web/apt
rm web/apt/pool/main/t/tundro/planted
flock "$TUNDRO_WORK" "$TUNDRO_SOURCE_DIR/scripts/publish" "$TUNDRO_ARCHIVE" web/apt/ >twice.log 2>&1 &&
  fail "published beside another publish or a release"
says twice.log 'another release, publish or re-sign' || { cat twice.log; fail "no word of the other publish"; }
# A second publish named with trailing slashes finds only its own link.
run again.log "$TUNDRO_SOURCE_DIR/scripts/publish" "$TUNDRO_ARCHIVE/" web/apt/
printf '%s\n' "$TUNDRO_SIGNING_KEY" >with/key

# The README's steps, as a user copies them.
readme_block tree "From the apt repository" 1 >with/apt
readme_block tree "From the apt repository" 2 >with/manual
readme_block tree "From the apt repository" 3 >with/removal
readme_block tree "From the binary tarball" 1 >with/tools
readme_block tree "From the binary tarball" 2 >with/check
readme_block tree "From the binary tarball" 3 >with/tarball
readme_block tree "Verifying a release" 1 >with/all
readme_block tree "Rebuilt by others" 1 >with/rebuilders
readme_block tree "Installing only what the rebuilders reproduced" 1 >with/repro
for f in apt removal tools check tarball all rebuilders repro; do
  [ -s "with/$f" ] || fail "the README gives no $f steps"
done
grep -qF '/apt/dists/stable/newest"' with/check || fail "the README's steps read no pointer to the newest release"
echo "$release" >with/release
echo "apt_states: the web host's states of $release, $release+r2 and $release+r2+b1 are in $TUNDRO_WORK/with"
