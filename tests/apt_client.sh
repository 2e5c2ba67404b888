#!/bin/sh
# Run by apt.sh in a fresh Debian system, with the web host's states in
# /root/with/states and the README's steps beside them: serves each state
# in turn as file:///srv/tundro (and some over HTTP too) and follows the
# steps as a user would, under umask 077: the apt source with the key
# embedded, which the keyring package takes over, and the tarball.
set -eu
with=/root/with
fail() { echo "apt_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
umask 077

serve() {
  rm -rf /srv/tundro
  cp -a "$with/states/$1" /srv/tundro
}
# steps NAME...: the README's steps NAME..., run in one shell as a user
# pastes them, from a directory of the user's own.
steps() {
  (cd /root && cat "$with/$1" >steps && shift && for s; do cat "$with/$s"; done >>steps && sh -e steps) >/root/steps.log 2>&1
}
installed() { dpkg-query -W -f '${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null | sed -n 's/^ii  *//p'; }
update() {
  apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses the state $1"; }
  ! grep -q '^[EW]:' update.log || { cat update.log; fail "apt-get update warns about the state $1"; }
}
# refused STATE: apt-get update, with no lists kept from before, fails on STATE.
refused() {
  serve "$1"
  rm -rf /var/lib/apt/lists/*
  apt-get update >update.log 2>&1 && { cat update.log; fail "apt-get update takes the state $1"; }
  [ -z "$(apt-cache madison tundro)" ] || fail "the state $1 offers tundro: $(apt-cache madison tundro)"
}
# offered STATE: the version of tundro that STATE's index offers this architecture.
offered() {
  awk '/^Package: / { p = $2 } /^Version: / && p == "tundro" { print $2 }' \
    "$with/states/$1/apt/dists/stable/main/binary-$(dpkg --print-architecture)/Packages"
}
# runs: the installed tundro prints the version of the release it is, or rebuilds.
runs() {
  [ "$(tundro --version)" = "tundro version $(installed tundro | sed -f "$with/rebuilt")" ] ||
    fail "the installed tundro $(installed tundro) prints $(tundro --version)"
}
# gone: nothing of tundro's is left, nor any source or key for it.
gone() {
  for p in tundro tundro-archive-keyring; do [ -z "$(installed $p)" ] || fail "$p is still installed ($1)"; done
  for path in /usr/bin/tundro /usr/share/doc/tundro /usr/share/doc/tundro-archive-keyring \
    /usr/share/keyrings/tundro-archive-keyring.gpg /etc/apt/keyrings/tundro-archive-keyring.gpg \
    /etc/apt/sources.list.d/tundro.sources /etc/apt/sources.list.d/tundro.sources.by-hand.dpkg-old; do
    [ ! -e "$path" ] || fail "$1 left $path"
  done
  # Nor anything of tundro's in /etc, by any name.
  left=$(find /etc -name '*tundro*' | head -n 3)
  [ -z "$left" ] || fail "$1 left $left"
}

# nothing: neither tundro, its keyring, a tarball's tundro, nor anything a
# stranger planted, is on the system.
nothing() {
  [ ! -e /PLANTED ] && [ -z "$(installed tundro-archive-keyring)" ] && [ -z "$(installed tundro)" ] &&
    [ ! -e /usr/local/bin/tundro ] && [ ! -e /usr/local/share/tundro/release ] ||
    { cat /root/steps.log; fail "$1 installed something"; }
}
# A minimal system. The README's apt steps, given an archive another key
# signed (and its pointer, and a release that is all a stranger's), install
# nothing; they leave the source they wrote, which is removed. Its first
# line brings the certificates from the system's own archive, as the
# tarball's first steps bring their tools.
serve wrongkey
steps apt && fail "the README's apt steps install from an archive another key signed"
nothing "the README's apt steps, given an archive another key signed,"
rm /etc/apt/sources.list.d/tundro.sources
steps tools || { cat /root/steps.log; fail "the README's first tarball step fails"; }
# Debian 13 on has no gpgv, nor do the steps bring it: they take apt's sqv.
[ "$(. /etc/os-release && echo "$VERSION_CODENAME")" = bookworm ] || ! command -v gpgv >/dev/null ||
  fail "gpgv is on this system, whose tarball steps must need sqv alone"
# The tarball steps refuse a stranger's release that agrees with itself, a
# changed tarball under the genuine sums, the next release's directory
# holding this one's sums, and a pointer past its Valid-Until.
for state in wrongkey evil rollback expired; do
  serve "$state"
  steps check tarball && fail "the README's tarball steps install from the state $state"
  nothing "the README's tarball steps, given the state $state,"
done
# The tarball, as the README says, and every file of the release, and its
# rebuilders counted, in that shell and directory: both signed it. The
# system's own archive brings sqv where the system has none.
serve r1
steps check tarball || { cat /root/steps.log; fail "the README's tarball steps fail"; }
[ "$(/usr/local/bin/tundro --version)" = "tundro version $(offered r1)" ] || fail "the tarball's tundro does not run"
[ "$(cat /usr/local/share/tundro/release)" = "$(offered r1)" ] || fail "the tarball's install did not record $(offered r1)"
steps check tarball all rebuilders || { cat /root/steps.log; fail "the README's steps do not verify every file of the release, rebuilt"; }
[ "$(tail -n 1 /root/steps.log)" = rebuilt ] || { cat /root/steps.log; fail "the README's steps do not end saying rebuilt"; }
rm /usr/local/bin/tundro /usr/local/share/tundro/release
# Each case of the rebuilders' block: refused unless both rebuilders signed.
sh "$with/rebuilt_cases.sh" "$with/rebuilt-cases" "/srv/tundro/releases/$(offered r1)" "$with/rebuilders" ||
  fail "the README's block counts the rebuilders otherwise than it must (above)"
# tundro and its keyring depend on nothing: the system's own archive, which
# brought the certificates, curl, xz and sqv, is left out from here,
# whose lists would be most of each update's work. It brings man-db first,
# which the README's manual step installs: that step then finds it there.
apt-get install -y man-db >man-db.log 2>&1 || { cat man-db.log; fail "the system's own archive brings no man-db"; }
rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*

# The README's apt source written under another name, with the key it
# embeds: the keyring package refuses to take over, saying why, and apt
# goes on reading its sources.
serve r1
sed 's|/etc/apt/sources.list.d/tundro\.sources|/etc/apt/sources.list.d/tundro-mine.sources|' "$with/apt" >/root/mine
(cd /root && sh -e mine) >mine.log 2>&1 && { cat mine.log; fail "the keyring package took over beside a source of another name"; }
grep -q '^tundro-archive-keyring: /etc/apt/sources.list.d/tundro-mine.sources names file:///srv/tundro/apt too' mine.log ||
  { cat mine.log; fail "the keyring package does not say which source stops it"; }
[ -z "$(installed tundro-archive-keyring)" ] && [ ! -e /etc/apt/sources.list.d/tundro.sources ] ||
  fail "the keyring package was installed beside a source of another name"
update "the source of another name, once the keyring package refused"
apt-get purge -y tundro >purge.log 2>&1 || { cat purge.log; fail "cannot purge tundro after the keyring package refused"; }
rm /etc/apt/sources.list.d/tundro-mine.sources
# The README's apt steps, pasted whole: the keyring package takes over the
# source written by hand.
steps apt || { cat /root/steps.log; fail "the README's apt steps fail"; }
[ -e /etc/apt/sources.list.d/tundro.sources.by-hand.dpkg-old ] || fail "the keyring package did not set aside the source written by hand"
grep -qx 'Signed-By: /usr/share/keyrings/tundro-archive-keyring.gpg' /etc/apt/sources.list.d/tundro.sources ||
  fail "the apt source is not the keyring package's"
[ "$(installed tundro)" = "$(offered r1)" ] || { cat /root/steps.log; fail "the README's apt steps installed no tundro $(offered r1)"; }
[ "$(stat -c %a /usr/share/keyrings/tundro-archive-keyring.gpg)" = 644 ] || fail "the installed keyring is not 0644"
runs
# The manual, as the README has a minimal system read it.
steps manual || { cat /root/steps.log; fail "the README's manual step fails"; }
grep -q '^TUNDRO(1)' /root/steps.log || { cat /root/steps.log; fail "man tundro shows no manual page"; }
# A tarball's tundro comes first on the PATH, as the README warns.
cp /usr/bin/tundro /usr/local/bin/tundro
[ "$(command -v tundro)" = /usr/local/bin/tundro ] || fail "a tundro in /usr/local/bin is not the one on the PATH"
rm /usr/local/bin/tundro
steps removal || { cat /root/steps.log; fail "the README's removal fails"; }
gone "the README's removal"

# An index changed after signing, another key's signature, a Release past
# its Valid-Until, and, to a keyring that never got the new key, the
# release signed by it alone; the expired one re-signed is taken.
steps apt || { cat /root/steps.log; fail "the README's apt steps fail again"; }
for bad in tampered wrongkey expired r3; do
  refused $bad
  [ $bad != expired ] || grep -q 'is expired' update.log || { cat update.log; fail "apt-get update refuses the expired Release for another reason"; }
done
serve resigned
update resigned
steps removal || { cat /root/steps.log; fail "the README's removal fails"; }
gone "the README's removal, after the refusals"

# Upgrades alone, at every state of the next release's publish, and across
# the key rotation.
serve r1
steps apt || { cat /root/steps.log; fail "the README's apt steps fail"; }
first=$(installed tundro)
# An update spanning the turn of dists: the InRelease of before, the
# indexes of after, which apt fetches by the hashes it names; from no
# lists, so that it fetches them all. Over HTTP, as a web host serves
# them: apt 3.0 takes a file: source's indexes by name. Then a client that
# read the InRelease of either publish before the last, served the last's
# indexes: each finds those its InRelease names, by their hashes.
serve span
perl "$with/serve.pl" /srv/tundro /root/port &
server=$!
i=0
until [ -s /root/port ]; do i=$((i + 1)); [ $i -lt 100 ] || fail "the web server did not start"; sleep 0.1; done
mkdir /root/http
sed "s|^URIs: .*|URIs: http://127.0.0.1:$(cat /root/port)/apt|" /etc/apt/sources.list.d/tundro.sources >/root/http/tundro.sources
over_http="-o Dir::Etc::SourceParts=/root/http -o Dir::Etc::SourceList=/dev/null"
# Each: the state served, the state whose InRelease it holds.
for held in span:r2.2 held.r1:r1 held.r2.4:r2.4; do
  serve "${held%%:*}"
  rm -rf /var/lib/apt/lists/*
  # shellcheck disable=SC2086 # the options' words
  apt-get $over_http update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses ${held%%:*}, an update spanning publishes"; }
  ! grep -q '^[EW]:' update.log || { cat update.log; fail "apt-get update warns of ${held%%:*}, an update spanning publishes"; }
  grep -qF "http://127.0.0.1:$(cat /root/port)/apt stable InRelease" update.log || { cat update.log; fail "the update of ${held%%:*} fetched no InRelease over HTTP"; }
  # shellcheck disable=SC2086
  candidate=$(apt-cache $over_http policy tundro | sed -n 's/^  Candidate: //p')
  [ "$candidate" = "$(offered "${held#*:}")" ] || fail "${held%%:*}, an update spanning publishes, offers $candidate, not $(offered "${held#*:}")"
done
kill "$server"
# Back to the lists of r1, from which the next release's publish is followed.
serve r1
update "r1, after the update spanning the turn"
# The next release waits for its rebuilders: its files are published, but
# stable offers the first alone, and apt takes nothing more.
serve waiting
update waiting
apt-get install -y tundro >install.log 2>&1 && apt-get upgrade -y >>install.log 2>&1 ||
  { cat install.log; fail "apt-get install or upgrade fails while the next release waits"; }
[ "$(installed tundro)" = "$first" ] || fail "while the next release waits for its rebuilders, apt took tundro $(installed tundro)"
[ "$(offered waiting)" = "$first" ] || fail "the waiting state's stable offers $(offered waiting)"
for step in 1 2 3 4; do
  serve "r2.$step"
  # A client that updated at the step before fetches its candidate at this one.
  (cd /tmp && apt-get download tundro) >download.log 2>&1 ||
    { cat download.log; fail "the candidate of the state before r2.$step cannot be fetched at r2.$step"; }
  update "r2.$step"
  apt-get install -y tundro >install.log 2>&1 && apt-get upgrade -y >>install.log 2>&1 ||
    { cat install.log; fail "apt-get install or upgrade fails at step $step of publishing r2"; }
  runs
done
[ "$(installed tundro)" = "$(offered r2.4)" ] || fail "publishing r2 ended with tundro $(installed tundro), not $(offered r2.4)"
[ ! -e /PLANTED ] || fail "a planted package ran"
second=$(installed tundro)
line=$(tundro --version)
# Rolled back: the second release's tarball installed by the README's
# steps, the first release's pointer, still valid, is refused, and the
# tarball stays; read first, not refused before it is read.
serve r2.4
steps check tarball || { cat /root/steps.log; fail "the README's tarball steps fail at $second"; }
serve r1
steps check tarball && fail "the README's steps take a pointer to $first where the tarball of $second was installed"
[ "$(cat /usr/local/share/tundro/release)" = "$second" ] && [ "$(/usr/local/bin/tundro --version)" = "$line" ] ||
  fail "the README's steps given a pointer to $first replaced the tarball of $second"
read_pointer=$(ls -t /tmp/tmp.*/newest.txt | head -n 1)
grep -qx "Version: $first" "$read_pointer" || fail "the README's check refused the rolled-back pointer before reading it"
rm /usr/local/bin/tundro /usr/local/share/tundro/release
serve r3
update r3
apt-get upgrade -y >upgrade.log 2>&1 || { cat upgrade.log; fail "apt-get upgrade failed from r3"; }
[ "$(installed tundro)" = "$(offered r3)" ] || fail "apt-get upgrade from r3 left tundro $(installed tundro)"
runs
# The rebuild prints what the release it rebuilds does.
[ "$(tundro --version)" = "$line" ] || fail "the rebuild prints another version line"
third=$(installed tundro)
# Rolled back on apt's side: the archive before the rebuild, still valid,
# takes nothing back.
serve r2.4
apt-get update >update.log 2>&1 || true
apt-get upgrade -y >upgrade.log 2>&1 || { cat upgrade.log; fail "apt-get upgrade failed from r2.4 after r3"; }
[ "$(installed tundro)" = "$third" ] || fail "the archive of $second, served after its rebuild, took tundro back to $(installed tundro)"
steps removal || { cat /root/steps.log; fail "the README's removal fails"; }
gone "the README's removal, after upgrades across the key rotation"
cat "$with/said"
