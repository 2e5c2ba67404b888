# Sourced by every shell check: . "${0%/*}/lib.sh"
# CTest gives each check, through tests/CMakeLists.txt, its environment:
#   TUNDRO_SOURCE_DIR, TUNDRO_BUILD_DIR  the tree under test and its build
#   TUNDRO_EXE                           the built tundro
#   TUNDRO_RELEASE_FILE                  the release text the build prints
#   TUNDRO_WORK                          a directory of the check's own
#   TUNDRO_GENERATOR, TUNDRO_CC, TUNDRO_CXX, TUNDRO_TOOLCHAIN  what the
#                                        build was made with
#   TUNDRO_DEB_ARCH, TUNDRO_MACHINE      what for: amd64 and x86_64, or
#                                        arm64 and aarch64
#   TUNDRO_EMULATOR, TUNDRO_OBJDUMP      what runs and reads its programs
# and lib.sh adds
#   TUNDRO_RELEASE_ARCHITECTURES         what a release holds, the first
#                                        the one it is made on
set -eu
check=${0##*/}
check=${check%.sh}
: "${TUNDRO_RELEASE_ARCHITECTURES:=$("$TUNDRO_SOURCE_DIR/scripts/release" --architectures)}"

# at_exit COMMAND: runs the shell COMMAND when the check ends, after those
# given before it, whatever they did; the check keeps its own status.
at_exit_commands=
at_exit() {
  at_exit_commands="$at_exit_commands
$1"
  trap 'ae_status=$?; set +e; eval "$at_exit_commands"; exit $ae_status' EXIT
  # Ended by a signal (CTest's time-out, say), it still runs them.
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
}

# fail MESSAGE...: ends the check, saying what failed.
fail() {
  printf '%s: %s\n' "$check" "$*" >&2
  exit 1
}

# expect TITLE COMMAND...: runs COMMAND (a function too) as the case TITLE,
# in a subshell, where fail ends the case alone: one that fails is named
# and the check goes on, as git's test library does; cases_done, at the
# check's end, then fails it, naming each. The names are kept in a file
# ($$ is the check's own in any subshell), so that a case run in a
# subshell (with, faking, a pipeline) counts as well.
failed_cases=$TUNDRO_WORK/tundro-failed-cases.$$
expect() {
  ex_title=$1
  shift
  if ("$@"); then
    printf 'ok: %s\n' "$ex_title"
  else
    printf '%s: FAILED: %s\n' "$check" "$ex_title" >&2
    mkdir -p "${failed_cases%/*}" && printf '  %s\n' "$ex_title" >>"$failed_cases" ||
      fail "cannot write the failed case $ex_title in $failed_cases"
  fi
}
cases_done() {
  [ -s "$failed_cases" ] || return 0
  cd_failed=$(cat "$failed_cases")
  rm -f "$failed_cases"
  fail "these cases failed:
$cd_failed"
}

# skip REASON...: ends the check as skipped (CTest's SKIP_RETURN_CODE).
skip() {
  printf '%s: skipped: %s\n' "$check" "$*"
  exit 77
}

# run LOG COMMAND...: runs COMMAND (a function too, in a subshell) with its
# output in LOG, shown only if it fails.
run() {
  run_log=$1
  shift
  ("$@") >"$run_log" 2>&1 || {
    cat "$run_log" >&2
    fail "failed: $*"
  }
}

# test_must_fail COMMAND...: succeeds only where COMMAND fails as a
# refusal does, by an exit status from 1 to 125: not 0, and not a crash or
# a signal, which a refusal is not.
test_must_fail() {
  tmf_status=0
  "$@" || tmf_status=$?
  [ "$tmf_status" -ge 1 ] && [ "$tmf_status" -le 125 ] && return 0
  echo "test_must_fail: $* ended $tmf_status" >&2
  return 1
}

# must_refuse LOG WHY COMMAND...: COMMAND fails (test_must_fail), its
# output, in LOG, saying WHY (says); else the check fails, showing LOG.
must_refuse() {
  mr_log=$1 mr_why=$2
  shift 2
  test_must_fail "$@" >"$mr_log" 2>&1 || { cat "$mr_log"; fail "took: $*"; }
  says "$mr_log" "$mr_why" || { cat "$mr_log"; fail "no word of \"$mr_why\" from: $*"; }
}

# client_says SENTENCE: what a client run in a fresh system (with the
# check's directory with/ as /root/with) prints as its last step, once all
# its steps pass: it prints with/said, written here. client_said LOG: LOG,
# the client's output, holds it; the check says it too.
client_says() { printf '%s\n' "$1" >with/said; }
client_said() {
  grep -qxF "$(cat with/said)" "$1" || { cat "$1"; fail "the client did not say: $(cat with/said)"; }
  cat with/said
}

# fresh_work: empties TUNDRO_WORK and enters it.
fresh_work() {
  rm -rf "$TUNDRO_WORK"
  mkdir -p "$TUNDRO_WORK"
  cd "$TUNDRO_WORK"
}

# build_tree SOURCE BUILD TARGET [CMAKE_ARG...]: configures SOURCE into BUILD
# with the generator and compilers of the build under test, tests off, and
# builds TARGET.
build_tree() {
  bt_src=$1 bt_build=$2 bt_target=$3
  shift 3
  run "$bt_build.configure.log" cmake -S "$bt_src" -B "$bt_build" -G "$TUNDRO_GENERATOR" \
    ${TUNDRO_TOOLCHAIN:+-DCMAKE_TOOLCHAIN_FILE="$TUNDRO_TOOLCHAIN"} \
    -DCMAKE_C_COMPILER="$TUNDRO_CC" -DCMAKE_CXX_COMPILER="$TUNDRO_CXX" -DTUNDRO_BUILD_TESTS=OFF "$@"
  run "$bt_build.build.log" cmake --build "$bt_build" --target "$bt_target"
}

# same_bytes EXPECTED ACTUAL WHAT: fails, showing both, unless the files match.
same_bytes() {
  cmp -s "$1" "$2" || {
    od -c "$1" >&2
    od -c "$2" >&2
    fail "$3"
  }
}

# copy_tree DIR: copies into DIR the tree under test as its work tree holds
# it: uncommitted changes and files that git does not ignore included, its
# directories made as a checkout under umask 022 makes them.
# A tree that is no checkout (an unpacked tarball) is copied whole, but for
# the build directories that .gitignore names.
copy_tree() {
  (umask 022 && mkdir -p "$1")
  if [ -e "$TUNDRO_SOURCE_DIR/.git" ]; then
    (cd "$TUNDRO_SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
      tar --null -T - --ignore-failed-read -cf -) 2>/dev/null
  else
    tar -C "$TUNDRO_SOURCE_DIR" --exclude=./build --exclude='./build-*' -cf - .
  fi | (umask 022 && tar -xf - -C "$1")
}

# snapshot DIR: makes DIR a git repository whose one commit is the tree under
# test as its work tree holds it: uncommitted changes and files that git
# does not ignore included, dated as HEAD.
snapshot() {
  copy_tree "$1"
  sn_date=$(git -C "$TUNDRO_SOURCE_DIR" log -1 --format=%cI)
  git -C "$1" init -q
  git -C "$1" add -A
  GIT_AUTHOR_DATE=$sn_date GIT_COMMITTER_DATE=$sn_date commit "$1" "the tree under test"
}

# commit TREE MESSAGE: commits every change to TREE's tracked files.
commit() {
  git -C "$1" -c user.name=tundro -c user.email=tundro@example.org -c commit.gpgSign=false \
    commit -q -a -m "$2" || fail "cannot commit in $1"
}

# entry TREE VERSION DISTRIBUTION [HEAD]: puts an entry for VERSION, by
# TREE's maintainer and dated a minute ago, or a second after the entry
# below it should that be later (lintian refuses an entry no newer), on
# top of TREE's changelog; HEAD ends its first line.
entry() {
  en_when=$(($(date +%s) - 60))
  en_below=$(dpkg-parsechangelog -l "$1/debian/changelog" -S Timestamp)
  [ "$en_when" -gt "$en_below" ] || en_when=$((en_below + 1))
  { printf 'tundro (%s) %s; urgency=medium%s\n\n  * A later release, made by the checks.\n\n' "$2" "$3" "${4:-}"
    printf ' -- %s  %s\n\n' "$(sed -n 's/^Maintainer: //p' "$1/debian/control")" "$(date -u -R -d "@$en_when")"
    cat "$1/debian/changelog"; } >"$1/debian/changelog.new"
  mv "$1/debian/changelog.new" "$1/debian/changelog"
}

# commit_release TREE TEXT [DISTRIBUTION]: commits TEXT as TREE's release
# text, with a changelog entry for it when a DISTRIBUTION is given.
commit_release() {
  sed -i "s/^#define TUNDRO_VERSION_TEXT \".*\"$/#define TUNDRO_VERSION_TEXT \"$2\"/" \
    "$1/internal/version/version.cpp"
  [ -z "${3:-}" ] || entry "$1" "$2" "$3"
  commit "$1" "release $2"
}

# rebuilt VERSION: the release a package VERSION rebuilds (TEXT of TEXT+bN),
# else VERSION.
rebuilt() {
  echo "$1" | sed -f "$TUNDRO_SOURCE_DIR/packaging/rebuilt"
}

# says FILE TEXT: FILE holds TEXT, taken across the lines CMake folds its
# messages into.
says() {
  tr -s ' \n' '  ' <"$1" | grep -qF -e "$2"
}

# private_mounts ARG...: as root, starts the check again, with its
# arguments, in a mount namespace of its own, for read_only to mount in.
# Skips where none can be private: in a chroot whose root is no mount point.
private_mounts() {
  # Set to the check's own process, which unshare keeps: a check run by
  # this one starts its own namespace again.
  if [ "$(id -u)" = 0 ] && [ "${TUNDRO_PRIVATE_MOUNTS:-}" != $$ ]; then
    pm_err=$(unshare --mount --propagation private true 2>&1) ||
      skip "no private mount namespace here ($pm_err): a chroot whose root is no mount point?"
    TUNDRO_PRIVATE_MOUNTS=$$ exec unshare --mount --propagation private sh "$0" "$@"
  fi
}

# read_only DIR COMMAND...: runs COMMAND (a function too) with DIR read-only
# even to root: as root, DIR is bound read-only over itself (private_mounts
# first); otherwise its write bits are taken away for the while.
read_only() {
  ro_dir=$1
  shift
  ro_status=0
  if [ "$(id -u)" = 0 ]; then
    [ "${TUNDRO_PRIVATE_MOUNTS:-}" = $$ ] || fail "read_only as root needs private_mounts first"
    mount --bind "$ro_dir" "$ro_dir" && mount -o remount,bind,ro "$ro_dir" ||
      fail "cannot mount $ro_dir read-only"
    "$@" || ro_status=$?
    umount "$ro_dir"
  else
    at_exit 'chmod -R u+w "$ro_dir"'
    chmod -R a-w "$ro_dir"
    "$@" || ro_status=$?
    chmod -R u+w "$ro_dir"
  fi
  return $ro_status
}

# new_gnupg: a GNUPGHOME of the check's own (short, for gpg-agent's socket),
# removed with its agent when the check ends.
new_gnupg() {
  GNUPGHOME=$(mktemp -d /tmp/tundro-gnupg.XXXXXX)
  export GNUPGHOME
  # Its own path, whatever GNUPGHOME is when the check ends.
  at_exit "gnupg_ended '$GNUPGHOME'; rm -rf '$GNUPGHOME'"
}

# gnupg_ended DIR: gpg's daemons of the home DIR told to end, and waited
# for, a few seconds at most: gpgconf returns while they are still ending.
gnupg_ended() {
  ge_pids=$(pgrep -f -- "--homedir $1 " || true)
  gpgconf --homedir "$1" --kill all 2>/dev/null
  for ge_pid in $ge_pids; do
    ge_i=0
    while [ $ge_i -lt 100 ] && [ -e "/proc/$ge_pid" ] && ! awk '{ exit $3 != "Z" }' "/proc/$ge_pid/stat" 2>/dev/null; do
      sleep 0.05
      ge_i=$((ge_i + 1))
    done
  done
}

# throwaway_key NAME [EXPIRES]: makes a signing key without passphrase for
# NAME in GNUPGHOME (new_gnupg first), that expires then (never), and prints
# its fingerprint. With key_born set (gpg's --faked-system-time form), the
# key is made as of then.
throwaway_key() {
  gpg --batch --quiet ${key_born:+--faked-system-time "$key_born"} --passphrase '' \
    --quick-gen-key "$1 <$1@example.org>" ed25519 sign "${2:-never}" 2>/dev/null ||
    fail "gpg cannot make a key for $1"
  gpg --batch --with-colons --list-secret-keys "$1@example.org" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}

# expired_key DATA SIGNATURE: makes a key ten days ago that expired eight
# days ago, its signature of DATA, made nine days ago, in SIGNATURE, and
# the key alone in expired.gpg.
expired_key() {
  faketime -f '-10d' gpg --batch --quiet --passphrase '' --quick-gen-key 'expired <expired@example.org>' ed25519 sign 2d ||
    fail "gpg cannot make a key as of ten days ago"
  ek_fpr=$(gpg --batch --with-colons --list-keys expired@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
  faketime -f '-9d' gpg --batch --yes --quiet -u "$ek_fpr" --detach-sign -o "$2" "$1" || fail "the expired key cannot sign $1"
  gpg --batch --export "$ek_fpr" >expired.gpg
}

# releasing_machine: skips the check unless this machine is one a release
# is made on: of the first of the release's architectures, which builds the
# others.
releasing_machine() {
  set -- $TUNDRO_RELEASE_ARCHITECTURES
  [ "$(dpkg --print-architecture)" = "$1" ] ||
    skip "a release is made on $1, which builds every architecture; this machine is $(dpkg --print-architecture)"
}

# hardened DBGSYM FLAG...: each hardening flag among FLAG... (dpkg-buildflags'
# CXXFLAGS) built all of the program's own code, as the debug information in
# the package DBGSYM records the compiler's options.
hardened() {
  rm -rf hardened.d
  dpkg-deb -x "$1" hardened.d
  find hardened.d -name '*.debug' -exec readelf --debug-dump=info {} + |
    sed -n 's/.*DW_AT_producer.*: \(GNU .*\)/\1 /p' | sort -u >producers
  [ -s producers ] || fail "the debug symbols in $1 record no compiler"
  shift
  for flag; do
    case $flag in -fstack-protector* | -fstack-clash-protection | -fcf-protection* | -mbranch-protection=*) ;; *) continue ;; esac
    # gcc records -fcf-protection by its default value.
    [ "$flag" != -fcf-protection ] || flag=-fcf-protection=full
    grep -vqF -- " $flag " producers && { cat producers; fail "not all of tundro's code is built with $flag"; }
  done
  return 0
}

