#!/bin/sh
# Checks that a release is refused, saying why and leaving the last
# release's files as they were. In two parts, which run side by side:
#   tree     of a tree that releases two architectures (the one it is made
#            on, and another), without a key, below a directory of mode
#            0700 (which releases it all the same): from a dirty tree, a
#            changelog whose newest entry is no release of the source's
#            text or that dpkg warns of, a date apt would refuse, when
#            another architecture's build fails (built again once where
#            sbuild could not set up its sandbox) or, before any build, its
#            tests could not run (this machine runs none of its programs)
#            or its name is none, when a build makes not all of the
#            release's files, and when a tool fails. Without a key it
#            makes its files but no apt archive, and neither removes nor
#            replaces a signed one's; a signal ends it within seconds,
#            though its sbuild ignore it.
#   archive  of a tree that releases the one it is made on (of every
#            architecture alike), into an archive: a signing key that is no
#            fingerprint of a key gpg has, is not one of the archive's or
#            cannot sign without a passphrase, an archive key that the
#            signing key did not certify (what else gpg's answer refuses of
#            a key is key_trust's) or that the history shows removed, an
#            archive that is no archive or is or holds a symbolic link, and
#            when a tool fails or it is interrupted while signing (leaving
#            nothing in TMPDIR) or while sbuild unpacks (nothing in /tmp);
#            the archive is left as it was. A subkey named with ! signs
#            alone.
# Usage: release_refusal.sh tree|archive
. "${0%/*}/lib.sh"
part=$1
releaser
key=$TUNDRO_SIGNING_KEY archive=$TUNDRO_ARCHIVE
unset TUNDRO_SIGNING_KEY TUNDRO_ARCHIVE
# The tree's checkout below a directory of mode 0700, as one in root's home
# is, which the sandbox's root (a subordinate id) cannot pass through: what
# the builds take and give, sbuild carries from outside the sandbox.
[ "$part" != tree ] || chmod 0700 .
git clone -q snap first
set -- $TUNDRO_RELEASE_ARCHITECTURES
if [ "$part" = tree ]; then
  only_architectures first "$1" "$2"
else
  only_architectures first "$1"
fi

# released: the sums of the last release's files, if any.
released() { [ ! -d first/build/release ] || (cd first/build/release && sha256sum -- *); }
# refused WHY COMMAND...: the release of first, and for a dirty tree the
# tarball alone, must fail, saying WHY, and leave the last release's files
# as they were: a case of its own, named by WHY.
refused() {
  expect "refused: $1" refused_case "$@"
}
refused_case() {
  rf_why=$1
  shift
  released >released.sums
  must_refuse refused.log "$rf_why" "$@"
  released | cmp -s - released.sums || fail "the last release's files changed ($rf_why): $*"
}
make_release() { DEB_BUILD_OPTIONS=nocheck first/scripts/release "$@"; }

# with NAME=VALUE COMMAND...: runs COMMAND (a function too) with NAME set.
with() {
  (export "$1" && shift && "$@")
}
# faking TOOL BODY COMMAND...: runs COMMAND with a TOOL on PATH that runs
# the shell BODY, then the real TOOL.
faking() {
  mkdir -p fake
  printf '#!/bin/sh\n%s\nexec %s "$@"\n' "$2" "$(command -v "$1")" >"fake/$1"
  chmod +x "fake/$1"
  shift 2
  with PATH="$PWD/fake:$PATH" "$@"
  rm -rf fake
}

# Most refusals come once the packages are built, of a source package that
# an earlier release here built already: each build is made once.
kept_builds "$PWD/kept-builds"

