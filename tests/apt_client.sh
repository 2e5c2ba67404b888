#!/bin/sh
# Run by apt.sh in a fresh Debian system, with its repositories in
# /root/with: publishes each in turn where a maker would, and uses it as a
# user would, through a deb822 source with Signed-By.
set -eu
with=/root/with
fail() { echo "apt_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive

install -m 0644 "$with/tundro-archive-keyring.gpg" /usr/share/keyrings/
cat >/etc/apt/sources.list.d/tundro.sources <<'SOURCES'
Types: deb
URIs: file:/srv/tundro
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/tundro-archive-keyring.gpg
SOURCES
publish() {
  rm -rf /srv/tundro
  cp -R "$with/$1" /srv/tundro
}
candidate() { apt-cache policy tundro | sed -n 's/^ *Candidate: //p'; }

# What apt must refuse: an index changed after signing, another key's
# signature. Neither may leave a candidate behind.
for bad in tampered wrongkey; do
  publish $bad
  apt-get update >update.log 2>&1 && { cat update.log; fail "apt-get update takes the $bad repository"; }
  [ -z "$(candidate)" ] || [ "$(candidate)" = "(none)" ] || fail "the $bad repository offers tundro $(candidate)"
done

publish old
apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses the repository"; }
grep -q '^[EW]:' update.log && { cat update.log; fail "apt-get update warns about the repository"; }
apt-get install -y tundro >install.log 2>&1 || { cat install.log; fail "apt-get install tundro failed"; }
old=$(dpkg-query -W -f '${Version}' tundro)
[ "$(tundro --version)" = "tundro version $old" ] || fail "the installed tundro prints $(tundro --version)"

publish new
apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses the newer repository"; }
apt-get upgrade -y >upgrade.log 2>&1 || { cat upgrade.log; fail "apt-get upgrade failed"; }
new=$(dpkg-query -W -f '${Version}' tundro)
[ "$new" != "$old" ] && dpkg --compare-versions "$new" gt "$old" || fail "apt-get upgrade kept tundro $old"
[ "$(tundro --version)" = "tundro version $new" ] || fail "the upgraded tundro prints $(tundro --version)"

dpkg -L tundro | while read -r path; do [ -d "$path" ] || echo "$path"; done >files
apt-get purge -y tundro >purge.log 2>&1 || { cat purge.log; fail "apt-get purge failed"; }
dpkg-query -W -f '${db:Status-Abbrev}' tundro 2>/dev/null | grep -q '^ii' && fail "tundro is still installed"
while read -r path; do [ ! -e "$path" ] || fail "purging left $path"; done <files
[ ! -e /usr/share/doc/tundro ] || fail "purging left /usr/share/doc/tundro"
echo "apt_client: installed $old, upgraded to $new, purged"
