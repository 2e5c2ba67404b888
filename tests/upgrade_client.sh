#!/bin/sh
# Run by upgrade.sh in a fresh Debian 12 system, with a web host's state in
# /root/with/web and the README's apt steps beside it.
set -eu
with=/root/with
fail() { echo "upgrade_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
release=$(cat "$with/release")
# A mirror's hiccup is retried, not taken for tundro's fault.
echo 'Acquire::Retries "5";' >/etc/apt/apt.conf.d/80retries
cp -a "$with/web" /srv/tundro
debian() { sed -n 's/^VERSION_ID="\(.*\)"$/\1/p' /etc/os-release; }
[ "$(debian)" = 12 ] || fail "the system is Debian $(debian), not 12"
(cd /root && sh -e "$with/apt") >apt.log 2>&1 || { cat apt.log; fail "the README's apt steps fail on Debian 12"; }
installed() { dpkg-query -W -f '${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null | sed -n 's/^ii  *//p'; }
[ "$(installed tundro)" = "$release" ] && [ -n "$(installed tundro-archive-keyring)" ] ||
  fail "the README's apt steps installed tundro $(installed tundro) and its keyring $(installed tundro-archive-keyring)"
# To Debian 13, as its release notes have it: the sources turned, then a full upgrade.
sed -i 's/\bbookworm\b/trixie/g' /etc/apt/sources.list
{ apt-get update && apt-get full-upgrade -y -o Dpkg::Options::=--force-confold; } >upgrade.log 2>&1 ||
  { tail -n 40 upgrade.log; fail "the upgrade to Debian 13 fails with tundro installed"; }
[ "$(debian)" = 13 ] || fail "the upgrade ended on Debian $(debian), not 13"
[ "$(installed tundro)" = "$release" ] && [ -n "$(installed tundro-archive-keyring)" ] || fail "the upgrade removed tundro or its keyring"
[ "$(tundro --version)" = "tundro version $release" ] || fail "tundro prints $(tundro --version) on Debian 13"
apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update fails on Debian 13 with tundro's source"; }
! grep -q '^[EW]:' update.log || { cat update.log; fail "apt-get update warns on Debian 13 with tundro's source"; }
grep -q 'tundro/apt stable' update.log || { cat update.log; fail "apt-get update on Debian 13 read no tundro source"; }
(cd /root && sh -e "$with/removal") >removal.log 2>&1 || { cat removal.log; fail "the README's removal fails on Debian 13"; }
for p in tundro tundro-archive-keyring; do [ -z "$(installed $p)" ] || fail "$p is still installed after the README's removal"; done
left=$(ls -d /etc/apt/sources.list.d/tundro* /etc/apt/keyrings/tundro* /usr/share/keyrings/tundro* /usr/bin/tundro 2>/dev/null || true)
[ -z "$left" ] || fail "the README's removal left $left"
grep -rl tundro /etc/apt 2>/dev/null | grep -v '/etc/apt/apt.conf.d/80retries' && fail "a source or key of tundro's is left in /etc/apt"
cat "$with/said"
