#!/bin/sh
# packaging/attestation, on links made here by throwaway Ed25519 keys: the
# public key in rebuilderd's encoding alone (an RFC 8410 PEM of the same
# key, a second block, text around it refused); a link verifies by its
# signer's key for the files it attests, and is refused for another key,
# a file changed, a file it does not name, a product with either sum alone,
# another _type, a signature or a signed field changed, and what is no
# JSON. Its key ID and canonical form are in-toto's, as repro-threshold,
# in the repro checks, takes them.
. "${0%/*}/lib.sh"
fresh_work
attestation=$TUNDRO_SOURCE_DIR/packaging/attestation
TUNDRO_ATTEST_KEYS=$PWD/keys
attestation_key maker >maker.pem
attestation_key other >other.pem
echo one >one.deb
echo two >two.deb
echo changed >changed.deb
mkdir changed && echo one-changed >changed/one.deb
run link.log "$attestation" link keys/maker.key "rebuild tundro 1.0" one.deb two.deb
cp link.log link.json
# Public keys: rebuilderd's encoding, and nothing else.
run check.log "$attestation" check maker.pem
[ "$(cat check.log)" = "$(sed -n 2p maker.pem)" ] || fail "check gives another key than the PEM's: $(cat check.log)"
openssl pkey -in keys/maker.key -pubout >rfc8410.pem
cat maker.pem other.pem >two.pem
{ echo 'a comment'; cat maker.pem; } >said.pem
for pem in rfc8410.pem two.pem said.pem; do
  expect "public key refused: $pem" must_refuse "$pem.log" "$pem is no" "$attestation" check "$pem"
done
# The link, as in-toto has it: its key ID the SHA-256 of the key's canonical form.
raw=$(openssl pkey -in keys/maker.key -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \n')
keyid=$(printf '{"keyid_hash_algorithms":["sha256","sha512"],"keytype":"ed25519","keyval":{"public":"%s"},"scheme":"ed25519"}' "$raw" |
  sha256sum | cut -d' ' -f1)
grep -qF "\"keyid\":\"$keyid\"" link.json || fail "the link's key ID is not in-toto's $keyid: $(cat link.json)"
# edited NAME PERL: the link with PERL run on its text.
edited() { perl -pe "$2" link.json >"$1.json"; }
# resigned NAME PERL: the link with PERL run on its signed part, $s, and
# signed anew by the maker's key.
resigned() {
  perl -MJSON::PP -e 'my $j = JSON::PP->new->canonical; my $l = $j->decode(<STDIN>); my $s = $l->{signed};
    eval $ARGV[0]; die $@ if $@; print $j->encode($s)' "$2" <link.json >"$1.signed" &&
    openssl pkeyutl -sign -rawin -inkey keys/maker.key -in "$1.signed" -out "$1.sig" &&
    perl -MJSON::PP -e 'my $j = JSON::PP->new->canonical; local $/; open my $f, "<", $ARGV[0]; my $s = $j->decode(<$f>);
      open my $g, "<:raw", $ARGV[1]; my $sig = unpack "H*", <$g>; my $l = $j->decode(<STDIN>);
      $l->{signed} = $s; $l->{signatures}[0]{sig} = $sig; print $j->encode($l), "\n"' "$1.signed" "$1.sig" <link.json >"$1.json" ||
    fail "cannot sign the link $1 anew"
}
resigned sha512-alone 'delete $_->{sha256} for values %{$s->{products}}'
resigned sha256-alone 'delete $_->{sha512} for values %{$s->{products}}'
resigned other-type '$s->{_type} = "layout"'
resigned unchanged '1'
cmp -s unchanged.json link.json || fail "a link signed anew as it was is not the link: $(cat unchanged.json)"
edited signature 's/"sig":"(.)/q{"sig":"} . ($1 eq "0" ? "1" : "0")/e'
edited named 's/"rebuild tundro 1.0"/"rebuild tundro 1.1"/'
echo 'not json' >no-json.json
run good.log "$attestation" verify maker.pem link.json one.deb two.deb
run good-one.log "$attestation" verify maker.pem link.json one.deb
while read -r name pem link files why; do
  # shellcheck disable=SC2086 # the files' names
  expect "refused: $name" must_refuse "$name.log" "$why" "$attestation" verify "$pem" "$link" $files
done <<'EOF_CASES'
other-key other.pem link.json one.deb carries no signature by the key of other.pem
changed-file maker.pem link.json changed/one.deb does not attest one.deb as it is
not-named maker.pem link.json changed.deb does not attest changed.deb
sha512-alone maker.pem sha512-alone.json one.deb does not attest one.deb
sha256-alone maker.pem sha256-alone.json one.deb does not attest one.deb
other-type maker.pem other-type.json one.deb is no link
signature maker.pem signature.json one.deb signature by the key of maker.pem is bad
signed-field maker.pem named.json one.deb signature by the key of maker.pem is bad
no-json maker.pem no-json.json one.deb is no signed in-toto metadata
rfc8410-key rfc8410.pem link.json one.deb is no Ed25519 public key in rebuilderd's encoding
EOF_CASES
cases_done
echo "attestation: links verify by their signer's key alone, for the files they attest"
