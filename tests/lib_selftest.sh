#!/bin/sh
# Checks the helpers of lib.sh themselves: each that should end a check ends
# it, with its status and its message; each that should pass passes.
. "${0%/*}/lib.sh"
# As root, the check runs again below a shared mount of a namespace of its
# own, where a mount of read_only's that is not private would show.
if [ "$(id -u)" = 0 ] && [ -z "${TUNDRO_SHARED:-}" ]; then
  TUNDRO_SHARED=$(mktemp -d /tmp/tundro-shared.XXXXXX)
  export TUNDRO_SHARED
  status=0
  unshare --mount --propagation private sh -c \
    'mount --bind "$TUNDRO_SHARED" "$TUNDRO_SHARED" && mount --make-shared "$TUNDRO_SHARED" && sh "$0"; exit $?' "$0" ||
    status=$?
  rm -rf "$TUNDRO_SHARED"
  exit $status
fi
private_mounts "$@"
fresh_work

# outcome COMMAND...: runs COMMAND in a subshell; prints its status, and
# leaves its output in out and err.
outcome() {
  oc_status=0
  ("$@") >out 2>err || oc_status=$?
  echo "$oc_status"
}
# expect WANT_STATUS COMMAND...: fails unless COMMAND ends with WANT_STATUS.
expect() {
  ex_want=$1
  shift
  ex_got=$(outcome "$@")
  [ "$ex_got" = "$ex_want" ] || {
    # Not fail itself, which is under test here.
    printf 'lib_selftest: %s ended with %s, not %s\n' "$*" "$ex_got" "$ex_want" >&2
    exit 1
  }
}

