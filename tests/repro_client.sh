#!/bin/sh
# Run by repro.sh in a fresh system of Debian's testing or unstable, with
# the web host's states in /root/with/states and the README's steps beside
# them, served over HTTP as tundro.test, a name for 127.0.0.1.
set -eu
with=/root/with
fail() { echo "repro_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
release=$(cat "$with/release")
perl "$with/serve.pl" /srv/tundro /root/port &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
i=0
until [ -s /root/port ]; do i=$((i + 1)); [ $i -lt 100 ] || fail "the web server did not start"; sleep 0.1; done
host=http://tundro.test:$(cat /root/port)
echo '127.0.0.1 tundro.test' >>/etc/hosts
# serve STATE: the web host as it was then, no package nor index of it kept from before.
serve() { rm -rf /srv/tundro /var/lib/apt/lists/*tundro.test* && cp -a "$with/states/$1" /srv/tundro && apt-get clean; }
# steps FILE...: the README's steps, run in one shell as a user pastes them, from the host.
steps() {
  (cd /root/work && for f; do cat "$with/$f"; done | sed "s|file:///srv/tundro|$host|g" >steps && sh -e steps) >/root/steps.log 2>&1 ||
    { cat /root/steps.log; fail "the README's steps fail: $*"; }
}
installed() { dpkg-query -W -f '${db:Status-Abbrev}${Version}' "$1" 2>/dev/null | sed -n 's/^ii *//p'; }
mkdir /root/work
cd /root
serve r1
steps tools
steps apt
[ "$(installed tundro)" = "$release" ] || fail "the README's apt steps installed no tundro $release"
# The keyring package's source names the maker's host, which this one stands for.
sed -i "s|^URIs: .*|URIs: $host/apt|" /etc/apt/sources.list.d/tundro.sources
steps check repro
grep -q "^URIs: reproduced+$host/apt\$" /etc/apt/sources.list.d/tundro.sources ||
  fail "the README's block did not turn tundro's source to repro-threshold: $(grep '^URIs:' /etc/apt/sources.list.d/tundro.sources)"
cp /etc/repro-threshold.conf /root/config
# Each rebuilder's host name, as the maker's DNS gives it.
sed -n 's|^url = "http://\([^:/]*\).*|127.0.0.1 \1|p' /root/config >>/etc/hosts
[ "$(grep -c '\.rebuilders\.tundro\.test$' /etc/hosts)" = 2 ] || fail "the configuration names no two rebuilders' hosts: $(cat /root/config)"
apt-get purge -y tundro >purge.log 2>&1 || { cat purge.log; fail "cannot purge tundro"; }
# attested STATE: from STATE, apt installs tundro through repro-threshold.
attested() {
  serve "$1"
  apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses $1"; }
  apt-get install -y tundro >install.log 2>&1 || { cat install.log; fail "apt refuses tundro from $1"; }
  grep -q "^Get:[0-9]* reproduced+$host/apt .* tundro " install.log || { cat install.log; fail "apt fetched tundro from $1 not through repro-threshold"; }
  [ "$(tundro --version)" = "tundro version $release" ] || fail "tundro from $1 prints $(tundro --version)"
  apt-get purge -y tundro >purge.log 2>&1 || { cat purge.log; fail "cannot purge tundro"; }
}
# refused STATE WHY: from STATE, apt installs no tundro, repro-threshold saying WHY.
refused() {
  serve "$1"
  apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses $1"; }
  apt-get install -y tundro >install.log 2>&1 && { cat install.log; fail "apt installs tundro from $1"; }
  grep -qF "$2" install.log || { cat install.log; fail "no word of \"$2\" from apt, refusing tundro from $1"; }
  [ -z "$(installed tundro)" ] || fail "apt left tundro $(installed tundro) installed from $1"
}
attested r1
refused repro.one "only 1/2"
refused repro.other "only 1/2"
refused repro.unpinned "only 1/2"
refused repro.unattested "only 0/2"
# A package changed on the host, under the genuine indexes: no rebuilder attested those bytes.
refused repro.changed "only 0/2"
# One rebuilder's key given twice, under two names, at two hosts that
# serve its attestations, counts once.
awk '/^\[\[trusted_rebuilder\]\]$/ { n++ } n < 2' /root/config >/etc/repro-threshold.conf
awk '/^\[\[trusted_rebuilder\]\]$/ { n++ } n == 1' /root/config |
  sed 's/^name = "\(.*\)"$/name = "\1 again"/; s/\.rebuilders\.tundro\.test:/.rebuilders.again.tundro.test:/' >>/etc/repro-threshold.conf
sed -n 's|^url = "http://\([^:/]*\.again\.tundro\.test\).*|127.0.0.1 \1|p' /etc/repro-threshold.conf >>/etc/hosts
[ "$(grep -c '^\[\[trusted_rebuilder\]\]$' /etc/repro-threshold.conf)" = 2 ] || fail "the configuration does not name one rebuilder twice"
refused r1 "only 1/2"
cp /root/config /etc/repro-threshold.conf
attested r1
# Upgrades: the second release waits for its attestations.
serve r1
apt-get update >update.log 2>&1 && apt-get install -y tundro >install.log 2>&1 || { cat update.log install.log; fail "cannot install tundro again"; }
serve repro.r2.unattested
apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses the second release"; }
apt-get upgrade -y >upgrade.log 2>&1 && { cat upgrade.log; fail "apt-get upgrade succeeds before the second release is attested"; }
[ "$(installed tundro)" = "$release" ] && grep -qF "only 0/2" upgrade.log ||
  { cat upgrade.log; fail "apt upgraded to tundro $(installed tundro) before its rebuilders attested it"; }
serve r2.4
apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update refuses the second release, attested"; }
apt-get upgrade -y >upgrade.log 2>&1 || { cat upgrade.log; fail "apt-get upgrade fails once the second release is attested"; }
[ "$(installed tundro)" = "$release+r2" ] || { cat upgrade.log; fail "apt did not upgrade to $release+r2 once attested: $(installed tundro)"; }
cat "$with/said"