# machine ARCH: the kernel's name (uname -m) of Debian's architecture ARCH.
machine() {
  "$TUNDRO_SOURCE_DIR/packaging/architecture" "$1" machine
}

# qemu ARCH: the qemu-user program that runs Debian's architecture ARCH,
# as binfmt_misc names it too.
qemu() {
  "$TUNDRO_SOURCE_DIR/packaging/architecture" "$1" qemu
}

# in_checkout: skips the check unless the tree under test is a git
# checkout, whose history the check releases.
in_checkout() {
  [ -e "$TUNDRO_SOURCE_DIR/.git" ] ||
    skip "$TUNDRO_SOURCE_DIR is no git checkout (an unpacked tarball?); this check releases its history"
}

# package_into DIR [DPKG_BUILDPACKAGE_ARG...]: builds with dpkg-buildpackage
# DIR/tundro, a copy of the tree under test unless there is one, for the
# build's architecture: source and binary packages land in DIR.
package_into() {
  pi_dir=$1
  shift
  [ -d "$pi_dir/tundro" ] || copy_tree "$pi_dir/tundro"
  [ "$TUNDRO_DEB_ARCH" = "$(dpkg --print-architecture)" ] || set -- -a "$TUNDRO_DEB_ARCH" -Pcross -B "$@"
  run "$pi_dir.log" sh -c 'cd "$1/tundro" && shift && dpkg-buildpackage -us -uc "$@"' sh "$pi_dir" "$@"
}