expect 1 fail boom
grep -qx 'lib_selftest: boom' err || { echo "lib_selftest: fail does not say what failed" >&2; exit 1; }
# A case that fails in a subshell, as with and faking run one, or in a
# pipeline, fails the check at cases_done all the same, named.
cat >cases.sh <<EOF
. "$TUNDRO_SOURCE_DIR/tests/lib.sh"
(expect "in a subshell" false)
echo piped | while read -r how; do expect "\$how" false; done
expect "passing" true
cases_done
EOF
TUNDRO_WORK=$PWD/cases sh cases.sh >cases.out 2>&1 && { cat cases.out; fail "cases_done passed a check whose cases failed in subshells"; }
[ "$(sed -n '/these cases failed:/,$p' cases.out)" = "cases: these cases failed:
  in a subshell
  piped" ] || { cat cases.out; fail "cases_done does not name exactly the cases that failed"; }
[ -z "$(ls -A cases)" ] || fail "cases_done left its list of failed cases"
expect 0 true

expect 77 skip no tool
grep -qx 'lib_selftest: skipped: no tool' out || fail "skip does not say why"

expect 0 run log true
expect 1 run log sh -c 'echo said; exit 3'
grep -qx said err || fail "run does not show the failed command's output"
grep -q 'failed: sh -c' err || fail "run does not name the failed command"
failing() { fail "the inner reason"; }
expect 1 run log failing
grep -qx 'lib_selftest: the inner reason' err || fail "run hides why a function it ran failed"

printf 'a\n' >one
printf 'a\n' >same
printf 'b\n' >other
expect 0 same_bytes one same "unexpected"
expect 1 same_bytes one other "they differ"
grep -qx 'lib_selftest: they differ' err || fail "same_bytes does not say what differs"
expect 1 same_bytes one missing "one is missing"

# at_exit runs every command given, in order, when the check ends, whatever
# each does, and keeps the check's status.
expect 3 eval "at_exit 'echo first >>ran'; at_exit false; at_exit 'echo second >>ran'; exit 3"
printf 'first\nsecond\n' >expected
same_bytes expected ran "at_exit did not run every command in order"
expect 0 eval "at_exit false; exit 0"

# read_only: DIR is read-only to COMMAND, even to root, and writable again
# after; its status is COMMAND's; as root, nothing is mounted where the
# check's parent can see it.
ro=${TUNDRO_SHARED:-$PWD}/ro
mkdir "$ro"
expect 0 read_only "$ro" sh -c '! touch "$0/file" 2>/dev/null' "$ro"
expect 3 read_only "$ro" sh -c 'exit 3'
touch "$ro/after" || fail "read_only left its directory read-only"
if [ "$(id -u)" = 0 ]; then
  expect 0 read_only "$ro" grep -qF " $ro " /proc/self/mountinfo
  expect 1 read_only "$ro" grep -qF " $ro " /proc/$PPID/mountinfo
  # Where no private mount namespace can be made, the check is skipped, saying why.
  mkdir fake
  printf '#!/bin/sh\necho "unshare: cannot change root filesystem propagation: Invalid argument" >&2\nexit 1\n' >fake/unshare
  chmod +x fake/unshare
  expect 77 eval 'PATH=$PWD/fake:$PATH TUNDRO_PRIVATE_MOUNTS= private_mounts'
  grep -q 'skipped: no private mount namespace here (unshare: cannot change root' out ||
    fail "private_mounts does not say why it skips"
fi

# snapshot: the tree under test as its work tree holds it, untracked files
# included but not ignored ones, in one commit dated as HEAD.
git init -q tree
echo tracked >tree/tracked
echo ignored >tree/.gitignore
git -C tree add tracked .gitignore
(export GIT_COMMITTER_DATE=2001-02-03T04:05:06Z && commit tree first)
echo changed >tree/tracked
echo new >tree/untracked
echo left-out >tree/ignored
(TUNDRO_SOURCE_DIR=$PWD/tree && snapshot snapped)
[ "$(cat snapped/tracked)" = changed ] || fail "snapshot does not hold a changed file as changed"
[ -f snapped/untracked ] || fail "snapshot leaves out an untracked file"
[ ! -e snapped/ignored ] || fail "snapshot holds an ignored file"
[ "$(git -C snapped log -1 --format=%cI)" = "$(git -C tree log -1 --format=%cI)" ] ||
  fail "snapshot is not dated as HEAD"

# commit_release: the new entry on top, the older ones kept.
mkdir -p rel/internal/version rel/debian
cp "$TUNDRO_SOURCE_DIR/internal/version/version.cpp" rel/internal/version/
cp "$TUNDRO_SOURCE_DIR/debian/changelog" rel/debian/
git init -q rel
git -C rel add .
commit rel "as released"
before=$(dpkg-parsechangelog -l rel/debian/changelog -S Version)
commit_release rel 9.9.9 unstable
[ "$(source_release rel)" = 9.9.9 ] || fail "commit_release did not set the release text"
[ "$(dpkg-parsechangelog -l rel/debian/changelog -S Version)" = 9.9.9 ] || fail "commit_release added no entry"
[ "$(dpkg-parsechangelog -l rel/debian/changelog --offset 1 --count 1 -S Version)" = "$before" ] ||
  fail "commit_release lost the older entries"
git -C rel diff --quiet HEAD || fail "commit_release did not commit"

# releasing_machine: passes on a machine of the release's first
# architecture alone, and skips elsewhere, saying why.
here=$(dpkg --print-architecture)
expect 0 eval 'TUNDRO_RELEASE_ARCHITECTURES="$here other" releasing_machine'
expect 77 eval 'TUNDRO_RELEASE_ARCHITECTURES="other $here" releasing_machine'
grep -q "skipped: a release is made on other, .* this machine is $here" out ||
  fail "releasing_machine does not say why it skips"
[ "$(machine amd64)" = x86_64 ] && [ "$(machine arm64)" = aarch64 ] ||
  fail "machine does not give uname -m's names of amd64 and arm64"
[ "$(qemu arm64)" = qemu-aarch64 ] || fail "qemu names $(qemu arm64) for arm64, not qemu-aarch64"

printf 'CMake Error: the work\n  tree differs\n' >folded
says folded 'the work tree differs' || fail "says does not read across a folded line"
says folded 'not there' && fail "says finds what is not there"

# throwaway_key and stranger_key: two keys under one address, one secret here.
new_gnupg
mine=$(throwaway_key selftest)
stranger_key selftest
[ "$(gpg --batch --with-colons --list-keys selftest@example.org | grep -c '^pub:')" = 2 ] ||
  fail "stranger_key did not add a second key under the address"
[ "$(gpg --batch --with-colons --list-secret-keys selftest@example.org | awk -F: '$1 == "fpr" { print $10; exit }')" = "$mine" ] &&
  [ "$(gpg --batch --with-colons --list-secret-keys selftest@example.org | grep -c '^sec:')" = 1 ] ||
  fail "throwaway_key's key is not the one secret key, or the stranger's is secret too"
# kept_builds: the same build given twice is made once; one given another
# environment or source is made anew; replayed, nothing is made, and what
# differs from the nearest kept build is shown; the directory sbuild.conf
# has it unpack in, the run's own, does not count, the rest of it does.
mkdir -p real-sbuild kb
printf '#!/bin/sh\nfor a; do case $a in --build-dir=*) d=${a#--build-dir=} ;; esac; done\necho made >>"%s/made"\necho "$X" >"$d/out.deb"\n' \
  "$PWD" >real-sbuild/sbuild
chmod +x real-sbuild/sbuild
echo 'Source: t' >t.dsc
# conf DIR: sbuild.conf as the release writes it, to unpack in DIR.
conf() { printf '$unshare_tmpdir_template = "%s/tmp.sbuild.XXXXXXXXXX";\n1;\n' "$1" >sbuild.conf; }
conf /tmp/tundro-sandbox.AAAAAA
# build NAME ENV...: the kept sbuild, in environment ENV alone, into kb/NAME.
build() { kb_name=$1 && shift && mkdir -p "kb/$kb_name" && env -i PATH="$PATH" SBUILD_CONFIG="$PWD/sbuild.conf" "$@" sbuild --build-dir="$PWD/kb/$kb_name" --arch-all "$PWD/t.dsc"; }
(PATH=$PWD/real-sbuild:$PATH && kept_builds "$PWD/kept" && build one X=1 && build two X=1 && build three X=2 && echo 'Source: u' >t.dsc && build four X=1) ||
  fail "a kept build failed"
[ "$(wc -l <made)" = 3 ] || fail "kept_builds made $(wc -l <made) builds of three different inputs among four"
[ "$(cat kb/two/out.deb)" = 1 ] && [ "$(cat kb/three/out.deb)" = 2 ] || fail "kept_builds handed back another build's files"
echo 'Source: t' >t.dsc
conf /tmp/tundro-sandbox.BBBBBB
(PATH=$PWD/real-sbuild:$PATH && kept_builds "$PWD/kept" replay && build five X=1) || fail "a replayed build of a kept one failed"
# In a guarded run's directory, whose name may hold an underscore.
conf /tmp/tundro-run.a_B1/tundro-sandbox.CCCCCC
(PATH=$PWD/real-sbuild:$PATH && kept_builds "$PWD/kept" replay && build eight X=1) || fail "a replayed build in a guarded run's directory failed"
# In a build's own directory in memory.
conf /dev/shm/tundro-run.a_B1/tundro-sandbox.DDDDDD/build.EEEEEE
(PATH=$PWD/real-sbuild:$PATH && kept_builds "$PWD/kept" replay && build nine X=1) || fail "a replayed build in memory failed"
conf /tmp/tundro-sandbox.BBBBBB
echo '$purge_build_directory = "never";' >>sbuild.conf
(PATH=$PWD/real-sbuild:$PATH && kept_builds "$PWD/kept" replay && build seven X=1) >replay.out 2>&1 &&
  fail "kept_builds replayed a build given another sbuild.conf"
conf /tmp/tundro-sandbox.BBBBBB
(PATH=$PWD/real-sbuild:$PATH && kept_builds "$PWD/kept" replay && build six X=1 CXX=clang++) >replay.out 2>&1 &&
  fail "kept_builds replayed a build given another environment"
grep -qx '> environment: CXX=clang++' replay.out || { cat replay.out; fail "kept_builds does not show what the build was given anew"; }
[ "$(wc -l <made)" = 3 ] || fail "kept_builds made a build when replaying"

# differing: two releases' files and archives, those made anew with the
# time aside; each other file that differs, named.
for r in ra rb; do
  mkdir -p "$r/build/release" "$r.archive/pool/main" "$r.archive/dists/stable/main/binary-amd64"
  for f in t.deb t.tar.xz t_amd64.buildinfo t-notes.txt SHA256SUMS.sign; do echo "$f" >"$r/build/release/$f"; done
  (cd "$r/build/release" && sha256sum -- t* >SHA256SUMS)
  echo deb >"$r.archive/pool/main/t.deb"
  echo index >"$r.archive/dists/stable/main/binary-amd64/Packages"
  echo signed "$r" >"$r.archive/dists/stable/InRelease"
done
for f in t_amd64.buildinfo t-notes.txt SHA256SUMS.sign; do echo "$f, later" >"rb/build/release/$f"; done
(cd rb/build/release && sha256sum -- t* >SHA256SUMS)
[ -z "$(differing ra rb)" ] || fail "differing names files made anew with the time: $(differing ra rb)"
echo other >rb/build/release/t.tar.xz
(cd rb/build/release && sha256sum -- t* >SHA256SUMS)
echo other >rb.archive/dists/stable/main/binary-amd64/Packages
[ "$(differing ra rb | tr '\n' /)" = "t.tar.xz/SHA256SUMS/the archive's dists/stable/main/binary-amd64/Packages/" ] ||
  fail "differing names not exactly the files that differ: $(differing ra rb | tr '\n' /)"
exit 0
