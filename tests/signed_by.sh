#!/bin/sh
# packaging/signed-by, on signatures made here by throwaway keys in one
# keyring: it takes a good signature only when its key is the SIGNER and
# of the PRIMARY asked for, and refuses another key's, another subkey's, a
# changed file, a key revoked or expired, and a file of two signatures:
# a good one beside a bad one, or two good ones by two keys.
. "${0%/*}/lib.sh"
fresh_work
new_gnupg
signed_by=$TUNDRO_SOURCE_DIR/packaging/signed-by
maker=$(throwaway_key maker)
gpg --batch --quiet --passphrase '' --quick-add-key "$maker" ed25519 sign never
subkey=$(gpg --batch --with-colons --list-keys "$maker" | awk -F: '$1 == "fpr" { print $10 }' | sed -n 2p)
other=$(throwaway_key other)
echo data >data
echo changed >changed
gpg --batch --yes --quiet -u "$subkey!" --detach-sign -o by-subkey.sig data
gpg --batch --yes --quiet -u "$other" --detach-sign -o by-other.sig data
gpg --batch --export "$maker" "$other" >both.gpg
gpg --batch --export "$maker" >maker.gpg
# Revoked, as a keyring that has heard of it holds it.
revoked_keyring "$other" revoked.gpg
expired_key data by-expired.sig
# Two signatures in one file: a good one with a bad one (of other data),
# and two good ones by two keys.
gpg --batch --yes --quiet -u "$maker" --detach-sign -o of-changed.sig changed
cat by-subkey.sig of-changed.sig >good-and-bad.sig
cat by-subkey.sig by-other.sig >two-signers.sig

# Each case: the status wanted, the keyring, SIGNER, PRIMARY, signature, data.
signed_by_case() {
  status=0
  "$signed_by" "$keyring" "$signer" "$primary" "$sig" "$file" 2>signed-by.log || status=$?
  [ "$status" = "$wanted" ] ||
    { cat signed-by.log; fail "signed-by $keyring '$signer' '$primary' $sig $file ended with $status, not $wanted"; }
}
while read -r wanted keyring signer primary sig file; do
  [ "$signer" != - ] || signer=
  [ "$primary" != - ] || primary=
  signer=$(eval "echo \"$signer\"") primary=$(eval "echo \"$primary\"")
  expect "signed-by $keyring ${signer:--} ${primary:--} $sig $file: $wanted" signed_by_case </dev/null
done <<'CASES'
0 both.gpg - - by-subkey.sig data
0 both.gpg $subkey $maker by-subkey.sig data
0 both.gpg - $maker by-subkey.sig data
1 both.gpg - $maker by-other.sig data
1 both.gpg $maker - by-subkey.sig data
1 both.gpg - $other by-subkey.sig data
1 maker.gpg - - by-other.sig data
1 both.gpg - - by-subkey.sig changed
0 both.gpg - $other by-other.sig data
1 revoked.gpg - - by-other.sig data
1 expired.gpg - - by-expired.sig data
1 both.gpg - - good-and-bad.sig data
1 both.gpg - - two-signers.sig data
1 both.gpg - $maker two-signers.sig data
CASES
cases_done