# revoked_keyring FPR OUT: writes to OUT the public key FPR of GNUPGHOME,
# revoked by the certificate gpg made with it, as a keyring that has heard
# of the revocation holds it (armoured where OUT ends in .asc); made in a
# home of its own, gone with its agent.
revoked_keyring() {
  (rk_from=${GNUPGHOME:-$HOME/.gnupg} && GNUPGHOME=$(mktemp -d /tmp/tundro-gnupg.XXXXXX) && export GNUPGHOME &&
    trap 'gpgconf --kill all 2>/dev/null; rm -rf "$GNUPGHOME"' EXIT &&
    gpg --homedir "$rk_from" --batch --export "$1" | gpg --batch --quiet --import &&
    sed 's/^:-----/-----/' "$rk_from/openpgp-revocs.d/$1.rev" | gpg --batch --quiet --import &&
    case $2 in *.asc) gpg --batch --armor --export "$1" ;; *) gpg --batch --export "$1" ;; esac >"$2") ||
    fail "cannot make a keyring of $1 revoked"
}

# stranger_key NAME: imports into GNUPGHOME the public part of another
# key for NAME's address, made elsewhere, as a stranger's key held there.
stranger_key() {
  (GNUPGHOME=$(mktemp -d /tmp/tundro-gnupg.XXXXXX) && export GNUPGHOME &&
    trap 'gpgconf --kill all 2>/dev/null; rm -rf "$GNUPGHOME"' EXIT &&
    throwaway_key "$1" >/dev/null && gpg --batch --export "$1@example.org" >stranger.gpg) ||
    fail "gpg cannot make a stranger's key for $1"
  gpg --batch --quiet --import stranger.gpg || fail "cannot import the stranger's key"
}

