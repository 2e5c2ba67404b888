#!/bin/sh
# Checks the two releases of the tree under test that the checks
# "releases" and "releases.second" made, at two paths, under two umasks and
# releasers' environments (releases.second finds their files, and the
# archives' packages and indexes, byte for byte the same): that the
# release files are readable by all, that the sums and the signatures
# verify, that the archive's Release is valid as long as
# packaging/distributions says, that dpkg's
# build records name what was built, that the keyring is binary and holds
# the archive's key alone, that the source package holds exactly the
# tracked files and every tarball normalised owners and modes, and that
# each architecture's binary tarball's executable runs in an empty root
# (through qemu-user where it is another machine's, as binfmt_misc starts
# it); that the note's steps are the README's, which, served the release
# from a host of the check's own, install its tarball, and install nothing
# where the pointer names another release, is stale, changed, no pointer
# or older than the rebuild the last install recorded, where the tarball
# disagrees with its sum or the sums name none, or where all of it is a
# stranger's; and that the README's steps check every file; and that the
# Release names no Signed-By, of which apt 3.3 warns; that the release, made
# by doc/releasing.md's first steps, names no example.org; and that each
# bill of materials is valid and names what the release publishes.
. "${0%/*}/lib.sh"
from_releases
second=${TUNDRO_WORK%/*}/releases.second/second/at/another/path
a=$R/first/build/release b=$second/build/release

(cd "$a" && find . -type f | LC_ALL=C sort) >files
{ printf './%s\n' SHA256SUMS SHA256SUMS.sign
  # shellcheck disable=SC2086 # the architectures
  "$TUNDRO_SOURCE_DIR/packaging/release-files" --signed "$release" $TUNDRO_RELEASE_ARCHITECTURES | sed 's|^|./|'; } |
  LC_ALL=C sort >expected
diff expected files || fail "the release holds other files"
(cd "$a" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
cat "$a/SHA256SUMS"
awk '{ print "./" $2 }' "$a/SHA256SUMS" | LC_ALL=C sort >summed
grep -vxE '\./SHA256SUMS(\.sign)?' files >expected
diff expected summed || fail "SHA256SUMS does not name exactly the release's files"
# The archives: the same packages and indexes, each package the release's.
A=$R/first.archive B=$second.archive
(cd "$A" && find pool dists -type f | LC_ALL=C sort) >archived
{ for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
    for suite in stable proposed; do
      printf "dists/$suite/main/binary-%s/%s\\n" "$arch" Packages "$arch" Packages.gz "$arch" Packages.xz "$arch" Release
    done
    printf 'pool/main/t/tundro/%s\n' "tundro_${release}_$arch.deb" "tundro-dbgsym_${release}_$arch.deb" \
      "tundro_${release}_$arch.buildinfo"
  done
  set -- $TUNDRO_RELEASE_ARCHITECTURES
  # No pointer: stable holds nothing until both rebuilders have signed.
  printf '%s\n' dists/stable/InRelease dists/stable/Release dists/stable/Release.gpg \
    dists/proposed/InRelease dists/proposed/Release dists/proposed/Release.gpg \
    "pool/main/t/tundro/tundro-archive-keyring_${release}_all.deb" \
    "pool/main/t/tundro/tundro_${release}_all+$1.changes"
  shift
  for arch; do echo "pool/main/t/tundro/tundro_${release}_$arch.changes"; done; } | LC_ALL=C sort >expected
diff expected archived || fail "the archive holds other files"
for f in $(grep -v dbgsym archived | grep "\.deb$"); do
  cmp "$A/$f" "$a/${f##*/}" || fail "the archive's $f is not the release's"
done
# Made under umask 077, published as it is by rsync -a.
find "$b" \( -type f ! -perm 0644 \) -o \( -type d ! -perm 0755 \) >odd
[ ! -s odd ] || { cat odd; fail "release files are not 0644 and directories 0755 under umask 077"; }

keyring=$a/tundro-archive-keyring.gpg
# The signed sums, good with the keyring, by the archive's key alone; what
# a changed file or another key's signature does is signed_by's, and the
# README's steps' below.
"$TUNDRO_SOURCE_DIR/packaging/signed-by" "$keyring" "" "$TUNDRO_SIGNING_KEY" "$a/SHA256SUMS.sign" "$a/SHA256SUMS" ||
  fail "SHA256SUMS.sign is not the archive key's signature of SHA256SUMS"