if [ "$part" = tree ]; then
  echo '# changed' >>first/README.md
  refused 'differs from HEAD' make_release
  git -C first add README.md
  git -C first restore README.md
  refused 'differs from HEAD' make_release
  git -C first reset -q --hard

  commit_release first 9.9.9
  refused 'newest entry of debian/changelog is' make_release
  commit_release first 9.9.10 UNRELEASED
  refused 'is UNRELEASED' make_release
  commit_release first 9.9.11 unstable
  run released.log make_release
  says released.log 'no apt archive made' || fail "the release does not say it made no apt archive"
  [ ! -e "$archive" ] || fail "an apt archive was made without a key"
  ls first/build/release/tundro_9.9.11_$TUNDRO_DEB_ARCH.deb >/dev/null || fail "no package was released"

  # Every architecture or none: another's failing build stops the release.
  set -- $TUNDRO_RELEASE_ARCHITECTURES
  faking sbuild "case \"\$*\" in *--host=$2\ *) exit 1 ;; esac" refused "sbuild --host=$2 --profiles=cross,nocheck failed" make_release
  # One whose sandbox sbuild could not set up, once, is built again; twice, refused.
  faking sbuild "case \"\$*\" in *--host=$2\ *) [ -e '$PWD/set-up' ] || { touch '$PWD/set-up'; echo 'Fail-Stage: create-session'; exit 1; } ;; esac" \
    run set-up.log make_release
  says set-up.log "sbuild could not set up its sandbox for $2" || { cat set-up.log; fail "the release does not say it built $2 again"; }
  faking sbuild "case \"\$*\" in *--host=$2\ *) echo 'Fail-Stage: create-session'; exit 1 ;; esac" \
    refused "sbuild --host=$2 --profiles=cross,nocheck failed" make_release
  # One that failed in its build, not in making its sandbox, is not built
  # again, though it would pass then.
  faking sbuild "case \"\$*\" in *--host=$2\ *) [ -e '$PWD/built-once' ] || { touch '$PWD/built-once'; echo 'Fail-Stage: build'; exit 1; } ;; esac" \
    refused "sbuild --host=$2 --profiles=cross,nocheck failed" make_release
  refused 'usage:' make_release --binnmu 0 'A reason.'
  # With the tests, before building: another architecture whose programs this machine cannot run.
  faking arch-test "[ \"\$1\" != $2 ] || exit 1" refused "run $2 programs, which this machine does not" first/scripts/release
  [ -z "$(ls -A first/build/release-work/"$2" 2>/dev/null)" ] || fail "the release refused for $2's programs built first"
  # A contributor's row whose name would reach reprepro's configuration.
  printf '%s\n' 'arm64\nSignWith:yes  a  b  -march=x  static  qemu-arm  cpu' >>first/packaging/architectures
  commit first "an architecture of another name"
  refused 'names no Debian architecture: arm64\nSignWith:yes' make_release
  git -C first reset -q --hard HEAD~1

  with SOURCE_DATE_EPOCH=yesterday refused 'SOURCE_DATE_EPOCH is "yesterday"' make_release
  with SOURCE_DATE_EPOCH=4102444800 refused "Fri, 01 Jan 2100 00:00:00 +0000 (SOURCE_DATE_EPOCH), later than this machine's clock" make_release
  with TUNDRO_SIGNING_KEY= run empty-key.log make_release
  says empty-key.log 'no apt archive made' || fail "a release with an empty key does not say it made no apt archive"
  with TUNDRO_ARCHIVE="$archive" refused 'without TUNDRO_SIGNING_KEY' make_release
  # The package build makes the binary tarball: one that made none is
  # refused, lintian naming what its .changes names and it lacks.
  faking sbuild "case \"\$*\" in *--host=$2\ *)
    for a; do case \$a in --build-dir=*) d=\${a#--build-dir=} ;; esac; done
    '$(command -v sbuild)' \"\$@\" || exit 1
    rm -f \"\$d\"/tundro-*-linux.tar.xz; exit 0 ;; esac" refused "tundro-9.9.11-$(machine "$2")-linux.tar.xz does not exist" make_release

  # Newest entries dpkg warns of: not whole, or dated in a form it does not read.
  while IFS='|' read -r name head trailer why; do
    git clone -q first "$name"
    { printf '%s\n\n  * Change.\n\n' "$head"; [ -z "$trailer" ] || printf '%s\n\n' "$trailer"; cat first/debian/changelog; } \
      >"$name/debian/changelog"
    commit "$name" "$name"
    must_refuse refused.log "$why" env DEB_BUILD_OPTIONS=nocheck "$name/scripts/release"
    [ ! -e "$name/build/release" ] || fail "the changelog $name left release files"
  done <<'CASES'
other-package|ferrowick (9.9.11) unstable; urgency=medium| -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 +0000|not tundro
no-trailer|tundro (9.9.11) unstable; urgency=medium||dpkg-parsechangelog warns
iso-date|tundro (9.9.11) unstable; urgency=medium| -- A <a@example.org>  2027-07-01|dpkg-parsechangelog warns
zone-name|tundro (9.9.11) unstable; urgency=medium| -- A <a@example.org>  Thu, 01 Jul 2027 12:00:00 UTC|dpkg-parsechangelog warns
CASES

  # What a signed run made, an unsigned one neither removes nor replaces.
  touch first/build/release/SHA256SUMS.sign
  refused 'build/release holds the signed release of 9.9.11' make_release
  [ -e first/build/release/SHA256SUMS.sign ] || fail "an unsigned release replaced a signed one"
  rm first/build/release/SHA256SUMS.sign
  cp -a first/build/release first/build/release.new
  touch first/build/release.new/SHA256SUMS.sign
  refused 'build/release.new holds the files of a signed release' make_release
  [ -e first/build/release.new/SHA256SUMS.sign ] || fail "an unsigned release removed the files of an interrupted signed one"
  rm -rf first/build/release.new

  # A signal ends the release within seconds, though its sbuild ignores
  # it: nothing it started is left, nor its files in /tmp, nor its lock.
  mkdir -p deaf
  printf '#!/bin/sh\ntrap "" TERM INT HUP\necho $$ >>"%s/sbuild.pids"\nexec sleep 297\n' "$PWD" >deaf/sbuild
  chmod +x deaf/sbuild
  PATH=$PWD/deaf:$PATH DEB_BUILD_OPTIONS=nocheck first/scripts/release >deaf.log 2>&1 &
  pid=$!
  at_exit "kill -KILL $pid 2>/dev/null; killed '$PWD/sbuild.pids'"
  waited_for sbuild.pids "$pid" || { cat deaf.log; fail "the release never started its sbuild"; }
  ended_by TERM "$pid" "the release" 'sleep 297'
  flock -n first/build/release.lock true || fail "SIGTERM to the release left its lock held"
  cases_done
  exit 0
fi

# The key, by fingerprint alone, and the archive, by absolute path.
export TUNDRO_SIGNING_KEY="$key" TUNDRO_ARCHIVE="$archive"
with TUNDRO_SIGNING_KEY=releaser@example.org refused "give the signing key's fingerprint" make_release
with TUNDRO_ARCHIVE=archive refused "give the archive's absolute path" make_release
with TUNDRO_ARCHIVE="$PWD/first/build/archive" refused 'which a build may remove' make_release
with TUNDRO_SIGNING_KEY="$(throwaway_key outsider)" refused 'is not among the archive'"'"'s keys' make_release
# A subkey named with ! signs all alone; then the archive has a release in it.
gpg --batch --quiet --passphrase '' --quick-add-key "$key" ed25519 sign never
subkey=$(gpg --batch --with-colons --list-keys "$key" | awk -F: '$1 == "fpr" { print $10 }' | sed -n 2p)
archive_key first "$key"
with TUNDRO_SIGNING_KEY="$subkey!" run subkey.log make_release
for sig in "$archive/dists/stable/InRelease" "first/build/release/SHA256SUMS.sign first/build/release/SHA256SUMS"; do
  # shellcheck disable=SC2086
  "$TUNDRO_SOURCE_DIR/packaging/signed-by" first/build/release/tundro-archive-keyring.gpg "$subkey" "$key" $sig ||
    fail "$sig is not signed by the subkey named"
done
# archived: the sums of the archive's files.
archived() { (cd "$archive" && find . -type f ! -path ./db/\* -exec sha256sum {} + | LC_ALL=C sort); }
archived >archive.sums
# kept WHY: the archive is as it was.
kept() { archived | cmp -s - archive.sums || fail "the archive changed $*"; }
# What gpg's answer refuses of a key, each case a row of key_trust's table;
# here, that the release asks it: a contributor's key, committed as a
# rotation's first step would be, is trusted only once the signing key
# certifies it.
contributor=$(throwaway_key contributor)
archive_key first "$contributor"
refused "the archive key $contributor in debian/keys/$contributor.asc carries no valid certification by the signing key $key" make_release
says refused.log "--quick-sign-key $contributor" || { cat refused.log; fail "no word of how to certify the key"; }
git -C first rm -q "debian/keys/$contributor.asc"
commit first "without the contributor's key"
# rebuilder_refused FILE FPR WHY: the key FPR, committed as a rebuilder's
# packaging/rebuilders/FILE, whose signature a release would count, is
# refused, saying WHY; then taken out again.
rebuilder_refused() {
  gpg --batch --armor --export "$2" >"first/packaging/rebuilders/$1"
  git -C first add "packaging/rebuilders/$1"
  commit first "$2 as a rebuilder's"
  refused "$3" make_release
  git -C first rm -q "packaging/rebuilders/$1"
  commit first "without $2 as a rebuilder's"
}
rebuilder_refused contributor.asc "$contributor" \
  "$contributor in packaging/rebuilders/contributor.asc carries no valid certification by the signing key $key"
# The archive's own key, whose rebuild proves nothing.
rebuilder_refused maker.asc "$key" "the rebuilder's key $key in packaging/rebuilders/maker.asc is one of the archive's keys"
# An attestation key beside no rebuilder's key, or in another encoding
# than rebuilderd's, which repro-threshold refuses.
attester_refused() {
  cp "$2" "first/packaging/rebuilders/$1"
  git -C first add "packaging/rebuilders/$1"
  commit first "$1 as an attestation key"
  refused "$3" make_release
  git -C first reset -q --hard HEAD~1
}
attester_refused nobody.pem "first/packaging/rebuilders/$TUNDRO_REBUILDER.pem" \
  "packaging/rebuilders/nobody.pem lies beside no rebuilder's key packaging/rebuilders/nobody.asc"
openssl pkey -in "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER.key" -pubout >rfc8410.pem
attester_refused "$TUNDRO_REBUILDER.pem" rfc8410.pem "is no Ed25519 public key in rebuilderd's encoding"
# One rebuilder's key given as the other's too.
cp "first/packaging/rebuilders/$TUNDRO_REBUILDER.pem" same.pem
attester_refused "$TUNDRO_REBUILDER2.pem" same.pem "gives the attestation key $(sed -n 2p same.pem) for two rebuilders"
# A link committed in a key's place, to a file of this machine's.
rm "first/packaging/rebuilders/$TUNDRO_REBUILDER2.pem"
ln -s "$PWD/same.pem" "first/packaging/rebuilders/$TUNDRO_REBUILDER2.pem"
git -C first add "packaging/rebuilders/$TUNDRO_REBUILDER2.pem"
commit first "a link as an attestation key"
refused "packaging/rebuilders/$TUNDRO_REBUILDER2.pem is no plain file" make_release
git -C first reset -q --hard HEAD~1
# How many rebuilders must agree: said, and no more than are named.
for threshold in 3 two 0; do
  echo "$threshold" >first/packaging/rebuilders/threshold
  commit first "a threshold of $threshold"
  case $threshold in
    3) refused "packaging/rebuilders/threshold asks 3 rebuilders to agree, but 2 are named" make_release ;;
    *) refused "packaging/rebuilders/threshold holds \"$threshold\", not how many rebuilders must agree" make_release ;;
  esac