# archive_key TREE FPR [CERTIFIER...]: commits the public key FPR, from
# GNUPGHOME, certified by each key CERTIFIER first, as one of the archive's
# keys in TREE (into the file of debian/keys that holds it, else FPR.asc),
# and, where TREE's README names it, the key its steps embed.
archive_key() {
  ak_tree=$1 ak_key=$2
  shift 2
  for ak_by; do
    gpg --batch --quiet --default-key "$ak_by" --quick-sign-key "$ak_key" >/dev/null 2>&1 ||
      fail "$ak_by cannot certify $ak_key"
  done
  set -- "$ak_tree" "$ak_key"
  mkdir -p "$1/debian/keys"
  ak_file=$1/debian/keys/$2.asc
  for ak_f in "$1"/debian/keys/*.asc; do
    [ ! -e "$ak_f" ] || ! gpg --batch --with-colons --show-keys "$ak_f" 2>/dev/null | grep -q "^fpr:::::::::$2:" || ak_file=$ak_f
  done
  gpg --batch --armor --export "$2" >"$ak_file" || fail "cannot export $2"
  # The key the README names, its install steps embed anew.
  [ "$(readme_key "$1")" != "$2" ] || "$TUNDRO_SOURCE_DIR/packaging/readme-keys" "$1" ||
    fail "cannot write $2 into the README's steps"
  git -C "$1" add "debian/keys/${ak_file##*/}"
  commit "$1" "the archive's key $2"
}

# releaser: skips the check where no release can be made (releasing_machine,
# in_checkout); empties TUNDRO_WORK and enters it, snapshots the tree under
# test there as snap, and takes in it doc/releasing.md's steps before the
# first release (first_steps), in a GNUPGHOME of the check's own: the key
# they make, exported as TUNDRO_SIGNING_KEY, is snap's archive key alone,
# which its README names and embeds; two rebuilders, both of whom must
# sign; the archive is TUNDRO_WORK/archive.
releaser() {
  releasing_machine
  in_checkout
  fresh_work
  snapshot snap
  new_gnupg
  TUNDRO_REBUILDER=$(throwaway_key rebuilder)
  TUNDRO_REBUILDER2=$(throwaway_key rebuilder2)
  gpg --batch --armor --export "$TUNDRO_REBUILDER" >rebuilder.asc
  first_steps snap "$PWD/rebuilder.asc" "$TUNDRO_REBUILDER"
  TUNDRO_SIGNING_KEY=$first_key
  export TUNDRO_SIGNING_KEY
  gpg --batch --quiet --default-key "$TUNDRO_SIGNING_KEY" --quick-sign-key "$TUNDRO_REBUILDER2" >/dev/null 2>&1 ||
    fail "the archive's key cannot certify the rebuilder's"
  gpg --batch --armor --export "$TUNDRO_REBUILDER2" >"snap/packaging/rebuilders/$TUNDRO_REBUILDER2.asc"
  echo 2 >snap/packaging/rebuilders/threshold
  # Each rebuilder's attestation key beside its OpenPGP key.
  TUNDRO_ATTEST_KEYS=$TUNDRO_WORK/attest
  export TUNDRO_ATTEST_KEYS
  for rl_key in "$TUNDRO_REBUILDER" "$TUNDRO_REBUILDER2"; do
    attestation_key "$rl_key" >"snap/packaging/rebuilders/$rl_key.pem"
  done
  git -C snap add packaging/rebuilders
  commit snap "a second rebuilder, both of whom must agree, and their attestation keys"
  TUNDRO_ARCHIVE=$TUNDRO_WORK/archive
  export TUNDRO_ARCHIVE
}

# only_architectures TREE ARCH...: commits TREE's packaging/architectures
# with the rows of ARCH... alone, in its order (the one a release is made
# on first), and sets TUNDRO_RELEASE_ARCHITECTURES to them.
only_architectures() {
  oa_tree=$1
  shift
  awk -v keep=" $* " '!/^[a-z]/ || index(keep, " " $1 " ")' "$oa_tree/packaging/architectures" \
    >"$oa_tree/packaging/architectures.new"
  mv "$oa_tree/packaging/architectures.new" "$oa_tree/packaging/architectures"
  git -C "$oa_tree" diff --quiet || commit "$oa_tree" "the architectures $* alone"
  TUNDRO_RELEASE_ARCHITECTURES=$("$oa_tree/scripts/release" --architectures)
}