# dpkg's build records: what each build made, with their sums, and the
# exact versions of the tools it was made with.
set -- $TUNDRO_RELEASE_ARCHITECTURES
for arch; do
  built=$arch
  [ "$arch" != "$1" ] || built="all $arch"
  record=$a/tundro_${release}_$arch.buildinfo
  for field in 'Source: tundro' "Version: $release" "Architecture: $built" 'Build-Origin: Debian' \
    "Build-Architecture: $(dpkg --print-architecture)"; do
    grep -qx "$field" "$record" || fail "the build record for $arch does not say $field"
  done
  grep -q "^ $(sha256sum "$a/tundro_${release}_$arch.deb" | cut -d' ' -f1) [0-9]* tundro_${release}_$arch.deb\$" "$record" ||
    fail "the build record for $arch gives no or another Sha256 of its package"
  # Built in Debian 13's sandbox, whatever this machine runs, with the C
  # library that the package says it links.
  grep -qE '^ base-files \(= 13[.+~]' "$record" || fail "the build record for $arch names no Debian 13 base-files"
  for p in debhelper cmake libc6-dev; do
    grep -qE "^ $p \\(= [^)]+\\)" "$record" || fail "the build record for $arch does not name $p as installed"
  done
  glibc=$(sed -n 's/^ libc6-dev (= \([^)]*\)).*/\1/p' "$record")
  dpkg-deb -f "$a/tundro_${release}_$arch.deb" Static-Built-Using | grep -qF "glibc (= $glibc)" ||
    fail "the $arch package's Static-Built-Using names another glibc than the $glibc its build record names"
done
# Each hardening flag that Debian 13's dpkg-buildflags gives an architecture
# built all of its released code, as the archive's debug symbols record.
options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' "$R/snap/debian/rules")
run flags.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" trixie -- sh -c "apt-get update -qq >/dev/null &&
  apt-get install -qq -y --no-install-recommends dpkg-dev >/dev/null &&
  for a in $TUNDRO_RELEASE_ARCHITECTURES; do echo \$a \$(DEB_HOST_ARCH=\$a DEB_BUILD_MAINT_OPTIONS=$options dpkg-buildflags --get CXXFLAGS); done"
for arch; do
  flags=$(sed -n "s/^$arch //p" flags.log)
  # Debian 12's dpkg gives none: these are 13's flags.
  [ "$arch" != "$1" ] || case " $flags " in *" -fstack-clash-protection "*) ;; *) fail "Debian 13 gives $arch no -fstack-clash-protection: $flags" ;; esac
  # shellcheck disable=SC2086 # the flags' words
  hardened "$A/pool/main/t/tundro/tundro-dbgsym_${release}_$arch.deb" $flags
done
[ "$(od -An -tu1 -N1 "$keyring")" -ge 128 ] || fail "the keyring is not binary OpenPGP (armoured?)"
gpg --batch --with-colons --show-keys "$keyring" >keys
[ "$(grep -c '^pub:' keys)" = 1 ] && grep -q "^fpr:.*:$TUNDRO_SIGNING_KEY:" keys ||
  { cat keys; fail "the keyring does not hold the archive's key alone"; }
