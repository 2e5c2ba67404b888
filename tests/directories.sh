#!/bin/sh
# The rule for the directories the tools write (packaging/archive, owned):
# every directory from / down is the user's or root's, writable by no one
# else but a sticky one above, no link and no ACL; then publish, which
# takes it for the archive and the web tree alike, reaches them through
# what it checked: a path with /./ or /../ locks the archive itself; a
# release's files go into a web tree of another's, or through a link
# planted there, never; three publishes' indexes stay by hash; and a
# signal ends publish at once, whatever it waits on, leaving nothing.
. "${0%/*}/lib.sh"
fresh_work
owned=$TUNDRO_SOURCE_DIR/packaging/owned
# The tools, in a checkout whose archive key is a throwaway one, which signs the releases here.
new_gnupg
mkdir -p pub/debian/keys
cp -R "$TUNDRO_SOURCE_DIR/scripts" "$TUNDRO_SOURCE_DIR/packaging" pub/
key=$(throwaway_key maker)
gpg --batch --armor --export "$key" >pub/debian/keys/maker.asc
publish=$PWD/pub/scripts/publish
other=
[ "$(id -u)" != 0 ] || other=nobody

# Each case: the status wanted, the tree made under t/ by a command, then
# words the refusal must hold. DIR is t/g/p/dir.
owned_case() {
  rm -rf t && mkdir -p t/g/p/dir/conf && chmod -R 0755 t
  (cd t && eval "$plant") || fail "cannot make the tree ($plant)"
  status=0
  "$owned" t/g/p/dir >owned.log 2>&1 || status=$?
  [ "$status" = "$wanted" ] || { cat owned.log; fail "owned over ($plant) ended with $status, not $wanted"; }
  [ -z "$words" ] || says owned.log "$words" || { cat owned.log; fail "owned over ($plant): no word of \"$words\""; }
}
while IFS='|' read -r wanted plant words; do
  case $plant in *chown*) [ -n "$other" ] || continue ;; esac
  expect "owned over ($plant): $wanted" owned_case </dev/null
done <<'CASES'
0|:|
1|chmod o+w g|/t/g is writable by others
1|chmod g+w g/p|/t/g/p is writable by others
0|chmod 1777 g|
1|chmod 1777 g/p|/t/g/p is writable by others
1|chown nobody g/p|/t/g/p is owned by nobody
1|setfacl -m u:nobody:r-x g|/t/g carries an ACL
1|setfacl -d -m u:nobody:rwx g/p|/t/g/p carries an ACL
1|setfacl -d -m u:nobody:rwx g/p/dir/conf|dir/conf carries an ACL
1|mv g/p g/q && ln -s q g/p|/t/g/p is no directory
1|ln -s /etc g/p/dir/conf/sign|dir/conf/sign is
1|chmod g+w g/p/dir/conf|dir/conf is
1|chown nobody g/p/dir/conf|dir/conf is
CASES

# An archive publish can read, with an index for each of four publishes.
# archive_state N: its indexes and Release as the Nth export makes them.
mkdir -p archive/conf archive/dists/stable/main/binary-amd64 archive/pool/main/t/tundro web
printf 'Codename: stable\nComponents: main\n' >archive/conf/distributions
archive_state() {
  as_dists=archive/dists/stable
  printf 'Package: tundro\nVersion: %s\nFilename: pool/main/t/tundro/tundro_%s_amd64.deb\n' "$1" "$1" \
    >"$as_dists/main/binary-amd64/Packages"
  echo "deb $1" >"archive/pool/main/t/tundro/tundro_$1_amd64.deb"
  gzip -9nkf "$as_dists/main/binary-amd64/Packages"
  { printf 'Codename: stable\nDate: %s\nSHA256:\n' "$1"
    for f in Packages Packages.gz; do
      printf ' %s %s main/binary-amd64/%s\n' "$(sha256sum <"$as_dists/main/binary-amd64/$f" | cut -d' ' -f1)" \
        "$(wc -c <"$as_dists/main/binary-amd64/$f")" "$f"
    done; } >"$as_dists/Release"
  cp "$as_dists/Release" "$as_dists/InRelease"
}
for n in 1 2 3 4; do
  archive_state "$n"
  run "publish.$n.log" "$publish" archive web/apt
  cp archive/dists/stable/Release "Release.$n"