done
git -C first rm -q packaging/rebuilders/threshold
commit first "no threshold"
refused "packaging/rebuilders names 2 rebuilders, but not how many must agree" make_release
git -C first reset -q --hard HEAD~4
# A key with a passphrase, which nobody is there to give, is refused before
# any build, not by debsign after them all.
gpg --batch --quiet --pinentry-mode loopback --passphrase secret --quick-gen-key 'locked <locked@example.org>' ed25519 sign never
locked=$(gpg --batch --with-colons --list-keys locked@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
gpg --batch --quiet --pinentry-mode loopback --passphrase secret --default-key "$locked" --quick-sign-key "$key" >/dev/null 2>&1 ||
  fail "$locked cannot certify $key"
archive_key first "$key"
archive_key first "$locked"
# The rebuilders' keys too, as a new signing key certifies them.
for rebuilder in "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"; do
  gpg --batch --quiet --pinentry-mode loopback --passphrase secret --default-key "$locked" --quick-sign-key "$rebuilder" >/dev/null 2>&1 ||
    fail "$locked cannot certify the rebuilder's key"
  gpg --batch --armor --export "$rebuilder" >"first/packaging/rebuilders/$rebuilder.asc"
done
commit first "the rebuilders' keys certified by $locked"
# Given to the agent above, the passphrase is forgotten.
gpgconf --reload gpg-agent
with TUNDRO_SIGNING_KEY="$locked" refused "gpg cannot sign with $locked here" make_release </dev/null
git -C first reset -q --hard HEAD~3
# From here no rebuilder is named: each release enters stable at once,
# saying so.
git -C first rm -rq packaging/rebuilders
commit first "no rebuilder named"
# A key the archive removed, brought back, its file among the removed keys
# dropped: the release reads the removed keys of the whole history.
retired=$(throwaway_key retired)
archive_key first "$retired" "$key"
mkdir -p first/debian/removed-keys
cp "first/debian/keys/$retired.asc" first/debian/removed-keys/
git -C first add debian/removed-keys
git -C first rm -q "debian/keys/$retired.asc"
commit first "the retired key removed"
git -C first show "HEAD:debian/removed-keys/$retired.asc" >"first/debian/keys/$retired.asc"
git -C first rm -q "debian/removed-keys/$retired.asc"
git -C first add "debian/keys/$retired.asc"
commit first "the retired key back, its removal dropped"
refused "the archive key $retired in debian/keys/$retired.asc is one the archive removed" make_release
git -C first reset -q --hard HEAD~1
kept "by the refusals of keys"
# The same where the clone's history holds none of it: the archive's pool
# holds the keyring packages of a release with the retired key and of the
# next without it, as those releases leave them there; then one commit
# brings the key back and drops its removal, and is cloned alone (git
# clone --depth 1), whose history shows no removal.
# keyring_deb VERSION FPR...: the keyring package of release VERSION,
# holding the keys FPR..., in the archive's pool.
keyring_deb() {
  kd_version=$1
  shift
  rm -rf kd && mkdir -p kd/DEBIAN kd/usr/share/keyrings
  printf 'Package: tundro-archive-keyring\nVersion: %s\nArchitecture: all\nMaintainer: tundro <tundro@example.org>\nDescription: keys\n' \
    "$kd_version" >kd/DEBIAN/control
  gpg --batch --export "$@" >kd/usr/share/keyrings/tundro-archive-keyring.gpg
  dpkg-deb --root-owner-group -b kd "$archive/pool/main/t/tundro/tundro-archive-keyring_${kd_version}_all.deb" >/dev/null ||
    fail "cannot make the keyring package of $kd_version"
}
keyring_deb 9.9.2 "$key" "$retired"
keyring_deb 9.9.3 "$key"
git -C first show "HEAD:debian/removed-keys/$retired.asc" >"first/debian/keys/$retired.asc"
git -C first rm -q "debian/removed-keys/$retired.asc"
git -C first add "debian/keys/$retired.asc"
commit_release first 9.9.4 unstable
rm -rf shallow && git clone -q --depth 1 "file://$PWD/first" shallow
[ -z "$(git -C shallow log --format=%H -- debian/removed-keys)" ] || fail "the shallow clone's history shows the removal"
shallow_release() { DEB_BUILD_OPTIONS=nocheck shallow/scripts/release; }
refused "the archive key $retired in debian/keys/$retired.asc is one the archive removed" shallow_release
says refused.log "this clone's history is shallow" || { cat refused.log; fail "the release does not say the clone is shallow"; }
git -C first reset -q --hard HEAD~1
archived >archive.sums
# A link planted beside the archive, where a lock file could be opened,
# leads nowhere; where another could write the archive's directory, which
# a link could be planted in, the release, a re-sign and a publish refuse.
echo kept >victim
for planted in "$archive.lock" "$archive.new" "$archive.old"; do ln -s "$PWD/victim" "$planted"; done
run resign.log "$TUNDRO_SOURCE_DIR/scripts/resign" "$archive"
[ "$(cat victim)" = kept ] || fail "a re-sign wrote through a link planted beside the archive"
rm "$archive.lock" "$archive.new" "$archive.old"
archived >archive.sums
# Named with a trailing slash, it is the same archive, whose lock another holds.
must_refuse resign.log 'another release, publish or re-sign' flock "$TUNDRO_WORK" "$TUNDRO_SOURCE_DIR/scripts/resign" "$archive/"
[ ! -e "$archive/.lock" ] || fail "a re-sign named with a trailing slash left a lock in the archive"
chmod g+w "$TUNDRO_WORK"
refused "is writable by others" make_release
must_refuse resign.log "is writable by others" "$TUNDRO_SOURCE_DIR/scripts/resign" "$archive"
mkdir web
must_refuse publish.log "is writable by others" "$TUNDRO_SOURCE_DIR/scripts/publish" "$archive" web/apt
chmod g-w "$TUNDRO_WORK"
kept "by the refusals of an archive another could write beside"
# Where the archive is a symbolic link, or holds one, or is no archive.
mv "$archive" real
ln -s real "$archive"
refused 'symbolic link' make_release
with TUNDRO_ARCHIVE="$archive/" refused 'symbolic link' make_release
[ ! -e real.lock ] && [ ! -e real/.lock ] && [ -z "$(ls -d real/*.new real.new 2>/dev/null)" ] || fail "a release named with a trailing slash wrote beside the link's target"
rm "$archive"
mv real "$archive"
ln -s /etc/passwd "$archive/pool/main/t/tundro/planted.deb"
refused 'symbolic link' make_release
rm "$archive/pool/main/t/tundro/planted.deb"
mkdir other
echo x >other/file
with TUNDRO_ARCHIVE="$PWD/other" refused 'is no archive of tundro' make_release
# Failing in reprepro, the archive left as it was; a swap of the archive,
# interrupted between its renames, put back by the next release.
commit_release first 9.9.12 unstable
faking reprepro 'case "$*" in *" export "*) exit 1 ;; esac' refused 'reprepro could not export' make_release
kept "by a release that failed in reprepro"
mv "$archive" "$archive.old"
(umask 000 && run swapped.log make_release)
says swapped.log "put back $archive" || fail "the release does not say it put back the archive"
grep -q '^Version: 9\.9\.12$' "$archive/dists/stable/main/binary-$TUNDRO_DEB_ARCH/Packages" ||
  fail "the release after an interrupted swap, which names no rebuilder, did not enter the archive's stable"
grep -qx 'No rebuilder is named for this release: no one has rebuilt it, and' first/build/release/tundro-9.9.12-notes.txt ||
  fail "the note of a release that names no rebuilder does not say no one has rebuilt it"
grep -qx 'Threshold: 0' first/build/release/tundro-9.9.12-rebuilders.txt ||
  fail "a release that names no rebuilder asks a threshold of them"
[ ! -e "$archive.old" ] || fail "the archive's old copy was left"
archived >archive.sums
refused 'holds tundro 9.9.12 already' make_release
kept "by a second release of its version"
# A lower version, which reprepro would skip with status 0 (and, below, an
# include that does nothing, with status 0): the index is read, not the status.
commit_release first 9.9.1 unstable
refused 'offers tundro 9.9.12, which 9.9.1 would not replace' make_release
git -C first reset -q --hard HEAD~1
# Released under umask 000, the archive is writable by its owner alone.
find "$archive" -perm /022 >writable
[ ! -s writable ] || { cat writable; fail "a release under umask 000 left the archive writable by others"; }
# One that another could write (its signing hook replaced, say) is refused
# by a re-sign and a release, and the hook never runs.
cp -p "$archive/conf/sign" sign.kept
printf '#!/bin/sh\ntouch "%s/hooked"\n' "$PWD" >"$archive/conf/sign"
chmod o+w "$archive/conf"
must_refuse resign.log "conf is drwxr-xrwx" "$TUNDRO_SOURCE_DIR/scripts/resign" "$archive"
refused "could have been changed by another" make_release
[ ! -e hooked ] || fail "the signing hook another could have written ran"
chmod o-w "$archive/conf"
cp -p sign.kept "$archive/conf/sign"
run resign.log "$TUNDRO_SOURCE_DIR/scripts/resign" "$archive"
[ ! -e hooked ] || fail "the signing hook another could have written ran"
gpg --batch --export "$key" >key.gpg
"$TUNDRO_SOURCE_DIR/packaging/signed-by" "$PWD/key.gpg" "" "$key" "$archive/dists/stable/InRelease" ||
  fail "the re-signed archive is not signed by its key"
archived >archive.sums

# An include that does nothing, with status 0, of the next version.
commit_release first 9.9.13 unstable
faking reprepro 'case "$*" in *" include "*) exit 0 ;; esac' refused "index offers tundro 9.9.12" make_release
kept "by releases whose packages reprepro did not take"
# Two at once: the second is refused while the first, held at its lint,
# once built, goes on to release.
faking lintian "touch '$PWD/held'; while [ ! -e '$PWD/go' ]; do sleep 0.1; done" \
  make_release >first.log 2>&1 &
first=$!
# Should this check fail, the first release must not wait on forever.
at_exit "touch '$PWD/go'"
# It builds first, for minutes.
until [ -e held ]; do
  kill -0 $first 2>/dev/null || { cat first.log; fail "the first release ended before its lint"; }
  sleep 0.1
done
must_refuse second.log 'another release is being made' make_release
touch go
wait $first || { cat first.log; fail "the first release failed beside a second"; }
rm go held
commit_release first 9.9.14 unstable
archived >archive.sums

# Interrupted while signing, as by Ctrl-C: the release's process group alone.
# It must end as by SIGINT (130), which counts as its refusal; any other end as taken.
own_group_release() {
  og_status=0
  setsid -w env DEB_BUILD_OPTIONS=nocheck first/scripts/release || og_status=$?
  [ "$og_status" != 130 ] || return 1
  echo "the release interrupted while signing ended $og_status, not 130"
}
mkdir tmp
faking gpg 'case "$*" in *--clearsign*) kill -INT 0 ;; esac' with TMPDIR="$PWD/tmp" refused '' own_group_release
kept "by a release interrupted while signing"
[ -z "$(ls -A tmp)" ] || { ls -la tmp; fail "a release interrupted while signing left files in TMPDIR"; }
# Failing late, when it signs the sums: the last release's files and the
# archive as they were.
faking gpg 'case "$*" in *SHA256SUMS.sign*) exit 1 ;; esac' refused 'gpg could not sign SHA256SUMS' make_release
kept "by a release that could not sign its sums"
# Killed once the archive is swapped in, before its files are in place:
# the next release puts them in place, then refuses the version the
# archive holds.
killed_release() { make_release >killed.log 2>&1 && echo 0 >killed.status || echo $? >killed.status; }
faking mv 'case "$*" in *build/release.new*build/release) kill -KILL $PPID; exit 1 ;; esac' killed_release
[ "$(cat killed.status)" != 0 ] || fail "a release killed before its last move ended with 0"
grep -q '^Version: 9\.9\.14$' "$archive/dists/stable/main/binary-$TUNDRO_DEB_ARCH/Packages" ||
  fail "the killed release was not killed after the archive's swap"
must_refuse finished.log "put in place build/release of tundro 9.9.14" make_release
says finished.log "holds tundro 9.9.14 already" || { cat finished.log; fail "no word of the version the archive holds"; }
(cd first/build/release && sha256sum -c --quiet SHA256SUMS) && [ -e first/build/release/tundro-9.9.14-notes.txt ] ||
  fail "the release killed before its last move was not put in place whole"

# Interrupted as by Ctrl-C while sbuild unpacks its chroot, which sbuild
# itself would leave: nothing of it is left.
commit_release first 9.9.15 unstable
# As from a terminal: SIGINT not ignored, as a background job's would be.
setsid env --default-signal=INT DEB_BUILD_OPTIONS=nocheck first/scripts/release >unpacking.log 2>&1 &
group=$!
at_exit "kill -TERM -$group 2>/dev/null"
# Its sandbox on disk, and any in memory, where sbuild unpacks in one.
i=0
# shellcheck disable=SC2086 # the sandboxes, paths without blanks
until sandbox=$(cat first/build/release-work/sandbox 2>/dev/null) &&
  [ -n "$(find $sandbox -maxdepth 2 -name 'tmp.sbuild.*' 2>/dev/null)" ]; do
  i=$((i + 1)); [ $i -lt 1200 ] || { cat unpacking.log; fail "sbuild unpacks no chroot in the release's sandbox"; }; sleep 0.1
done
sleep 1
kill -INT -$group
wait $group && fail "a release interrupted while sbuild unpacked ended with 0"
i=0
while ps -eo pgid= | grep -qx " *$group"; do
  i=$((i + 1)); [ $i -lt 600 ] || fail "the release's sbuild outlived it a minute"; sleep 0.1
done
for dir in $sandbox; do
  [ ! -e "$dir" ] || { du -sh "$dir"; fail "a release interrupted while sbuild unpacked left $dir"; }
done
cases_done