grep -q '^s[es]b:' keys && fail "the keyring holds secret key material"
grep -qF "$TUNDRO_SIGNING_KEY" "$a/tundro-$release-notes.txt" || fail "the release note does not give the key's fingerprint"
! grep '^uid:' keys | grep -F example.org || fail "the keyring's key names example.org"
# Made by doc/releasing.md's first steps, no file the release publishes
# names the tree's placeholder address or host: each package's and
# tarball's files (the compressed read), the notes and records, and the
# source's README, packaging and manual page (its tests, and the documents
# that tell a maker what to replace, aside; the rebuilders' keys are theirs).
mkdir placeholder
for f in "$a"/*.deb; do dpkg-deb -R "$f" "placeholder/${f##*/}"; done
for f in "$a"/*-linux.tar.xz; do mkdir "placeholder/${f##*/}" && tar -xJf "$f" -C "placeholder/${f##*/}"; done
mkdir placeholder/source && tar -xJf "$a/tundro_$release.tar.xz" -C placeholder/source --wildcards \
  '*/README.md' '*/debian/*' '*/doc/tundro.1.in'
cp "$a"/*.txt "$a"/*.sha256 "$a"/*.cdx.json "$a"/*.buildinfo "$a/tundro_$release.dsc" placeholder/
find placeholder -type f | LC_ALL=C sort | while read -r f; do
  case $f in *.gz) zcat -- "$f" ;; *) cat -- "$f" ;; esac | LC_ALL=C grep -aq 'example\.org' && echo "${f#placeholder/}"
done >placeholders || true
[ ! -s placeholders ] || { cat placeholders; fail "the release names example.org in these files"; }
keyring_deb=$a/tundro-archive-keyring_${release}_all.deb
"$TUNDRO_SOURCE_DIR/packaging/lint" "$keyring_deb" >lintian.out 2>&1 || { cat lintian.out; fail "lintian reports the keyring package"; }
dpkg-deb --fsys-tarfile "$keyring_deb" |
  tar -xOf - ./usr/share/keyrings/tundro-archive-keyring.gpg | cmp - "$keyring" ||
  fail "the keyring package holds another keyring"
# The note's steps, as a user copies them, are the README's: those that
# check a release's pointer and sums, and those that install its tarball;
# the changelog entry at its end is indented too.
sed -n '/^tundro (/q; s/^    //p' "$a/tundro-$release-notes.txt" | served "$R/snap" >note-steps
{ readme_block "$R/snap" "From the binary tarball" 2 && readme_block "$R/snap" "From the binary tarball" 3; } >readme-steps
[ -s readme-steps ] && cmp -s note-steps readme-steps || { diff note-steps readme-steps || true; fail "the release note's steps are not the README's"; }
# The archive once both rebuilders have signed, as scripts/promote makes it.
P=$PWD/promoted
cp -a "$A" "$P" && cp -a "$a" signed && mkdir -p promoted-web/releases promoted-web/apt
rebuilt_signed signed "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"
run promote.log "$R/snap/scripts/promote" "$a" "$P" promoted-web signed/tundro-"$release"-rebuilt.*.sig
# host NAME: a web host in NAME, as the maker publishes the release and the
# archive's pointer to it.
host() {
  rm -rf "$1" && mkdir -p "$1/apt/dists/stable" "$1/releases"
  cp -a "$a" "$1/releases/$release"
  cp "$P/dists/stable/newest" "$1/apt/dists/stable/"
}
# installed NAME [RECORDED]: the README's steps, run from NAME as their web
# host into NAME.root instead of /, where the last tarball install
# recorded RECORDED, install the release's tarball and record it.
installed() {
  rm -rf "$1.tmp" "$1.root" && mkdir -p "$1.tmp" "$1.root/usr/local/bin"
  [ -z "${2:-}" ] || { mkdir -p "$1.root/usr/local/share/tundro" && echo "$2" >"$1.root/usr/local/share/tundro/release"; }
  sed "s|file:///srv/tundro|file://$PWD/$1|; s| /usr/local/| $PWD/$1.root/usr/local/|g" readme-steps >"$1.steps"
  TMPDIR=$PWD/$1.tmp sh -e "$1.steps" >"$1.log" 2>&1 &&
    [ "$("$1.root/usr/local/bin/tundro" --version)" = "tundro version $release" ] &&
    [ "$(cat "$1.root/usr/local/share/tundro/release")" = "$release" ]
}
# pointer NAME VERSION UNTIL: NAME's pointer made one to VERSION, valid
# until UNTIL, signed by the archive's key.
pointer() {
  printf '%s\n' "Version: $2" "Date: $(date -u -R)" "Valid-Until: $(date -u -R -d "$3")" >"$1/newest.txt"
  gpg --batch --yes --quiet -u "$TUNDRO_SIGNING_KEY" --clearsign -o "$1/apt/dists/stable/newest" "$1/newest.txt"
}
# refused NAME [RECORDED] WHY: the steps install nothing from NAME, each
# case named, whether or not another failed.
refused_case() {
  rf_name=$1 rf_recorded=$2
  shift 2
  installed "$rf_name" "$rf_recorded" && { cat "$rf_name.log"; fail "the README's steps install from a host whose $*"; }
  [ ! -e "$rf_name.root/usr/local/bin/tundro" ] || fail "the README's steps installed a tundro from a host whose $*"
}
refused() { expect "nothing installed from a host whose $3" refused_case "$@"; }
host genuine
installed genuine || { cat genuine.log; fail "the README's steps do not install the release's tarball"; }
host again
installed again "$release" || { cat again.log; fail "the README's steps refuse the release it installed before"; }
host fresh && pointer fresh "$release" '30 days'
installed fresh || { cat fresh.log; fail "the README's steps refuse a pointer the key signed"; }
host other && pointer other 9.9.9 '30 days' && cp -a "$a" other/releases/9.9.9
refused other '' "pointer names 9.9.9, its sums those of $release"
host stale && pointer stale "$release" '1 minute ago'
refused stale '' "pointer is past its Valid-Until"
host changed
sed -i "s/^Valid-Until: .*/Valid-Until: $(date -u -R -d '1 year')/" changed/apt/dists/stable/newest
refused changed '' "pointer was changed after signing"
host release-as-pointer && cp "$P/dists/stable/InRelease" release-as-pointer/apt/dists/stable/newest
refused release-as-pointer '' "pointer is the archive's InRelease, no pointer"
host rolled-back
refused rolled-back "$release+b1" "pointer, still valid, names $release where its rebuild $release+b1 was installed"
refused rolled-back 99.0 "pointer names $release where 99.0 was installed"
host padded
printf '\0\0\0\0' >>"padded/releases/$release/tundro-$release-$(machine "$TUNDRO_DEB_ARCH")-linux.tar.xz"
refused padded '' "tarball disagrees with its sum"
host unnamed
sed -i "/-linux\.tar\.xz\$/d" "unnamed/releases/$release/SHA256SUMS"
gpg --batch --yes --quiet -u "$TUNDRO_SIGNING_KEY" --detach-sign -o "unnamed/releases/$release/SHA256SUMS.sign" "unnamed/releases/$release/SHA256SUMS"
refused unnamed '' "sums, signed by the key, name no tarball"
# A stranger's release, all of it: their keyring, and their signatures of
# the pointer and of the sums of their tarball, which agree with each other.
host stranger
stranger=$(throwaway_key stranger)
dir=stranger/releases/$release
printf '\0\0\0\0' >>"$dir/tundro-$release-$(machine "$TUNDRO_DEB_ARCH")-linux.tar.xz"
gpg --batch --export "$stranger" >"$dir/tundro-archive-keyring.gpg"
(cd "$dir" && sha256sum $(awk '{ print $2 }' SHA256SUMS) >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
gpg --batch --yes --quiet -u "$stranger" --detach-sign -o "$dir/SHA256SUMS.sign" "$dir/SHA256SUMS"
printf '%s\n' "Version: $release" "Date: $(date -u -R)" "Valid-Until: $(date -u -R -d '30 days')" >stranger/newest.txt
gpg --batch --yes --quiet -u "$stranger" --clearsign -o stranger/apt/dists/stable/newest stranger/newest.txt
refused stranger '' "keyring, pointer, sums and tarball are a stranger's, and agree"
# The genuine pointer beside a stranger's sums, which agree with their tarball.
host sums-only
dir=sums-only/releases/$release
printf '\0\0\0\0' >>"$dir/tundro-$release-$(machine "$TUNDRO_DEB_ARCH")-linux.tar.xz"
(cd "$dir" && sha256sum $(awk '{ print $2 }' SHA256SUMS) >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
gpg --batch --yes --quiet -u "$stranger" --detach-sign -o "$dir/SHA256SUMS.sign" "$dir/SHA256SUMS"
refused sums-only '' "pointer is the maker's, but its sums and tarball a stranger's, which agree"
cases_done
# Every file of the release, as the README's last steps check them.
host all
sed "s|file:///srv/tundro|file://$PWD/all|; s| /usr/local/| $PWD/all.root/usr/local/|g" readme-steps >all.steps
readme_block "$R/snap" "Verifying a release" 1 >>all.steps
rm -rf all.tmp all.root && mkdir -p all.tmp all.root/usr/local/bin
(TMPDIR=$PWD/all.tmp sh -e all.steps) >all.log 2>&1 || { cat all.log; fail "the README's steps do not verify every file of the release"; }
for f in $(awk '{ print $2 }' "$a/SHA256SUMS"); do
  grep -qx "$f: OK" all.log || { cat all.log; fail "the README's steps do not check $f"; }
done
dists=$A/dists/stable
for d in "$A/dists/stable" "$A/dists/proposed" "$B/dists/stable" "$B/dists/proposed" "$P/dists/stable"; do
  "$TUNDRO_SOURCE_DIR/packaging/signed-by" "$keyring" "" "$TUNDRO_SIGNING_KEY" "$d/InRelease" &&
    "$TUNDRO_SOURCE_DIR/packaging/signed-by" "$keyring" "" "$TUNDRO_SIGNING_KEY" "$d/Release.gpg" \
      "$d/Release" || fail "the archive's $d is not signed by its key"
done
for field in 'Suite: stable' 'Codename: stable' 'Components: main' "Architectures: $TUNDRO_RELEASE_ARCHITECTURES"; do
  grep -qx "$field" "$dists/Release" || fail "the archive's Release does not say $field"
done
! grep -q '^Signed-By:' "$dists/Release" "$A/dists/proposed/Release" || fail "the archive's Release names a Signed-By"
days=$(valid_days)
for suite in proposed stable; do
  date=$(sed -n 's/^Date: //p' "$A/dists/$suite/Release") until=$(sed -n 's/^Valid-Until: //p' "$A/dists/$suite/Release")
  [ -n "$until" ] && [ $(($(date -d "$until" +%s) - $(date -d "$date" +%s))) = $((days * 86400)) ] ||
    fail "the archive's $suite Release, dated $date, is not valid for $days days: $until"
done
grep -qF "valid until $until" "$a/tundro-$release-notes.txt" || fail "the release note does not say until when the Release is valid"
# Once promoted, the pointer to the newest release: this one, signed with
# the Release and valid as long.
pdists=$P/dists/stable
"$TUNDRO_SOURCE_DIR/packaging/signed-by" "$keyring" "" "$TUNDRO_SIGNING_KEY" "$pdists/newest" ||
  fail "the archive's pointer to the newest release is not signed by its key"
gpgv --keyring "$keyring" --output - "$pdists/newest" 2>/dev/null >newest.txt || fail "gpgv refuses the archive's pointer"
printf '%s\n' "Version: $release" "Date: $(sed -n 's/^Date: //p' "$pdists/Release")" \
  "Valid-Until: $(sed -n 's/^Valid-Until: //p' "$pdists/Release")" | cmp -s - newest.txt ||
  { cat newest.txt; fail "the archive's pointer does not name $release, valid as its Release"; }
# Each architecture's index, proposed's and, once promoted, stable's: its
# tundro, its symbols and the keyring package, no other; stable's empty before.
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  [ ! -s "$dists/main/binary-$arch/Packages" ] || fail "stable's $arch index offers a release before its rebuilders signed it"
  for index in "$A/dists/proposed/main/binary-$arch/Packages" "$pdists/main/binary-$arch/Packages"; do
    awk '/^Package: / { p = $2 } /^Architecture: / { print p, $2 }' "$index" | sort >listed
    printf '%s\n' "tundro $arch" "tundro-dbgsym $arch" "tundro-archive-keyring all" | sort >expected
    diff expected listed || fail "the $index lists other packages than tundro, its symbols and the keyring"
  done
done

name=tundro-$release
tarball=$a/tundro_$release.tar.xz
# dpkg-source leaves out the files of version control.
git -C "$R/first" ls-files | grep -vx '.gitignore' | sed "s|^|$name/|" | LC_ALL=C sort >tracked
tar -tJf "$tarball" | grep -v '/$' | LC_ALL=C sort >listed
diff tracked listed || fail "the source package does not hold exactly the tracked files"
dpkg-source -x "$a/tundro_$release.dsc" unpacked >dsc.log 2>&1 || { cat dsc.log; fail "the .dsc does not unpack"; }
for t in "$tarball" "$a"/tundro-"$release"-*-linux.tar.xz; do
  tar --numeric-owner -tvJf "$t" | awk '$2 != "0/0" || ($1 !~ /^-rw-r--r--|^-rwxr-xr-x|^drwxr-xr-x/)' >odd
  [ ! -s odd ] || { cat odd; fail "$t has owners or modes other than root and 0644/0755"; }
done

# in_empty_root EXE ARG...: runs EXE in a root that holds nothing else.
in_empty_root() {
  rm -rf empty
  mkdir empty
  cp "$1" empty/exe
  shift
  if [ "$(id -u)" = 0 ]; then chroot empty /exe "$@"; else unshare -r chroot empty /exe "$@"; fi
}
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  binary=tundro-$release-$(machine "$arch")-linux
  tar -xJf "$a/$binary.tar.xz"
  (cd "$binary" && find . -type f | LC_ALL=C sort) >files
  printf './%s\n' LICENSE README bin/tundro share/doc/tundro/changelog.gz share/doc/tundro/copyright \
    share/man/man1/tundro.1.gz >expected
  diff expected files || fail "the binary tarball for $arch holds other files"
  readelf -S -W "$binary/bin/tundro" | grep -q ' \.symtab ' && fail "the binary tarball's tundro for $arch is not stripped"
  case $arch in
    amd64) elf=X86-64 ;; arm64) elf=AArch64 ;; armhf) elf=ARM ;; i386) elf='Intel 80386' ;; riscv64) elf=RISC-V ;;
    *) elf="no machine known for $arch" ;;
  esac
  readelf -h "$binary/bin/tundro" | grep -q "Machine: .*$elf\$" ||
    fail "the binary tarball's tundro for $arch is not built for $elf"
  # Its README's steps as written, into a /usr/local of a namespace's own
  # that holds what a fresh Debian's does.
  if [ "$(id -u)" = 0 ]; then
    sed -n 's/^    //p' "$binary/README" >steps
    [ -s steps ] || fail "the binary tarball's README gives no steps"
    (cd "$binary" && unshare --mount sh -c 'mount -t tmpfs tmpfs /usr/local &&
      mkdir -p /usr/local/bin /usr/local/share/man && sh -e "$1" &&
      /usr/local/bin/tundro --version && man -l --warnings /usr/local/share/man/man1/tundro.1.gz >/dev/null' sh ../steps) \
      >steps.log 2>&1 || { cat steps steps.log; fail "the binary tarball's README steps fail for $arch"; }
  fi
  # The package's, unpacked, is the same program.
  rm -rf unpacked.d
  dpkg-deb -x "$a/tundro_${release}_$arch.deb" unpacked.d
  cmp unpacked.d/usr/bin/tundro "$binary/bin/tundro" || fail "the $arch package's tundro is not its binary tarball's"
  printf 'tundro version %s\n' "$release" >expected
  in_empty_root "$binary/bin/tundro" --version >actual || fail "tundro --version for $arch fails in an empty root"
  same_bytes expected actual "tundro --version for $arch prints another line in an empty root"
  printf 'Tundro \342\200\223 Ferrowick\n' >expected
  in_empty_root "$binary/bin/tundro" >actual || fail "tundro for $arch fails in an empty root"
  same_bytes expected actual "tundro for $arch prints another banner in an empty root"
done
in_empty_root /bin/true 2>/dev/null && fail "a dynamically linked program runs in the empty root"

# Each bill of materials: valid to the CycloneDX schema, as its own
# validator and a real one read it (which refuses one changed); the
# package's Static-Built-Using, component by component; the hash of the
# tarball's program; dated as the release; made by the release's
# packaging/sbom, by its sum; its package and tarball with their sums and
# where the web host serves them, once published as scripts/publish does,
# and a purl that packageurl-js reads as the tarball's download and sum.
cyclonedx_schema schema
packageurl_js purl
mkdir published && run publish-release.log "$R/snap/scripts/publish" --release "$a" "$PWD/published/releases"
homepage=$(sed -n 's/^Homepage: //p' "$R/snap/debian/control")
# Debian's python3, whose jsonschema the release set installs: a PATH may name another.
/usr/bin/python3 "$TUNDRO_SOURCE_DIR/tests/cdx_valid.py" schema "$a"/*.cdx.json || fail "a bill of materials is not valid CycloneDX"
sed 's/"type" : "library"/"type" : "libary"/' "$a/tundro_${release}_$TUNDRO_DEB_ARCH.cdx.json" >misspelt.cdx.json
/usr/bin/python3 "$TUNDRO_SOURCE_DIR/tests/cdx_valid.py" schema misspelt.cdx.json >/dev/null && fail "the validator takes a component of no type"
epoch=$(sed -n 's/^ SOURCE_DATE_EPOCH="\([0-9]*\)"$/\1/p' "$a/tundro_${release}_$TUNDRO_DEB_ARCH.buildinfo")
for arch in $TUNDRO_RELEASE_ARCHITECTURES; do
  bom=$a/tundro_${release}_$arch.cdx.json
  binary=tundro-$release-$(machine "$arch")-linux
  /usr/bin/python3 - "$bom" "$binary/bin/tundro" "$(dpkg-deb -f "$a/tundro_${release}_$arch.deb" Static-Built-Using)" \
    "$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)" "$release" "$R/snap/packaging/sbom" "${homepage%/}" "$PWD/published" \
    "tundro_${release}_$arch.deb" "$binary.tar.xz" <<'EOF_PY' || fail "the bill of materials of $arch is not its package's"
import hashlib, json, re, sys, urllib.parse
bom, exe, using, when, release, tool, homepage, published = sys.argv[1:9]
files = sys.argv[9:]
def sum_of(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()
doc = json.load(open(bom))
sha = hashlib.sha256(open(exe, "rb").read()).hexdigest()
main = doc["metadata"]["component"]
assert main["name"] == "tundro" and main["version"] == release, main
assert main["hashes"] == [{"alg": "SHA-256", "content": sha}], (main["hashes"], sha)
assert doc["metadata"]["timestamp"] == when, (doc["metadata"]["timestamp"], when)
wanted = sorted(re.findall(r"([^ ,]+) \(= ([^)]+)\)", using))
got = sorted((c["name"], c["version"]) for c in doc["components"])
assert got == wanted, (got, wanted)
for c in doc["components"]:
    assert c["purl"] == "pkg:deb/debian/%s@%s?arch=source&distro=debian-13" % (
        c["name"], urllib.parse.quote(c["version"], safe="~")), c["purl"]
    # The licence each embedded source's copyright file states, and its supplier.
    licence = {"glibc": "LGPL-2.1-or-later"}.get(c["name"], "GPL-3.0-or-later WITH GCC-exception-3.1")
    assert c["licenses"] == [{"expression": licence}], (c["name"], c["licenses"])
    assert c["supplier"]["name"] == "Debian", c
assert re.fullmatch(r"urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", doc["serialNumber"]), doc["serialNumber"]
refs = [r for r in main["externalReferences"] if r["type"] != "distribution"]
assert sorted(r["type"] for r in refs) == ["vcs", "website"], refs
# Each published file, by its sum and where the web host has it.
downloads = [(r["url"], r["hashes"]) for r in main["externalReferences"] if r["type"] == "distribution"]
wanted = [("%s/releases/%s/%s" % (homepage, release, f), [{"alg": "SHA-256", "content": sum_of("%s/releases/%s/%s" % (published, release, f))}])
          for f in files]
assert downloads == wanted, (downloads, wanted)
assert main["supplier"]["name"] and main["supplier"]["contact"][0]["email"] and main["licenses"] == [{"license": {"id": "MIT"}}], main
made_by = doc["metadata"]["tools"]["components"]
assert [(t["name"], t["version"], t["hashes"]) for t in made_by] == [("packaging/sbom", release, [{"alg": "SHA-256", "content": sum_of(tool)}])], made_by
EOF_PY
  # The purl as a scanner's parser reads it: the tarball, where it is
  # published and by its sum.
  node -e 'const { PackageURL } = require(process.argv[1]);
    const p = PackageURL.fromString(require(process.argv[2]).metadata.component.purl);
    console.log([p.type, p.name, p.version, p.qualifiers.arch, p.qualifiers.download_url, p.qualifiers.checksum].join(" "))' \
    "$PWD/purl/package" "$bom" >purl.read || fail "packageurl-js cannot read the purl of $arch"
  read -r p_type p_name p_version p_arch p_url p_sum <purl.read
  [ "$p_type $p_name $p_version $p_arch" = "generic tundro $release $arch" ] || fail "the purl of $arch names $(cat purl.read)"
  p_file=published/${p_url#"${homepage%/}/"}
  [ "$p_url" != "${p_file#published/}" ] && [ -f "$p_file" ] &&
    [ "$p_sum" = "sha256:$(sha256sum "$p_file" | cut -d' ' -f1)" ] && cmp -s "$p_file" "$a/$binary.tar.xz" ||
    fail "the purl of $arch does not lead to its published tarball by its sum: $p_url $p_sum"
done
exit 0
