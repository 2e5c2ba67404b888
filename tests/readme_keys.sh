#!/bin/sh
# The archive's key that the README's install steps embed, as its apt
# source's Signed-By and its tarball's keyring: each is the key the README
# names, as debian/keys holds it, to gpg; packaging/readme-keys refuses a
# README that embeds a stranger's key, in both blocks or in either alone,
# or names a key debian/keys lacks, and writes the right one in.
. "${0%/*}/lib.sh"
fresh_work
new_gnupg
keys=$TUNDRO_SOURCE_DIR/packaging/readme-keys
run check.log "$keys" --check "$TUNDRO_SOURCE_DIR"
fpr=$(readme_key "$TUNDRO_SOURCE_DIR")
# shown: the primary keys' fingerprints in the key read on standard input.
shown() { gpg --batch --with-colons --show-keys 2>/dev/null | awk -F: '$1 == "pub" { p = 1; next } $1 == "fpr" && p { print $10; p = 0 }'; }
readme_block "$TUNDRO_SOURCE_DIR" "From the apt repository" 1 |
  awk '/^Signed-By:$/ { on = 1; next } on && /^ / { print; next } { on = 0 }' | sed 's/^ //; s/^\.$//' >signed-by.asc
[ "$(shown <signed-by.asc)" = "$fpr" ] || fail "the apt source's Signed-By is not the key $fpr alone: $(shown <signed-by.asc)"
readme_block "$TUNDRO_SOURCE_DIR" "From the binary tarball" 2 |
  awk '/base64 -d >tundro\.gpg <</ { on = 1; next } on && /^EOF$/ { exit } on' | base64 -d >keyring.gpg ||
  fail "the tarball's keyring is no base64"
[ "$(shown <keyring.gpg)" = "$fpr" ] || fail "the tarball's keyring is not the key $fpr alone: $(shown <keyring.gpg)"

# A tree whose README embeds a stranger's key, then names one debian/keys lacks.
mkdir -p tree/debian
cp -R "$TUNDRO_SOURCE_DIR/debian/keys" tree/debian/
cp "$TUNDRO_SOURCE_DIR/README.md" tree/
stranger=$(throwaway_key stranger)
gpg --batch --armor --export "$stranger" >tree/debian/keys/stranger.asc
sed -i "s/$fpr/$stranger/" tree/README.md
must_refuse stranger.log "embeds another key than" "$keys" --check tree
run write.log "$keys" tree
run rewritten.log "$keys" --check tree
"$TUNDRO_SOURCE_DIR/scripts/lib/readme-command" --block "From the binary tarball" 2 tree | awk '/base64 -d >tundro\.gpg <</ { on = 1; next } on && /^EOF$/ { exit } on' |
  base64 -d | shown | grep -qx "$stranger" || fail "readme-keys wrote another key than the one the README names"
# One block alone embedding the stranger's key, the other the key named:
# each block is compared, not either.
# spliced KIND: the README naming the archive's key, its KIND block
# (apt, the Signed-By; base64, the tarball's keyring) as tree's holds it.
spliced() {
  awk -v kind="$1" '
    function inside(line) {
      if (kind == "apt") {
        if (state == "signed" && line == " -----BEGIN PGP PUBLIC KEY BLOCK-----") state = "in"
        else if (state == "signed") state = ""
        if (line == "Signed-By:") { state = "signed"; return 0 }
        if (state == "in") { if (line == " -----END PGP PUBLIC KEY BLOCK-----") state = ""; return 1 }
        return 0
      }
      if (state == "in") { if (line == "EOF") { state = ""; return 0 } return 1 }
      if (line ~ /base64 -d >tundro\.gpg <<.EOF.$/) state = "in"
      return 0
    }
    FNR == 1 { state = "" }
    NR == FNR { if (inside($0)) block[++n] = $0; next }
    inside($0) { if (!done) for (i = 1; i <= n; i++) print block[i]; done = 1; next }
    { print }' tree/README.md "$TUNDRO_SOURCE_DIR/README.md"
}
for kind in apt base64; do
  mkdir -p "one.$kind"
  cp -R "$TUNDRO_SOURCE_DIR/debian" "one.$kind/"
  spliced "$kind" >"one.$kind/README.md"
  ! cmp -s "one.$kind/README.md" "$TUNDRO_SOURCE_DIR/README.md" || fail "no $kind block was spliced in"
  must_refuse "one.$kind.log" "embeds another key than" "$keys" --check "one.$kind"
done
rm tree/debian/keys/stranger.asc
must_refuse missing.log "no key of tree/debian/keys is $stranger" "$keys" --check tree
echo "readme_keys: the README's steps embed the key it names, as debian/keys holds it"
