#!/bin/sh
# Who decides that a committed archive key is trusted: gpg, in a home that
# trusts the signing key alone (packaging/signing-key), and the README's
# chain from an old key to a new one. Each refuses a certification revoked
# (gpg lists the revocation before it) or expired, a key never certified
# or certified only in the maker's keyring, a key revoked in the maker's
# keyring but committed without it, and a key the archive removed,
# committed again from history, and a key file that is a link; of a
# rebuilder's, the archive's own key and a file that holds more than one
# armoured key alone (a form feed before a second); each takes
# a rotation's keys, those doc/releasing.md's first rotation steps make.
. "${0%/*}/lib.sh"
fresh_work
new_gnupg
# Keys made a year ago, to certify as of ten days ago.
key_born=$(date -u -d '1 year ago' +%Y%m%dT%H%M%S)
signing_key=$TUNDRO_SOURCE_DIR/packaging/signing-key
old=$(throwaway_key old)
new=$(throwaway_key new)
contributor=$(throwaway_key contributor)
stale=$(throwaway_key stale)
# export FPR FILE: the key FPR as the maker would commit it.
export_key() { gpg --batch --armor --export "$1" >"$2"; }
certify() { gpg --batch --quiet --default-key "$1" --quick-sign-key "$2" >/dev/null 2>&1 || fail "$1 cannot certify $2"; }
mkdir removed empty
certify "$old" "$new"
export_key "$old" old.asc
export_key "$new" new.asc
# A certification that expired: made ten days ago, valid for two.
faketime -f '-10d' gpg --batch --quiet --default-cert-expire 2d --default-key "$old" --quick-sign-key "$stale" >/dev/null 2>&1 ||
  fail "cannot certify $stale as of ten days ago"
export_key "$stale" stale.asc
# A certification made yesterday and revoked today.
revoked_cert=$(throwaway_key revokedcert)
faketime -f '-1d' gpg --batch --quiet --default-key "$old" --quick-sign-key "$revoked_cert" >/dev/null 2>&1 ||
  fail "cannot certify $revoked_cert as of yesterday"
gpg --batch --quiet --yes --default-key "$old" --quick-revoke-sig "$revoked_cert" "$old" >/dev/null 2>&1 ||
  fail "cannot revoke $old's certification of $revoked_cert"
export_key "$revoked_cert" revokedcert.asc
gpg --batch --with-colons --check-sigs "$revoked_cert" | grep -q '^rev:!:' || fail "the fixture's certification is not revoked"
export_key "$contributor" contributor.asc
# Certified in the maker's keyring alone, never committed so.
local_cert=$(throwaway_key localcert)
export_key "$local_cert" localcert.asc
certify "$old" "$local_cert"
# Revoked in the maker's keyring; committed as it was before.
gone=$(throwaway_key gone)
certify "$old" "$gone"
export_key "$gone" gone.asc
sed 's/^:-----/-----/' "$GNUPGHOME/openpgp-revocs.d/$gone.rev" | gpg --batch --quiet --import
# The rotation's end: the old key revoked and kept among the removed keys;
# the new key signs; the old one's file brought back from history.
revoked_keyring "$old" removed/old.asc
certify "$new" "$old"
export_key "$old" old-certified-by-new.asc
# A key file committed as a link, which could name a device, or another's file.
ln -s /dev/zero link.asc
ln -s old.asc link-to-file.asc
# Certified, committed so, then the certification revoked in the maker's
# keyring alone: the committed file does not carry the revocation.
unsaid=$(throwaway_key unsaid)
certify "$old" "$unsaid"
export_key "$unsaid" unsaid.asc
gpg --batch --quiet --yes --default-key "$old" --quick-revoke-sig "$unsaid" "$old" >/dev/null 2>&1 ||
  fail "cannot revoke $old's certification of $unsaid"
# Keys made now that expire in 30 days: within the Release's validity, not within hours.
born=$key_born key_born=
soon=$(throwaway_key soon 30d)
certify "$old" "$soon"
export_key "$soon" soon.asc
signer_soon=$(throwaway_key signersoon 30d)
export_key "$signer_soon" signersoon.asc
# A key that certifies alone, whose one signing subkey expires in 30 days:
# named by its primary, gpg would sign with that subkey.
gpg --batch --quiet --passphrase '' --quick-gen-key 'subsoon <subsoon@example.org>' ed25519 cert never 2>/dev/null ||
  fail "gpg cannot make a key that certifies alone"
