#!/bin/sh
# Has scripts/rebuild reproduce the release of the tree under test, as the
# check "releases" made it with a throwaway key, in sbuild's sandbox from
# its files alone. In two parts, which run side by side:
#   reproduced  killed by SIGKILL while it builds, its build ends and
#               nothing of it is left, and, run from a checkout
#               whose architecture table and tarball tooling have changed
#               since, reproduces the release byte for byte, every
#               architecture's files, and signs its rebuilt sums, which
#               sqv takes, as the README's block counts it: one of two
#   refused     before building anything, it must refuse: no keyring,
#               another key's, the key revoked or expired, a line of
#               SHA256SUMS that names no file a release holds (hostile names
#               among them, signed by the maker), a symbolic link, and files
#               that disagree with the signed sums; --due too, given its
#               keyring before or after it. Ended by SIGTERM while it makes
#               its chroot, or SIGINT or SIGHUP while it builds, it leaves
#               nothing; two at once each keep to their own work.
#               It refuses to sign with an archive key. It reports a
#               release whose package was changed after the fact and whose
#               record names another compiler version, and signs nothing
#               for it; unverified, by name, saying so first,
#               it says when a rebuild is due for the C library the package
#               names; a source whose build writes
#               /proc/1/root or /proc/self/root leaves nothing on this system.
# Usage: rebuild.sh reproduced|refused
. "${0%/*}/lib.sh"
part=$1
from_releases
rebuild=$TUNDRO_SOURCE_DIR/scripts/rebuild
cp -a "$R/first/build/release" published
deb=tundro_${release}_$TUNDRO_DEB_ARCH.deb
binary=tundro-$release-$(machine "$TUNDRO_DEB_ARCH")-linux.tar.xz
keyring=$PWD/published/tundro-archive-keyring.gpg