# of_releases: skips the check where no release can be made; empties its
# work directory, and sets R to the directory of the check "releases" and
# release to the version its releases released.
of_releases() {
  releasing_machine
  in_checkout
  fresh_work
  R=${TUNDRO_WORK%/*}/releases
  [ -d "$R/first/build/release" ] || fail "no release in $R: the check \"releases\" makes it"
  release=$(source_release "$R/snap")
}

# from_apt_states: empties the check's work directory and enters it, with
# with/ a copy of the web host's states that the check apt_states made,
# and release the version of their first release.
from_apt_states() {
  in_checkout
  fas_states=${TUNDRO_WORK%/*}/apt_states/with
  [ -s "$fas_states/release" ] || fail "no web host's states in $fas_states: apt_states made none"
  fresh_work
  cp -a "$fas_states" with
  release=$(cat with/release)
}

# from_releases: skips the check where no release can be made; empties
# TUNDRO_WORK and enters it, sets R to the work of the check "releases"
# (its snapshot snap and its release first, with its archive beside it),
# which the check must leave as it is, and
# imports its key, exported as TUNDRO_SIGNING_KEY, into a GNUPGHOME of the
# check's own.
from_releases() {
  of_releases
  [ -s "$R/key/fingerprint" ] || fail "no releases in $R: the check \"releases\" makes them"
  new_gnupg
  gpg --batch --quiet --import "$R/key/secret.gpg" || fail "cannot import the releases' key"
  TUNDRO_SIGNING_KEY=$(cat "$R/key/fingerprint")
  read -r TUNDRO_REBUILDER TUNDRO_REBUILDER2 <"$R/key/rebuilders"
  TUNDRO_ATTEST_KEYS=$R/key/attest
  export TUNDRO_SIGNING_KEY TUNDRO_ATTEST_KEYS
  mkdir -p "$GNUPGHOME/openpgp-revocs.d"
  cp "$R/key/"*.rev "$GNUPGHOME/openpgp-revocs.d/"
}

# differing A B: each file that the releases made in the checkouts A and B
# (DIR/build/release, and the archive DIR.archive) hold otherwise, a line
# each; those made anew with the time aside (signatures, build records, the
# note), and SHA256SUMS but for their lines.
differing() {
  df_dated='\.buildinfo$|-notes\.txt$|(^|/)SHA256SUMS'
  (cd "$1/build/release" && find . -type f | LC_ALL=C sort) | grep -vE "$df_dated" | while read -r df_f; do
    cmp -s "$1/build/release/$df_f" "$2/build/release/$df_f" || echo "${df_f#./}"
  done
  [ "$(grep -vE "$df_dated" "$1/build/release/SHA256SUMS")" = "$(grep -vE "$df_dated" "$2/build/release/SHA256SUMS")" ] ||
    echo SHA256SUMS
  (cd "$1.archive" && find pool dists -type f \( -name '*.deb' -o -name 'Packages*' \) | LC_ALL=C sort) | while read -r df_f; do
    cmp -s "$1.archive/$df_f" "$2.archive/$df_f" || echo "the archive's $df_f"
  done
}

# rebuilt_signed DIR KEY...: in DIR, a release's files, each KEY's
# signature of its rebuilt sums, as a rebuild that reproduced it makes one,
# tundro-VERSION-rebuilt.FINGERPRINT.sig.
rebuilt_signed() {
  rs_dir=$1
  shift
  rs_sums=$(cd "$rs_dir" && ls tundro-*-rebuilt.sha256) || fail "$rs_dir holds no rebuilt sums"
  for rs_key; do
    gpg --batch --yes --quiet --no-options -u "$rs_key" --detach-sign -o "$rs_dir/${rs_sums%.sha256}.$rs_key.sig" \
      "$rs_dir/$rs_sums" || fail "$rs_key cannot sign $rs_sums"
  done
}

# attestation_key NAME: makes the Ed25519 key NAME.key in TUNDRO_ATTEST_KEYS
# (a rebuilder's, for its attestations) and prints its public key, as
# packaging/attestation public gives it.
attestation_key() {
  mkdir -p "$TUNDRO_ATTEST_KEYS"
  openssl genpkey -algorithm ed25519 -out "$TUNDRO_ATTEST_KEYS/$1.key" 2>/dev/null || fail "openssl cannot make an Ed25519 key"
  "$TUNDRO_SOURCE_DIR/packaging/attestation" public "$TUNDRO_ATTEST_KEYS/$1.key" || fail "no public key of $1's attestation key"
}

# rebuilt_attested DIR KEY...: in DIR, a release's files, each KEY's
# attestation of its packages, by its key in TUNDRO_ATTEST_KEYS, as a
# rebuild that reproduced it makes one: tundro-VERSION-rebuilt.KEY.link.
rebuilt_attested() {
  ra_dir=$1
  shift
  ra_version=$("$TUNDRO_SOURCE_DIR/packaging/release-files" --version "$ra_dir") || fail "$ra_dir holds no release"
  for ra_key; do
    "$TUNDRO_SOURCE_DIR/packaging/attestation" link "$TUNDRO_ATTEST_KEYS/$ra_key.key" "rebuild tundro $ra_version" \
      "$ra_dir"/tundro_*.deb "$ra_dir"/tundro-archive-keyring_*.deb >"$ra_dir/tundro-$ra_version-rebuilt.$ra_key.link" ||
      fail "$ra_key cannot attest $ra_dir"
  done
}

# lapsed_key DATA SIGNATURE: a key made ten days ago that lapsed a day
# later, and renewed three days after, and its signature of DATA made in
# between, while it had lapsed (gpg, told the renewal, signs then); the key
# alone in lapsed.gpg.
lapsed_key() {
  faketime -f '-10d' gpg --batch --quiet --passphrase '' --quick-gen-key 'lapsed <lapsed@example.org>' ed25519 sign 1d ||
    fail "gpg cannot make a key as of ten days ago"
  lk_fpr=$(gpg --batch --with-colons --list-keys lapsed@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
  faketime -f '-6d' gpg --batch --quiet --quick-set-expire "$lk_fpr" 1y || fail "cannot renew the lapsed key"
  faketime -f '-7d' gpg --batch --yes --quiet --ignore-time-conflict -u "$lk_fpr" --detach-sign -o "$2" "$1" ||
    fail "the lapsed key cannot sign $1"
  gpg --batch --export "$lk_fpr" >lapsed.gpg
}

# rebuilt_cases OUT DIR: in OUT, a directory for each case of the
# README's "Rebuilt by others" that tests/rebuilt_cases.sh runs on DIR, a
# release of the releaser's key and rebuilders: web/, the signatures the
# maker publishes; files/, what stands in the user's directory otherwise
# than DIR has it; keyring.gpg and k, a user's own choice; status and
# expect, how the block ends and a line it must print.
rebuilt_cases() {
  rc_out=$1 rc_dir=$2
  rc_version=$("$TUNDRO_SOURCE_DIR/packaging/release-files" --version "$rc_dir")
  rc_sums=tundro-$rc_version-rebuilt.sha256
  rc_named() { echo "tundro-$rc_version-rebuilt.$1.sig"; }
  # rc_case NAME STATUS EXPECT: the case NAME, entered.
  rc_case() { mkdir -p "$rc_out/$1/web" "$rc_out/$1/files" && echo "$2" >"$rc_out/$1/status" && echo "$3" >"$rc_out/$1/expect"; }
  rc_sign() { gpg --batch --yes --quiet --no-options -u "$1" --detach-sign -o "$2" "${3:-$rc_dir/$rc_sums}" || fail "$1 cannot sign"; }
  rc_one() { rc_sign "$TUNDRO_REBUILDER" "$rc_out/$1/web/$(rc_named "$TUNDRO_REBUILDER")"; }
  rc_two() { rc_sign "$TUNDRO_REBUILDER2" "$rc_out/$1/web/$(rc_named "$TUNDRO_REBUILDER2")" "${2:-}"; }
  rc_case genuine 0 "2 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one genuine && rc_two genuine
  rc_case one 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one one
  # One rebuilder's second signature, published as the other's.
  rc_case twice 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one twice
  rc_sign "$TUNDRO_REBUILDER" "$rc_out/twice/web/$(rc_named "$TUNDRO_REBUILDER2")"
  rc_case archive_key 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one archive_key
  rc_sign "$TUNDRO_SIGNING_KEY" "$rc_out/archive_key/web/$(rc_named "$TUNDRO_REBUILDER2")"
  rc_case unnamed_key 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one unnamed_key
  rc_stranger=$(gpg --batch --with-colons --list-secret-keys stranger@example.org 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$rc_stranger" ] || rc_stranger=$(throwaway_key stranger)
  rc_sign "$rc_stranger" "$rc_out/unnamed_key/web/$(rc_named "$TUNDRO_REBUILDER2")"
  # The second rebuilder's signature of another release's sums.
  rc_case other_release 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one other_release
  sed 's/^\([0-9a-f]\{63\}\)./\10/' "$rc_dir/$rc_sums" >other.sha256
  rc_two other_release other.sha256
  # The user's own keyring: the second rebuilder's key revoked, as the user heard.
  rc_case revoked 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one revoked && rc_two revoked
  revoked_keyring "$TUNDRO_REBUILDER2" revoked.gpg
  gpg --batch --export "$TUNDRO_REBUILDER" | cat - revoked.gpg >"$rc_out/revoked/keyring.gpg"
  echo 2 >"$rc_out/revoked/k"
  # A key of the user's choice that had lapsed when it signed, and one that
  # has expired since it signed, which counts: sqv judges a signature by the key as it was then.
  rc_case lapsed 1 "1 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one lapsed
  lapsed_key "$rc_dir/$rc_sums" "$rc_out/lapsed/files/tundro-$rc_version-rebuilt.lapsed.sig"
  gpg --batch --export "$TUNDRO_REBUILDER" | cat - lapsed.gpg >"$rc_out/lapsed/keyring.gpg"
  echo 2 >"$rc_out/lapsed/k"
  rc_case expired_since 0 "2 of 2 rebuilders have signed $rc_version; 2 must"
  rc_one expired_since
  expired_key "$rc_dir/$rc_sums" "$rc_out/expired_since/files/tundro-$rc_version-rebuilt.expired.sig"
  gpg --batch --export "$TUNDRO_REBUILDER" | cat - expired.gpg >"$rc_out/expired_since/keyring.gpg"
  echo 2 >"$rc_out/expired_since/k"
  # A file here that is not the one rebuilt, and sums that are not the release's.
  rc_case file_differs 1 "$(awk 'NR == 1 { print $2 }' "$rc_dir/$rc_sums"): FAILED"
  rc_one file_differs && rc_two file_differs
  cat "$rc_dir/$(awk 'NR == 1 { print $2 }' "$rc_dir/$rc_sums")" >"$rc_out/file_differs/files/$(awk 'NR == 1 { print $2 }' "$rc_dir/$rc_sums")"
  printf '\0' >>"$rc_out/file_differs/files/$(awk 'NR == 1 { print $2 }' "$rc_dir/$rc_sums")"
  rc_case other_sums 1 "$rc_sums: FAILED"
  cp other.sha256 "$rc_out/other_sums/files/$rc_sums"
  rc_one other_sums
  rc_sign "$TUNDRO_REBUILDER" "$rc_out/other_sums/web/$(rc_named "$TUNDRO_REBUILDER")" other.sha256
  rc_two other_sums other.sha256
  # A release that names no rebuilder, as its signed sums say.
  rc_case none_named 1 "0 of 0 rebuilders have signed $rc_version; 0 must"
  echo 'Threshold: 0' >"$rc_out/none_named/files/tundro-$rc_version-rebuilders.txt"
  : >"$rc_out/none_named/files/tundro-rebuilders.gpg"
  (cd "$rc_out/none_named/files" && awk '{ print $2 }' "$rc_dir/SHA256SUMS" | while read -r f; do
    if [ -e "$f" ]; then sha256sum "$f"; else awk -v f="$f" '$2 == f' "$rc_dir/SHA256SUMS"; fi
  done >SHA256SUMS) || fail "cannot write the sums of a release with no rebuilder"
}

# readme_key TREE: the archive key's fingerprint that TREE's README names.
readme_key() {
  sed -n 's/^    \([0-9A-F]\{40\}\)$/\1/p' "$1/README.md"
}

# doc_step HEADING N: the commands of step N of doc/releasing.md's section
# HEADING, as a releaser copies them: each code span on a line of its own,
# a line each.
doc_step() {
  awk -v h="## $1" -v n="$2." '
    $0 == h { on = 1; next }
    on && /^## / { exit }
    on && $1 == n { item = 1; next }
    item && /^[0-9]+\. / { exit }
    item && /^   `[^`]*`[,;.]?$/ { sub(/^   `/, ""); sub(/`[,;.]?$/, ""); print; found = 1 }
    END { exit !found }' "$TUNDRO_SOURCE_DIR/doc/releasing.md" || fail "doc/releasing.md's $1 has no step $2"
}

# first_steps TREE THEIRS.asc NAME: doc/releasing.md's steps 1 to 6 before
# the first release, as written, run in the clone TREE, unattended by a
# gpg.conf of the maker's, who is Maker <maker@tundro.test> on the web
# host tundro.test; the rebuilder named has its key in THEIRS.asc (an
# absolute path) and is kept as packaging/rebuilders/NAME.asc; with
# key_born set, as of then, as throwaway_key makes keys. Sets first_key to the fingerprint of the key step 1 made.
first_steps() {
  fs_tree=$1 fs_theirs=$2 fs_name=$3
  fs_old=$(readme_key "$fs_tree")
  fs_fpr=$(gpg --batch --with-colons --show-keys "$fs_theirs" | awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$fs_fpr" ] || fail "$fs_theirs holds no key"
  printf 'batch\npinentry-mode loopback\npassphrase-file /dev/null\n' >"$GNUPGHOME/gpg.conf"
  [ -z "${key_born:-}" ] || echo "faked-system-time $key_born" >>"$GNUPGHOME/gpg.conf"
  doc_step "Cutting a release" 1 >first-steps.key
  [ "$(wc -l <first-steps.key)" = 2 ] || { cat first-steps.key; fail "the first step gives no key's making and no file's replacing"; }
  (cd "$fs_tree" && sh -e -c "$(sed -n 1p "$OLDPWD/first-steps.key" | sed 's/EMAIL/maker@tundro.test/g')") >first-steps.log 2>&1 ||
    { cat first-steps.log; fail "making the key fails as doc/releasing.md gives it"; }
  fs_key=$(gpg --batch --with-colons --list-keys 'tundro archive <maker@tundro.test>' | awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$fs_key" ] || fail "the first step made no key"
  { sed -n 2p first-steps.key && for fs_n in 2 3 4 5 6; do doc_step "Cutting a release" "$fs_n"; done; } |
    sed "s/OLDFPR/$fs_old/g; s/KEY/$fs_key/g; s/HOST/tundro.test/g; s/NAME/Maker/g; s/EMAIL/maker@tundro.test/g;
      s|--import THEIRS\.asc|--import $fs_theirs|; s/THEIRFPR/$fs_fpr/g; s/THEIRS/$fs_name/g" >first-steps.sh
  (cd "$fs_tree" && sh -e "$OLDPWD/first-steps.sh") >>first-steps.log 2>&1 ||
    { cat first-steps.sh first-steps.log; fail "the steps before the first release fail as doc/releasing.md gives them"; }
  rm "$GNUPGHOME/gpg.conf"
  first_key=$fs_key
}

# readme_block TREE HEADING N: the Nth shell block of the README section
# HEADING in TREE, as a user copies it, served from TREE's web host.
readme_block() {
  "$TUNDRO_SOURCE_DIR/scripts/lib/readme-command" --block "$2" "$3" "$1" | served "$1"
}

# served TREE: the input with file:///srv/tundro for the web host, TREE's
# Homepage.
served() {
  sv_host=$(sed -n 's|^Homepage: \(https\{0,1\}://[^/]*\)/.*|\1|p' "$1/debian/control" | sed 's/\./\\./g')
  [ -n "$sv_host" ] || fail "$1/debian/control names no web host"
  sed "s|$sv_host|file:///srv/tundro|g"
}

# valid_days: how many days the archive's Release is valid, as
# packaging/distributions says.
valid_days() {
  (. "$TUNDRO_SOURCE_DIR/packaging/archive" && valid_days "$TUNDRO_SOURCE_DIR/packaging/distributions") ||
    fail "packaging/distributions gives no validity in days"
}

# source_release TREE: the release text in TREE's internal/version/version.cpp.
source_release() {
  "$TUNDRO_SOURCE_DIR/packaging/release-text" "$1"
}

# cyclonedx_schema DIR: the CycloneDX JSON schemas, as the CycloneDX
# library's npm package (this version, this sum) ships them, in DIR.
cyclonedx_schema() {
  mkdir -p "$1.npm"
  (cd "$1.npm" && npm pack --silent --fetch-retries=5 @cyclonedx/cyclonedx-library@10.3.0 >/dev/null 2>&1) ||
    fail "npm cannot fetch the CycloneDX library (./scripts/install-deps release)"
  echo "9833bd949052eb18218dd64b13ad62d9246f7395eef01c66dad08fcbacf74f01  $1.npm/cyclonedx-cyclonedx-library-10.3.0.tgz" |
    sha256sum -c --quiet - || fail "the CycloneDX library fetched is not the one pinned"
  mkdir -p "$1"
  tar -xzf "$1.npm/cyclonedx-cyclonedx-library-10.3.0.tgz" -C "$1" --strip-components=3 package/res/schema
}

# packageurl_js DIR: the package URL standard's JavaScript parser, packageurl-js (this
# version, this sum), in DIR/package.
packageurl_js() {
  mkdir -p "$1"
  (cd "$1" && npm pack --silent --fetch-retries=5 packageurl-js@2.0.1 >/dev/null 2>&1) ||
    fail "npm cannot fetch packageurl-js (./scripts/install-deps release)"
  echo "8be7065957863931f66e3d5eb3b5e0cd4f0bf3adb6aa1f222807e583ec199936  $1/packageurl-js-2.0.1.tgz" |
    sha256sum -c --quiet - || fail "the packageurl-js fetched is not the one pinned"
  tar -xzf "$1/packageurl-js-2.0.1.tgz" -C "$1"
}

# kept_builds DIR [replay]: puts on PATH an sbuild that keeps in DIR the
# files of each build it makes, by all that it was given: its arguments
# (the build directory aside, the .dsc by its bytes) and its environment
# (sbuild.conf by its bytes but for the run's own directory it unpacks in,
# PATH after this sbuild's directory). Given the same again, it hands back
# those files and builds nothing, as the builds are reproducible (the check
# "rebuild" shows it); with replay, it builds nothing at all, and fails on
# what it was never given, showing how that differs from what it was.
kept_builds() {
  mkdir -p "$1" kept-sbuild
  kb_dir=$(cd "$1" && pwd)
  kb_replay=
  [ "${2:-}" != replay ] || kb_replay=1
  cat >kept-sbuild/sbuild <<EOF
#!/bin/sh
set -eu
kept='$kb_dir' replay='$kb_replay' self='$PWD/kept-sbuild'
real='$(command -v sbuild)'
EOF
  cat >>kept-sbuild/sbuild <<'EOF'
dir=
for a; do case $a in --build-dir=*) dir=${a#--build-dir=} ;; esac; done
given() {
  for a; do
    case $a in
      --build-dir=*) ;;
      *.dsc) echo "source package:"; cat "$a" ;;
      *) printf 'argument: %s\n' "$a" ;;
    esac
  done
  env | LC_ALL=C sort | while IFS= read -r v; do
    case $v in
      PWD=* | OLDPWD=* | SHLVL=* | _=*) ;;
      # Where it unpacks, a directory of the run's own on disk or in memory, aside.
      SBUILD_CONFIG=*) printf 'sbuild.conf: %s\n' "$(sed 's#^\($unshare_tmpdir_template = "\)\(/tmp\|/dev/shm\)/\(tundro-run\.[A-Za-z0-9_]*/\)\{0,1\}tundro-sandbox\.[A-Za-z0-9]*/\(build\.[A-Za-z0-9]*/\)\{0,1\}#\1SANDBOX/#' "${v#SBUILD_CONFIG=}")" ;;
      PATH=*) printf 'environment: PATH=%s\n' "${PATH#*"$self:"}" ;;
      *) printf 'environment: %s\n' "$v" ;;
    esac
  done
}
given "$@" >"$kept/given.$$"
trap 'rm -f "$kept/given.$$"' EXIT
key=$(sha256sum <"$kept/given.$$" | cut -c1-16)
if [ -d "$kept/$key" ]; then cp "$kept/$key"/* "$dir/"; exit 0; fi
if [ -n "$replay" ]; then
  # The kept build whose inputs differ least, and how.
  nearest= least=
  for f in "$kept"/*.given; do
    [ -e "$f" ] || continue
    n=$(diff "$f" "$kept/given.$$" | grep -c '^[<>]' || true)
    [ -n "$least" ] && [ "$n" -ge "$least" ] || { least=$n nearest=$f; }
  done
  echo "kept sbuild: no build kept was given this (sbuild $*)${nearest:+; the nearest kept differs:}" >&2
  [ -z "$nearest" ] || diff "$nearest" "$kept/given.$$" >&2 || true
  exit 1
fi
"$real" "$@"
rm -rf "$kept/$key.new" && mkdir "$kept/$key.new" && cp "$dir"/* "$kept/$key.new/" &&
  mv "$kept/given.$$" "$kept/$key.given" && mv "$kept/$key.new" "$kept/$key"
EOF
  chmod +x kept-sbuild/sbuild
  PATH=$PWD/kept-sbuild:$PATH
}

# guard_dir PID: the directory of its own that the run scripts/lib/guarded
# started as PID gave what it runs, once it runs.
guard_dir() {
  gd_i=0
  while [ $gd_i -lt 100 ]; do
    for gd_child in $(pgrep -P "$1"); do
      tr '\0' '\n' <"/proc/$gd_child/environ" 2>/dev/null | sed -n 's/^TUNDRO_GUARD_DIR=//p' && return 0
    done
    sleep 0.1
    gd_i=$((gd_i + 1))
  done
  fail "the run $1 gave what it runs no directory of its own"
}

# waited_for PIDS PID: waits, up to ten minutes, until a tool of the
# check's own has written its process id into the file PIDS, while PID
# runs; the check ends it by that id (ended_by, and at_exit "killed PIDS").
waited_for() {
  wf_i=0
  until [ -s "$1" ]; do
    kill -0 "$2" 2>/dev/null && [ $wf_i -lt 6000 ] || return 1
    sleep 0.1
    wf_i=$((wf_i + 1))
  done
}

# killed PIDS: each process whose id the file PIDS holds, killed.
killed() {
  [ ! -s "$1" ] || kill -KILL $(cat "$1") 2>/dev/null || true
}

# ended_by SIGNAL PID WHAT PATTERN: sends SIGNAL to the guarded run PID,
# which must then end within 15 s, removing its directory and leaving no
# process whose command line starts with PATTERN (the tool it waited on).
ended_by() {
  eb_dir=$(guard_dir "$2")
  # The tool's processes among the run's own, not another check's.
  eb_tools=$(ps -eo pid=,ppid=,args= | awk -v root="$2" -v pat="^$4" '
    { line = $0; sub(/^ *[0-9]+ +[0-9]+ /, "", line); parent[$1] = $2; command[$1] = line }
    END { for (p in command) if (command[p] ~ pat) { q = p; while (q in parent && q != root) q = parent[q]; if (q == root) print p } }')
  [ -n "$eb_tools" ] || fail "$3 runs no $4 of its own to be ended with it"
  kill -"$1" "$2"
  # By the clock, as the guard counts its 10 s, however loaded the machine.
  eb_end=$(($(date +%s) + 15))
  while kill -0 "$2" 2>/dev/null && [ "$(date +%s)" -lt "$eb_end" ]; do sleep 0.1; done
  ! kill -0 "$2" 2>/dev/null || fail "$3 is not ended 15 s after SIG$1"
  wait "$2" || true
  # A zombie has ended: only its reaping is left.
  for eb_tool in $eb_tools; do
    case $(ps -o stat= -p "$eb_tool" 2>/dev/null) in "" | Z*) ;; *) fail "SIG$1 to $3 left the tool it waited on running" ;; esac
  done
  [ ! -e "$eb_dir" ] || fail "SIG$1 to $3 left $eb_dir: $(find "$eb_dir" | head -n 5)"
}