done
# Each of the last three publishes' indexes, as a client that read its
# InRelease fetches them, by hash, through dists.
for n in 2 3 4; do
  awk '/^SHA256:/ { on = 1; next } on { print $1, $3 }' "Release.$n" | while read -r sum path; do
    got=web/apt/dists/stable/${path%/*}/by-hash/SHA256/$sum
    [ -f "$got" ] && [ "$(sha256sum <"$got" | cut -d' ' -f1)" = "$sum" ] ||
      fail "a client holding the InRelease of publish $n of 4 finds no $path by its hash"
  done
done
[ "$(find web/apt/dists/stable -path '*/by-hash/SHA256/*' -type f | wc -l)" = 6 ] ||
  fail "publish keeps more than the indexes of the last three publishes by hash: $(find web/apt/dists/stable -path '*/by-hash/*' -type f)"

# The archive named with . and .. locks the one directory that holds it.
exec 5<.
flock -n 5 || fail "cannot lock $PWD"
for name in archive/. archive/./ ./archive archive/dists/.. "$PWD//archive"; do
  must_refuse lock.log 'another release, publish or re-sign' "$publish" "$name" web/apt
done
exec 5<&-

# A release's files, published by publish alone: into a web tree a link
# was planted in, or whose owner is another, nothing is written, and
# root's file behind the link stays as it was.
mkdir -p release
echo data >release/tundro_1.0_amd64.deb
echo 'tundro 1.0' >release/tundro-1.0-notes.txt
# signed DIR: DIR's SHA256SUMS made and signed by the maker.
signed() {
  (cd "$1" && rm -f SHA256SUMS SHA256SUMS.sign && sha256sum -- * >SHA256SUMS) &&
    gpg --batch --yes --quiet -u "$key" --detach-sign -o "$1/SHA256SUMS.sign" "$1/SHA256SUMS" || fail "cannot sign $1"
}
signed release
echo secret >secret && chmod 0600 secret
release_case() {
  rm -rf releases && mkdir -p releases/1.0
  (cd releases && eval "$plant") || fail "cannot make the web tree ($plant)"
  must_refuse release.log "$words" "$publish" --release release releases
  [ "$(cat secret)" = secret ] && [ "$(stat -c %a secret)" = 600 ] || fail "publish --release wrote through ($plant)"
}
while IFS='|' read -r plant words; do
  case $plant in *chown*) [ -n "$other" ] || continue ;; esac
  expect "publish --release into ($plant)" release_case </dev/null
done <<CASES
ln -s $PWD/secret 1.0/SHA256SUMS|is a symbolic link
chown -R nobody . && ln -s $PWD/secret 1.0/SHA256SUMS|is a symbolic link
chown -R nobody .|owned by nobody
chmod o+w 1.0|publish as the one user
setfacl -d -m u:nobody:rwx 1.0|carries an ACL
CASES
rm -rf releases && mkdir releases
run release.log "$publish" --release release releases
(cd releases/1.0 && sha256sum -c --quiet SHA256SUMS && [ -f SHA256SUMS.sign ]) || fail "publish --release published no whole release"
echo changed >release/tundro-1.0-notes.txt
must_refuse changed.log 'do not match' "$publish" --release release releases/
# What publish --release takes in, checked before it writes: sums another
# key signed, or none did, a name no release's file bears (one an option
# to a tool), and a file named there that is a link.
published_release() { (cd releases && find . | LC_ALL=C sort); }
published_release >published.before
refused_release() {
  test_must_fail "$publish" --release "$1" releases >"$1.log" 2>&1 && says "$1.log" "$2" ||
    { cat "$1.log"; echo "publish --release $1: no word of \"$2\"" >&2; return 1; }
  published_release | cmp -s - published.before || { echo "publish --release $1 wrote into the web tree" >&2; return 1; }
}
mkdir -p resummed && echo changed >resummed/tundro_1.1_amd64.deb && echo 'tundro 1.1' >resummed/tundro-1.1-notes.txt
signed resummed && echo changed again >resummed/tundro_1.1_amd64.deb && (cd resummed && sha256sum -- tundro* >SHA256SUMS)
expect "publish --release refuses sums made anew after signing" refused_release resummed "is no good signature by an archive key"
mkdir -p strange && echo data >strange/tundro_1.2_amd64.deb && echo 'tundro 1.2' >strange/tundro-1.2-notes.txt
(cd strange && sha256sum -- * >SHA256SUMS)
(GNUPGHOME=$(mktemp -d /tmp/tundro-gnupg.XXXXXX) && export GNUPGHOME && trap 'gpgconf --kill all; rm -rf "$GNUPGHOME"' EXIT &&
  stranger=$(throwaway_key stranger) && gpg --batch --quiet -u "$stranger" --detach-sign -o strange/SHA256SUMS.sign strange/SHA256SUMS) ||
  fail "the stranger cannot sign"
expect "publish --release refuses sums a stranger signed" refused_release strange "is no good signature by an archive key"
mkdir -p option && echo data >option/tundro_1.3_amd64.deb && echo 'tundro 1.3' >option/tundro-1.3-notes.txt && echo x >option/-x
signed option
expect "publish --release refuses a name no release's file bears" refused_release option 'names "-x", no file of a release'
mkdir -p linked && echo 'tundro 1.4' >linked/tundro-1.4-notes.txt && ln -s "$PWD/secret" linked/tundro_1.4_amd64.deb
signed linked
expect "publish --release refuses a file that is a link" refused_release linked "linked/tundro_1.4_amd64.deb is missing or no plain file"

# A signal ends publish within seconds, whatever the tool it waits on
# does, and leaves nothing it made in /tmp, nor any process.
mkdir -p fake
printf '#!/bin/sh\ntrap "" TERM INT HUP\necho "$TMPDIR" >"%s/getfacl.tmpdir"\necho $$ >>"%s/getfacl.pids"\nexec sleep 299\n' "$PWD" "$PWD" >fake/getfacl
chmod +x fake/getfacl
for signal in TERM INT HUP; do
  PATH=$PWD/fake:$PATH "$publish" archive web/apt >signal.log 2>&1 &
  pid=$!
  rm -f getfacl.pids
  at_exit "kill -KILL $pid 2>/dev/null; killed '$PWD/getfacl.pids'"
  waited_for getfacl.pids "$pid" || { cat signal.log; fail "publish never reached its getfacl"; }
  # What it runs writes its temporary files in the guard's directory, which goes with it.
  [ "$(cat getfacl.tmpdir)" = "$(guard_dir "$pid")" ] || fail "publish's tools are given another TMPDIR than its guard's: $(cat getfacl.tmpdir)"
  ended_by "$signal" "$pid" publish 'sleep 299'
done
# Raced at the one moment a race needs, every time, by fake tools on the
# PATH (the real ones run too):
#   stat: the directory web/ is turned into a link to elsewhere/ just after
#   publish looked at it, before it enters it; what it entered is not what
#   it looked at, and it refuses;
#   flock: once publish holds the archive's lock, the directory above the
#   archive is moved aside and a decoy archive made at its path; publish
#   reads the archive it locked, through the directory it holds open.
mkdir -p raced/stat raced/flock elsewhere
printf '#!/bin/sh\n/usr/bin/stat "$@" || exit\n[ "$*" != "-c %%d:%%i -- web" ] || [ -L web ] || { mv web web.real && ln -s %s web; }\n' \
  "$PWD/elsewhere" >raced/stat/stat
printf '#!/bin/sh\n/usr/bin/flock "$@" || exit\n[ "$*" != "-n 8" ] || [ -e %s/above.real ] || { mv %s/above %s/above.real && mkdir -p %s/above/archive/dists; }\n' \
  "$PWD" "$PWD" "$PWD" "$PWD" >raced/flock/flock
chmod +x raced/stat/stat raced/flock/flock
raced_stat() {
  rm -rf elsewhere && mkdir elsewhere
  PATH=$PWD/raced/stat:$PATH test_must_fail "$publish" archive web/apt >raced.log 2>&1 &&
    says raced.log "$PWD/web was changed as it was entered" || { cat raced.log; return 1; }
  [ -z "$(ls -A elsewhere)" ] || { echo "publish wrote into the directory a link led to: $(ls elsewhere)" >&2; return 1; }
  rm web && mv web.real web
}
expect "publish refuses a directory turned into a link between its look and its entry" raced_stat
raced_flock() {
  rm -rf above above.real raced-web && mkdir above raced-web && cp -a archive above/archive
  PATH=$PWD/raced/flock:$PATH "$publish" above/archive raced-web/apt >raced.log 2>&1 || { cat raced.log; return 1; }
  [ -d above.real ] || { echo "the archive was not moved aside as publish held its lock" >&2; return 1; }
  grep -qx 'Version: 4' raced-web/apt/dists/stable/main/binary-amd64/Packages ||
    { echo "publish read another archive than the one it locked" >&2; return 1; }
}
expect "publish reads the archive it locked, though its path now leads to another" raced_flock
cases_done
echo "directories: the rule holds for the archive and the web tree, three publishes by hash, a signal ends publish"