# refused WHY ARG...: scripts/rebuild ARG... fails, saying WHY.
refused() {
  rf_why=$1
  shift
  must_refuse refused.log "$rf_why" "$rebuild" "$@"
}
# copy NAME: a copy of the release to tamper with.
copy() { rm -rf "$1" && cp -a published "$1"; }
# signed DIR: SHA256SUMS.sign made anew by the maker's key.
signed() { gpg --batch --yes --quiet -u "$TUNDRO_SIGNING_KEY" --detach-sign -o "$1/SHA256SUMS.sign" "$1/SHA256SUMS"; }
# repack DEB FIELD VALUE: DEB with its control FIELD set to VALUE and its copyright file changed.
repack() {
  rm -rf repack
  dpkg-deb -R "$1" repack
  sed -i "s|^$2: .*|$2: $3|" repack/DEBIAN/control
  echo >>repack/usr/share/doc/tundro/copyright
  (cd repack && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -b repack "$1" >/dev/null
}
# sums DIR: SHA256SUMS made anew, as one who could change the files would.
sums() {
  (cd "$1" && sha256sum $(awk '{ print $2 }' SHA256SUMS) >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
}
# sandbox LOG: where on disk the rebuild that wrote LOG had sbuild unpack its chroots;
# in_memory LOG: where in memory, if anywhere.
sandbox() {
  sed -n 's/^rebuild: making a .* chroot, .*; sbuild unpacks it in \(.* else in \)\{0,1\}\(\/tmp\/[^ ]*\)$/\2/p' "$1" | grep . ||
    { cat "$1"; fail "the rebuild does not say where sbuild unpacks"; }
}
in_memory() {
  sed -n 's/^rebuild: making a .* chroot, .*; sbuild unpacks it in \(\/dev\/shm\/[^ ]*\) where memory has room, else in .*$/\1/p' "$1"
}
# leftovers SANDBOX: the processes that name the directory of the rebuild
# whose sandbox is SANDBOX, or a cache of the check's own that it makes a
# chroot into.
leftovers() {
  # One that ends as it is read is none.
  for f in /proc/[0-9]*/cmdline; do { tr '\0' ' ' <"$f"; } 2>/dev/null || true; echo; done >processes
  # A process may name itself in bytes no locale reads: text all the same.
  LC_ALL=C grep -aF -e "$PWD/cache." -e "${1%/*}/" processes || true
}
# gone LOG WHAT: within a minute, nothing of the rebuild that wrote LOG
# is left, neither process nor file of its directories, on disk and in memory.
gone() {
  gn_disk=$(sandbox "$1") gn_memory=$(in_memory "$1")
  gn_i=0
  while [ -n "$(leftovers "$gn_disk")" ] || [ -e "${gn_disk%/*}" ] || { [ -n "$gn_memory" ] && [ -e "${gn_memory%/*}" ]; }; do
    gn_i=$((gn_i + 1))
    [ $gn_i -lt 600 ] || { leftovers "$gn_disk"; ls -A "${gn_disk%/*}" ${gn_memory:+"${gn_memory%/*}"} 2>/dev/null; fail "the rebuild $2 left its work or processes"; }
    sleep 0.1
  done
}

if [ "$part" = reproduced ]; then
  # Killed by SIGKILL while it builds: its build ends, and nothing of it is left.
  "$rebuild" --keyring "$keyring" published >KILL.log 2>&1 &
  pid=$!
  i=0
  until grep -q "^rebuild: building " KILL.log; do
    i=$((i + 1)); [ $i -lt 3000 ] || { cat KILL.log; fail "the rebuild never started building"; }; sleep 0.1
  done
  sleep 3
  [ -n "$(leftovers "$(sandbox KILL.log)")" ] || fail "the rebuild runs nothing to be killed: the check proves nothing"
  kill -KILL $pid
  wait $pid || true
  gone KILL.log "killed by SIGKILL"

  # From a checkout that has moved on since the release: its architecture
  # table cut to one, its tarball's README and bill of materials made
  # otherwise. The release is rebuilt with its own.
  mkdir moved
  cp -a "$TUNDRO_SOURCE_DIR/scripts" "$TUNDRO_SOURCE_DIR/packaging" "$TUNDRO_SOURCE_DIR/LICENSE" moved/
  awk '/^#/ || !seen { print } !/^#/ { seen = 1 }' "$TUNDRO_SOURCE_DIR/packaging/architectures" >moved/packaging/architectures
  echo 'Built for @MACHINES@ alone.' >>moved/packaging/binary-README
  sed -i 's/specVersion => .1\.5./specVersion => "1.6"/' moved/packaging/sbom
  [ "$(moved/packaging/architecture --list)" = "$TUNDRO_DEB_ARCH" ] || fail "the moved checkout's table is not cut to $TUNDRO_DEB_ARCH"
  # Where the signature goes, and beside it, planted symbolic links to a
  # file and a directory of another's.
  link=tundro-$release-rebuilt.$TUNDRO_REBUILDER.sig
  echo theirs >planted
  mkdir elsewhere
  attested=${link%.sig}.link
  ln -s "$PWD/planted" "published/$link"
  ln -s "$PWD/elsewhere" "published/$link.new"
  ln -s "$PWD/planted" "published/$attested"
  run rebuild.log moved/scripts/rebuild --keyring "$keyring" --sign "$TUNDRO_REBUILDER" \
    --attest "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER.key" published
  [ "$(cat planted)" = theirs ] && [ -z "$(ls -A elsewhere)" ] || fail "the rebuild wrote its signature through a planted symbolic link"
  [ -f "published/$link" ] && [ ! -L "published/$link" ] && [ -f "published/$attested" ] && [ ! -L "published/$attested" ] ||
    fail "the rebuild's signature or attestation is no plain file"
  # Its attestation, of every package, by the key the release names for it.
  sed -n "s/^Attestation-Key: $TUNDRO_REBUILDER //p" "published/tundro-$release-rebuilders.txt" >key.b64
  [ -s key.b64 ] || fail "the release names no attestation key of $TUNDRO_REBUILDER"
  printf '%s\n' '-----BEGIN PUBLIC KEY-----' "$(cat key.b64)" '-----END PUBLIC KEY-----' >named.pem
  run verify.log "$TUNDRO_SOURCE_DIR/packaging/attestation" verify named.pem "published/$attested" published/*.deb
  grep -qx "rebuild: $PWD/published/$attested: this rebuild's attestation of every package" rebuild.log ||
    { cat rebuild.log; fail "the rebuild does not say it wrote its attestation"; }
  [ -z "$(ls -A published | grep '^\.rebuild\.')" ] || fail "the rebuild left its signature's temporary file"
  gone rebuild.log "that reproduced the release"
  # shellcheck disable=SC2086 # the architectures
  for f in $("$TUNDRO_SOURCE_DIR/packaging/release-files" --rebuilt "$release" $TUNDRO_RELEASE_ARCHITECTURES) "tundro-$release-rebuilt.sha256"; do
    grep -qx "rebuild: $f: identical" rebuild.log || { cat rebuild.log; fail "the rebuild does not say $f is identical"; }
  done
  tail -n 1 rebuild.log | grep -qx "rebuild: tundro $release, as SHA256SUMS in $PWD/published lists it, is reproduced byte for byte" ||
    { cat rebuild.log; fail "the rebuild's verdict does not name the release it covers"; }
  # Its signed verdict, which sqv takes and the README's block counts, as
  # one of the two its release asks.
  grep -qx "rebuild: $PWD/published/$link: this rebuild's verdict, signed by $TUNDRO_REBUILDER" rebuild.log ||
    { cat rebuild.log; fail "the rebuild does not say it signed its verdict"; }
  sqv --keyring published/tundro-rebuilders.gpg "published/$link" "published/tundro-$release-rebuilt.sha256" >sqv.log 2>&1 ||
    { cat sqv.log; fail "sqv refuses the rebuild's signature"; }
  readme_block "$R/snap" "Rebuilt by others" 1 >block
  echo "$release" >published/verified
  (cd published && v=$release b=file:///nowhere && . ../block) >block.log 2>&1 && { cat block.log; fail "the README's block passes one rebuilder of two"; }
  grep -qx "1 of 2 rebuilders have signed $release; 2 must" block.log || { cat block.log; fail "the README's block does not count the rebuild's signature"; }
  exit 0
fi

refused "give the archive's keyring" published
refused "give the archive's keyring" --due published
refused "signs no verdict" --no-verify --sign "$TUNDRO_REBUILDER" published
refused "give --sign KEY too" --keyring "$keyring" --attest "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER.key" published
refused "no Ed25519 key of the rebuilder's" --keyring "$keyring" --sign "$TUNDRO_REBUILDER" --attest "$keyring" published
refused "is one of the archive's keys" --keyring "$keyring" --sign "$TUNDRO_SIGNING_KEY" published
refused "gpg holds no one secret key of that name" --keyring "$keyring" --sign stranger@example.org published
throwaway_key other >/dev/null
gpg --batch --export other@example.org >other.gpg
refused 'no one good signature by a valid key' --keyring other.gpg published
# The maker's key, revoked, as a keyring that has heard of it holds it.
revoked_keyring "$TUNDRO_SIGNING_KEY" revoked.gpg
refused 'REVKEYSIG' --keyring "$PWD/revoked.gpg" published
# A key that has expired since it signed. With the revoked one, these are
# signed_by's rows too; here they catch a rebuild that took gpgv's status.
copy old-key
expired_key old-key/SHA256SUMS old-key/SHA256SUMS.sign
refused 'EXPKEYSIG' --keyring "$PWD/expired.gpg" old-key

# Names no release gives, signed by the maker all the same: data, refused
# before anything reads or runs them.
sum=$(sha256sum "published/$deb" | cut -d' ' -f1)
while IFS= read -r name; do
  copy hostile
  printf '%s  %s\n' "$sum" "$name" >>hostile/SHA256SUMS
  signed hostile
  (cd hostile && refused 'is no sum of a file a release holds' --keyring "$keyring" .)
done <<'NAMES'
tundro-0||cd;cd${IFS}..;echo${IFS}PWNED>PWNED;.tar.xz
tundro_1.0_amd64.deb;touch PWNED
tundro_1.0_$(touch${IFS}PWNED).deb
../../../tmp/tundro_1.0_amd64.deb
-rf.deb
tundro_1.0_amd64.deb 
tundro_1/../x_amd64.deb
NAMES
copy hostile
printf '\\%s  %s\n' "$sum" 'tundro_1.0\n_amd64.deb' >>hostile/SHA256SUMS
signed hostile
refused 'is no sum of a file a release holds' --keyring "$keyring" hostile
find . /tmp -maxdepth 3 -name 'PWNED*' | grep . && fail "a hostile name ran"
# A symbolic link, even to the very bytes signed.
copy linked
mv "linked/$deb" linked.deb
ln -s "$PWD/linked.deb" "linked/$deb"
refused 'is missing or no plain file' --keyring "$keyring" linked
# A stranger's files beside the genuine ones, named as a release's own, which the sums do not name.
copy beside
cp "published/$deb" "beside/tundro_9.9_$TUNDRO_DEB_ARCH.deb"
cp "published/tundro-archive-keyring_${release}_all.deb" beside/tundro-archive-keyring_9.9_all.deb
refused "bears the name of a release's file, but SHA256SUMS does not name it" --keyring "$keyring" beside
# Files that disagree with the signed sums: the source tarball padded as xz
# allows, still unpacking; the package and binary tarball swapped together.
copy padded
printf '\0\0\0\0' >>"padded/tundro_$release.tar.xz"
xz -t "padded/tundro_$release.tar.xz" || fail "the padded tarball does not unpack"
refused 'do not match SHA256SUMS' --keyring "$keyring" padded
copy swapped
repack "swapped/$deb" Maintainer 'Someone Else <else@example.org>'
printf '\0\0\0\0' >>"swapped/$binary"
refused 'do not match SHA256SUMS' --keyring "$keyring" swapped
copy unfixed
repack "unfixed/$deb" Static-Built-Using 'gcc-12 (= 99), glibc (= 99)'
refused 'do not match SHA256SUMS' --keyring "$keyring" --due unfixed
refused 'do not match SHA256SUMS' --due --keyring "$keyring" unfixed

# Ended by SIGTERM, SIGINT or SIGHUP while it makes its chroot or builds:
# nothing of it is left, neither files nor processes.
for case in TERM:making INT:building HUP:building; do
  signal=${case%:*} stage=${case#*:}
  # As from a terminal: SIGINT not ignored, as a background job's would be.
  # Making its chroot into a cache of its own: the fixture's would be taken at once.
  cache=${TUNDRO_CACHE:-}
  [ "$stage" = building ] || cache=$PWD/cache.$signal
  TUNDRO_CACHE=$cache env --default-signal=INT "$rebuild" --keyring "$keyring" published >"$signal.log" 2>&1 &
  pid=$!
  i=0
  until grep -q "^rebuild: $stage " "$signal.log"; do
    i=$((i + 1)); [ $i -lt 3000 ] || { cat "$signal.log"; fail "the rebuild never started $stage"; }; sleep 0.1
  done
  ended_sandbox=$(sandbox "$signal.log") ended_memory=$(in_memory "$signal.log")
  # Building: sbuild unpacking its chroot there, on disk or in memory.
  i=0
  while [ "$stage" = building ] && [ -z "$(ls -A "$ended_sandbox" ${ended_memory:+"$ended_memory"} 2>/dev/null | grep -v ':$')" ]; do
    i=$((i + 1)); [ $i -lt 600 ] || { cat "$signal.log"; fail "sbuild unpacks no chroot in the rebuild's sandbox, $ended_sandbox${ended_memory:+ or $ended_memory}"; }; sleep 0.1
  done
  sleep 3
  kill -"$signal" $pid
  wait $pid && fail "the rebuild ended with 0 after SIG$signal"
  gone "$signal.log" "ended by SIG$signal while $stage"
  [ "$stage" = building ] || [ -z "$(ls -A "$cache" | grep -v 'buildd\.lock$')" ] ||
    { ls -la "$cache"; fail "the rebuild ended by SIG$signal while $stage left part of a chroot"; }
done
copy changed
# This machine's architecture alone, whose files the report is read for.
set -- $TUNDRO_RELEASE_ARCHITECTURES
shift
for arch; do
  for f in "tundro_${release}_$arch.deb" "tundro_${release}_$arch.buildinfo" "tundro_${release}_$arch.cdx.json" "tundro-$release-$(machine "$arch")-linux.tar.xz"; do
    rm "changed/$f"
    grep -vF "  $f" changed/SHA256SUMS >changed/SHA256SUMS.new
    mv changed/SHA256SUMS.new changed/SHA256SUMS
  done
done
repack "changed/$deb" Maintainer 'Someone Else <else@example.org>'
# The compiler the record names, Debian 13's, which the release was built with.
compiler=$(sed -n 's/^ \(g++-[0-9][0-9]*\) (= .*/\1/p' "changed/tundro_${release}_$TUNDRO_DEB_ARCH.buildinfo" | head -n 1)
[ -n "$compiler" ] || fail "the build record names no g++"
sed -i "s/^ $compiler (= [^)]*)/ $compiler (= 1:0-other)/" "changed/tundro_${release}_$TUNDRO_DEB_ARCH.buildinfo"
sums changed
# Signed by the maker, as a release whose build went wrong would be: the
# rebuild, asked to sign, signs nothing.
signed changed
status=0
"$rebuild" --keyring "$keyring" --sign "$TUNDRO_REBUILDER" --attest "$TUNDRO_ATTEST_KEYS/$TUNDRO_REBUILDER.key" changed \
  >changed.log 2>&1 || status=$?
[ $status = 1 ] || { cat changed.log; fail "the rebuild of a changed release ended with $status, not 1"; }
grep -qx "rebuild: $deb: differs from the rebuild" changed.log || { cat changed.log; fail "no word that $deb differs"; }
grep -q "^rebuild: the toolchain's $compiler: the build records name 1:0-other; .* was used\$" changed.log ||
  { cat changed.log; fail "no word of the compiler version the record names"; }
ls changed/*.sig changed/*.link 2>/dev/null && fail "the rebuild signed a verdict or attestation for a release it did not reproduce"

# A source package, signed by its maker, whose build writes this system
# through /proc/1/root and /proc/self/root: sbuild's sandbox keeps both out.
escaped=/tmp/tundro-escaped-$$
at_exit "rm -f '$escaped'.*"
copy escape
dpkg-source -x "escape/tundro_$release.dsc" escape-source >/dev/null 2>&1
# It fails then, as the build of a stranger might.
printf '\nexecute_before_dh_auto_build:\n\t-echo x >/proc/1/root%s.1\n\t-echo x >/proc/self/root%s.2\n\tfalse\n' \
  "$escaped" "$escaped" >>escape-source/debian/rules
rm "escape/tundro_$release.dsc" "escape/tundro_$release.tar.xz"
(cd escape && dpkg-source -b ../escape-source) >escape-source.log 2>&1 || { cat escape-source.log; fail "dpkg-source -b failed"; }
sums escape
signed escape
"$rebuild" --keyring "$keyring" --sign "$TUNDRO_REBUILDER" escape >escape.log 2>&1 || true
grep -q "^rebuild: building tundro_$release.dsc (amd64)" escape.log || { cat escape.log; fail "the hostile source was not built"; }
ls "$escaped".* 2>/dev/null && fail "a build in the rebuild's sandbox wrote this system's $escaped"
# Its build failed: no verdict is signed.
ls escape/*.sig 2>/dev/null && fail "the rebuild signed a verdict for a release it did not reproduce"

# A package that names a C library older, then newer, than any served.
for case in old:0.0-1:1 new:99:0:0; do
  name=${case%%:*} status_wanted=${case##*:} version=${case#*:}
  version=${version%:*}
  copy "$name"
  repack "$name/$deb" Static-Built-Using "glibc (= $version)"
  sums "$name"
  status=0
  "$rebuild" --due --no-verify "$name" >"$name.log" 2>&1 || status=$?
  [ $status = "$status_wanted" ] || { cat "$name.log"; fail "rebuild --due ended with $status for glibc $version"; }
  head -n 1 "$name.log" | grep -q '^rebuild: UNVERIFIED' || { cat "$name.log"; fail "an unverified rebuild does not say so first"; }
done
grep -q "^rebuild: due: .* serves glibc .*, newer than the 0.0-1" old.log || { cat old.log; fail "no word that a rebuild is due"; }
grep -qx "rebuild: no rebuild due" new.log && grep -q 'glibc 99:0 in .* is no older than the' new.log || { cat new.log; fail "no word that no rebuild is due"; }
run due.log "$rebuild" --keyring "$keyring" --due published

# Two runs at once: the second, which a failing mktemp ends before its
# work, leaves the first's alone.
mkdir -p slow stop
printf '#!/bin/sh\necho $$ >>"%s/sbuild.pids"\nexec sleep 296\n' "$PWD" >slow/sbuild
printf '#!/bin/sh\nexit 1\n' >stop/mktemp
chmod +x slow/sbuild stop/mktemp
PATH=$PWD/slow:$PATH "$rebuild" --keyring "$keyring" published >first.log 2>&1 &
first=$!
at_exit "kill -TERM $first 2>/dev/null; killed '$PWD/sbuild.pids'"
waited_for sbuild.pids "$first" || { cat first.log; fail "the first rebuild never built"; }
first_sandbox=$(sandbox first.log)
PATH=$PWD/stop:$PATH "$rebuild" --keyring "$keyring" published >second.log 2>&1 &&
  fail "the second rebuild went on with a mktemp that fails"
[ -d "$first_sandbox" ] && [ -n "$(leftovers "$first_sandbox")" ] || fail "the second rebuild ended the first's work"
kill -TERM "$first"
wait "$first" || true
gone first.log "ended by SIGTERM beside another"