sub_soon=$(gpg --batch --with-colons --list-keys subsoon@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
gpg --batch --quiet --passphrase '' --quick-add-key "$sub_soon" ed25519 sign 30d || fail "gpg cannot add a signing subkey"
export_key "$sub_soon" subsoon.asc
key_born=$born

# Each case: the status wanted, the removed keys, the signing key, the
# archive keys, and words the refusal must hold.
signing_key_case() {
  status=0
  # shellcheck disable=SC2086 # the files' names
  "$signing_key" --removed "$dir" "$key" $files >signing-key.log 2>&1 || status=$?
  [ "$status" = "$wanted" ] || { cat signing-key.log; fail "signing-key $key $files ended with $status, not $wanted"; }
  [ -z "$words" ] || says signing-key.log "$words" || { cat signing-key.log; fail "signing-key $key $files: no word of \"$words\""; }
}
while IFS='|' read -r wanted dir key files words; do
  key=$(eval "echo \"$key\"") words=$(eval "echo \"$words\"")
  expect "signing-key --removed $dir ${key%% *} $files: $wanted" signing_key_case </dev/null
done <<'CASES'
0|empty|$old|old.asc new.asc|
1|empty|$old|old.asc contributor.asc|$contributor in contributor.asc carries no valid certification by the signing key $old
1|empty|$old|old.asc contributor.asc|--quick-sign-key $contributor
1|empty|$gone|gone.asc|the key $gone (TUNDRO_SIGNING_KEY) is revoked
1|empty|$old|old.asc revokedcert.asc|$revoked_cert in revokedcert.asc carries no valid certification
1|empty|$old|old.asc stale.asc|$stale in stale.asc carries no valid certification
1|empty|$old|old.asc localcert.asc|$local_cert in localcert.asc carries no valid certification
1|empty|$old|old.asc gone.asc|$gone in gone.asc is revoked
0|removed|$new|new.asc|
1|empty|$old|old.asc link.asc|link.asc is no plain file
1|removed|$new|new.asc old-certified-by-new.asc|$old in old-certified-by-new.asc is one the archive removed
1|empty|$old|old.asc link-to-file.asc|link-to-file.asc is no plain file
1|empty|$old|old.asc unsaid.asc|$unsaid in unsaid.asc carries no valid certification by the signing key $old in the maker's keyring
1|empty|$old|old.asc soon.asc|$soon (an archive key
1|empty|$signer_soon|signersoon.asc|$signer_soon (TUNDRO_SIGNING_KEY) expires on
1|empty|$sub_soon|subsoon.asc|(TUNDRO_SIGNING_KEY) expires on
CASES
# A rebuilder's key, judged as an archive key is: committed alone, it names no rebuilder.
mkdir rebuilders.certified rebuilders.alone rebuilders.linked rebuilders.maker rebuilders.feed rebuilders.two rebuilders.crlf
cp new.asc rebuilders.certified/
cp contributor.asc rebuilders.alone/
ln -s "$PWD/new.asc" rebuilders.linked/new.asc
# The archive's own key; and files that another reader than gpg would read
# apart: a certified key, then a form feed and a key nobody certified.
cp old.asc rebuilders.maker/maker.asc
{ cat new.asc && printf '\f\n' && cat contributor.asc; } >rebuilders.feed/new.asc
cat new.asc contributor.asc >rebuilders.two/new.asc
sed 's/$/\r/' new.asc >rebuilders.crlf/new.asc
rebuilders_case() {
  status=0
  "$signing_key" --removed empty --rebuilders "$1" "$old" old.asc >signing-key.log 2>&1 || status=$?
  [ "$status" = "$2" ] || { cat signing-key.log; fail "signing-key --rebuilders $1 ended with $status, not $2"; }
  [ -z "$3" ] || says signing-key.log "$3" || { cat signing-key.log; fail "signing-key --rebuilders $1: no word of \"$3\""; }
}
expect "signing-key --rebuilders with a key the signing key certified: 0" rebuilders_case rebuilders.certified 0 ""
expect "signing-key --rebuilders with a key committed alone: 1" rebuilders_case rebuilders.alone 1 \
  "$contributor in rebuilders.alone/contributor.asc carries no valid certification by the signing key $old"
expect "signing-key --rebuilders with a key file that is a link: 1" rebuilders_case rebuilders.linked 1 "is no plain file"
expect "signing-key --rebuilders with the archive's own key: 1" rebuilders_case rebuilders.maker 1 \
  "the rebuilder's key $old in rebuilders.maker/maker.asc is one of the archive's keys"
expect "signing-key --rebuilders with a form feed before a second key: 1" rebuilders_case rebuilders.feed 1 \
  "rebuilders.feed/new.asc holds a byte that is no printable ASCII"
expect "signing-key --rebuilders with a second key block: 1" rebuilders_case rebuilders.two 1 \
  "rebuilders.two/new.asc is not one armoured public key block alone"
expect "signing-key --rebuilders with carriage returns: 1" rebuilders_case rebuilders.crlf 1 \
  "rebuilders.crlf/new.asc holds a byte that is no printable ASCII"
[ "$(cat signing-key.log)" != "$new -" ] || fail "signing-key took the removed key"

# The README's chain from the old key to the new, in a release's keyring.
readme_block "$TUNDRO_SOURCE_DIR" "Following a new key" 1 | sed 's/^apt-get install -y gpg && //' >chain
grep -q 'trusted-key "$old"' chain || fail "the README's chain trusts no \$old"
chain_case() {
  mkdir -p chain.d && rm -f chain.d/*
  # shellcheck disable=SC2086
  cat $files | gpg --batch --dearmor >chain.d/tundro-archive-keyring.gpg
  status=0
  (cd chain.d && old=$old fpr=$fpr sh -e ../chain) >chain.log 2>&1 || status=$?
  if [ "$wanted" = valid ]; then
    [ "$status" = 0 ] && grep -qx valid chain.log || { cat chain.log; fail "the README's chain does not lead from $old to $fpr in $files"; }
  else
    ! grep -q valid chain.log || { cat chain.log; fail "the README's chain leads from $old to $fpr in $files"; }
  fi
}
while read -r wanted fpr files; do
  fpr=$(eval "echo \"$fpr\"")
  expect "the README's chain in $files: $wanted" chain_case </dev/null
done <<'CASES'
valid $new old.asc new.asc
none $revoked_cert old.asc revokedcert.asc
none $stale old.asc stale.asc
none $contributor old.asc contributor.asc
none $new removed/old.asc new.asc
CASES
# The rotation's first steps as doc/releasing.md gives them, in a checkout
# that holds the old key, from a copy of the maker's keyring whose gpg.conf
# makes it unattended: signing-key takes both keys it commits, and the
# README's chain leads from the old key to the new one it printed.
# In /tmp, whatever the checkout's path: its agent's socket must fit.
rotation_home=$(mktemp -d /tmp/tundro-gnupg.XXXXXX)
at_exit "gpgconf --homedir '$rotation_home' --kill all 2>/dev/null; rm -rf '$rotation_home'"
cp -a "$GNUPGHOME/." "$rotation_home/"
printf 'batch\npinentry-mode loopback\npassphrase-file /dev/null\n' >"$rotation_home/gpg.conf"
git init -q rotation && mkdir rotation/debian rotation/debian/keys && export_key "$old" rotation/debian/keys/old.asc
git -C rotation config user.name Maker && git -C rotation config user.email maker@example.org
git -C rotation add . && git -C rotation commit -qm 'The old key'
{ doc_step "Rotating the key" 1 && doc_step "Rotating the key" 2; } | sed 's/OLD-FILE/old/g; s/OLD/$old/g; s/NAME/next/g; s/EMAIL/maker@tundro.test/g' >rotation.sh
(cd rotation && GNUPGHOME=$rotation_home old=$old sh -e ../rotation.sh) >rotation.log 2>&1 ||
  { cat rotation.sh rotation.log; fail "the rotation's first steps fail as doc/releasing.md gives them"; }
next=$(gpg --batch --with-colons --show-keys rotation/debian/keys/next.asc | awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$next" ] && grep -qx "$next" rotation.log || { cat rotation.log; fail "the rotation's first step did not print the new key's fingerprint"; }
[ -z "$(git -C rotation status --porcelain)" ] || fail "the rotation's first step left its keys uncommitted"
GNUPGHOME=$rotation_home "$signing_key" "$old" rotation/debian/keys/old.asc rotation/debian/keys/next.asc >rotation.log 2>&1 ||
  { cat rotation.log; fail "signing-key refuses the keys the rotation's first step committed"; }
mkdir rotation-chain && cat rotation/debian/keys/*.asc | gpg --batch --dearmor >rotation-chain/tundro-archive-keyring.gpg
(cd rotation-chain && old=$old fpr=$next sh -e ../chain) >rotation.log 2>&1 && grep -qx valid rotation.log ||
  { cat rotation.log; fail "the README's chain does not lead to the key the rotation's first step made ($next)"; }

# A signal ends it within seconds, whatever the gpg it waits on does, with
# the homes it made and their agents.
mkdir -p fake
printf '#!/bin/sh\nfor a; do [ "$a" != --check-trustdb ] || { trap "" TERM INT HUP; echo "$TMPDIR" >"%s/gpg.tmpdir"; echo $$ >>"%s/gpg.pids"; exec sleep 298; }; done\nexec %s "$@"\n' \
  "$PWD" "$PWD" "$(command -v gpg)" >fake/gpg
chmod +x fake/gpg
PATH=$PWD/fake:$PATH "$signing_key" "$old" old.asc new.asc >signal.log 2>&1 &
pid=$!
at_exit "kill -KILL $pid 2>/dev/null; killed '$PWD/gpg.pids'"
waited_for gpg.pids "$pid" || { cat signal.log; fail "signing-key never reached its --check-trustdb"; }
home=$(guard_dir "$pid")
[ "$(cat gpg.tmpdir)" = "$home" ] || fail "signing-key's gpg homes are made outside its guard's directory: TMPDIR $(cat gpg.tmpdir)"
ended_by TERM "$pid" signing-key 'sleep 298'
! pgrep -af "gpg-agent.*$home" || fail "SIGTERM to signing-key left a gpg-agent of its homes running"
cases_done
echo "key_trust: gpg's validity decides, in the release and in the README's chain"
