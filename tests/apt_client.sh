#!/bin/sh
# Run by apt.sh in a fresh Debian system, with its repositories in
# /root/with: publishes each in turn where a maker would (file:/srv/tundro,
# the address the releases' keyring package names), and uses it as a user
# would, under umask 077: by hand, with a keyring in /etc/apt/keyrings, and
# through the keyring package, across a key rotation.
set -eu
with=/root/with
fail() { echo "apt_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
umask 077
# tundro and its keyring depend on nothing: the system's own archive is
# left out, whose lists would be most of each update's work, the more so
# under emulation.
rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*

# As rsync -a publishes it: modes kept.
publish() {
  rm -rf /srv/tundro
  cp -a "$with/$1" /srv/tundro
}
candidate() { apt-cache policy "${1:-tundro}" | sed -n 's/^ *Candidate: //p'; }
update() {
  apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses the repository $1"; }
  ! grep -q '^[EW]:' update.log || { cat update.log; fail "apt-get update warns about the repository $1"; }
}
refused() {
  publish "$1"
  apt-get update >update.log 2>&1 && { cat update.log; fail "apt-get update takes the repository $1"; }
  [ -z "$(candidate)" ] || [ "$(candidate)" = "(none)" ] || fail "the repository $1 offers tundro $(candidate)"
}
installed() { dpkg-query -W -f '${Version}' "$1"; }
# runs: the installed tundro prints its version, that of the release it
# rebuilds for a rebuild (VERSION+bN).
runs() {
  [ "$(tundro --version)" = "tundro version $(installed tundro | sed 's/+b[1-9][0-9]*$//')" ] ||
    fail "the installed tundro $(installed tundro) prints $(tundro --version)"
}

# By hand: a keyring the admin fetched, installed readable whatever the umask.
install -m 0644 "$with/r1/tundro-archive-keyring.gpg" /etc/apt/keyrings/tundro-archive-keyring.gpg
cat >/etc/apt/sources.list.d/tundro.sources <<'SOURCES'
Types: deb
URIs: file:/srv/tundro
Suites: stable
Components: main
Signed-By: /etc/apt/keyrings/tundro-archive-keyring.gpg
SOURCES
# An index changed after signing, another key's signature, and, to a keyring
# that never got the new key, the release signed by it alone.
for bad in tampered wrongkey r3; do refused $bad; done
publish r1
update r1
# offered R: the newest version of tundro in repository R's index for this architecture.
offered() {
  awk '/^Package: / { p = $2 } /^Version: / && p == "tundro" { print $2 }' \
    "$with/$1/dists/stable/main/binary-$(dpkg --print-architecture)/Packages" | sort -V | tail -n 1
}
[ "$(candidate)" = "$(offered r1)" ] || fail "the repository offers tundro $(candidate)"
rm /etc/apt/sources.list.d/tundro.sources /etc/apt/keyrings/tundro-archive-keyring.gpg

# Through the keyring package, which brings the source; then upgrades alone,
# to a release that adds the new key and to a rebuild signed by it alone.
publish r1
dpkg -i /srv/tundro/tundro-archive-keyring.deb >dpkg.log 2>&1 || { cat dpkg.log; fail "the keyring package does not install"; }
[ "$(stat -c %a /usr/share/keyrings/tundro-archive-keyring.gpg)" = 644 ] || fail "the installed keyring is not 0644"
update r1
apt-get install -y tundro >install.log 2>&1 || { cat install.log; fail "apt-get install tundro failed"; }
first=$(installed tundro)
runs
line=$(tundro --version)
for r in r2 r3; do
  publish $r
  update $r
  apt-get upgrade -y >upgrade.log 2>&1 || { cat upgrade.log; fail "apt-get upgrade failed from $r"; }
  [ "$(installed tundro)" = "$(offered $r)" ] &&
    [ "$(installed tundro-archive-keyring)" = "$(dpkg-deb -f "$with/$r/tundro-archive-keyring.deb" Version)" ] ||
    fail "apt-get upgrade from $r left tundro $(installed tundro), its keyring $(installed tundro-archive-keyring)"
  runs
  # The rebuild prints what the release it rebuilds does.
  [ $r != r3 ] || [ "$(tundro --version)" = "$line" ] || fail "the rebuild prints another version line"
  line=$(tundro --version)
done
second=$(offered r2)
third=$(installed tundro)

for p in tundro tundro-archive-keyring; do
  dpkg -L $p | while read -r path; do [ -d "$path" ] || echo "$path"; done
done >files
apt-get purge -y tundro tundro-archive-keyring >purge.log 2>&1 || { cat purge.log; fail "apt-get purge failed"; }
! dpkg-query -W -f '${db:Status-Abbrev}\n' tundro tundro-archive-keyring 2>/dev/null | grep -q '^ii' ||
  fail "purging left a package installed"
while read -r path; do [ ! -e "$path" ] || fail "purging left $path"; done <files
for path in /usr/share/doc/tundro /usr/share/doc/tundro-archive-keyring /etc/apt/sources.list.d/tundro.sources; do
  [ ! -e "$path" ] || fail "purging left $path"
done
echo "apt_client: installed $first, upgraded to $second and $third across the key rotation, purged"
