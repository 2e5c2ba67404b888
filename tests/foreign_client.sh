#!/bin/sh
# Run by foreign.sh in a fresh amd64 Debian system, with a release's web
# host in /root/with/web and the README's steps beside it.
set -eu
with=/root/with
fail() { echo "foreign_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
release=$(cat "$with/release")
cp -a "$with/web" /srv/tundro
# steps FILE...: the README's steps, run in one shell as a user pastes them.
steps() {
  (cd /root && cat "$@" >steps && sh -e steps) >/root/steps.log 2>&1 || { cat /root/steps.log; fail "the README's steps fail: $*"; }
}
# The tarball steps of this machine first: they install what the rest use,
# from the system's own archive, which is then left out, as it has no
# packages of the other architectures to offer.
steps "$with/tools" "$with/check" "$with/tarball"
rm /usr/local/bin/tundro
# The certificates the apt steps install first come from there too.
apt-get install -y ca-certificates >install.log 2>&1 || { cat install.log; fail "cannot install ca-certificates"; }
rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*
steps "$with/apt"
# The keyring package's source names the maker's host, which this one stands for.
sed -i 's|^URIs: https\{0,1\}://[^/]*/|URIs: file:///srv/tundro/|' /etc/apt/sources.list.d/tundro.sources
names=
while read -r arch machine; do
  dpkg --add-architecture "$arch"
  apt-get update >update.log 2>&1 || { cat update.log; fail "apt-get update fails with $arch added"; }
  ! grep -q '^[EW]:' update.log || { cat update.log; fail "apt-get update warns with $arch added"; }
  apt-get install -y "tundro:$arch" >install.log 2>&1 || { cat install.log; fail "apt-get cannot install tundro:$arch"; }
  [ "$(dpkg-query -W -f '${Architecture} ${Version}' tundro)" = "$arch $release" ] ||
    fail "apt-get installed tundro $(dpkg-query -W -f '${Architecture} ${Version}' tundro), not $arch $release"
  [ "$(tundro --version)" = "tundro version $release" ] || fail "tundro:$arch prints $(tundro --version)"
  sed "s/^m=\$(uname -m) /m=$machine /" "$with/tarball" >"/root/tarball-$arch"
  steps "$with/check" "/root/tarball-$arch"
  [ "$(/usr/local/bin/tundro --version)" = "tundro version $release" ] || fail "the $machine tarball's tundro does not run"
  rm /usr/local/bin/tundro
  names=$names${names:+,}$arch
done <"$with/architectures"
# The one installed is the last architecture's, which apt names with it.
apt-get purge -y "tundro:$(dpkg-query -W -f '${Architecture}' tundro)" >purge.log 2>&1 || { cat purge.log; fail "apt-get purge failed"; }
[ ! -e /usr/bin/tundro ] || fail "apt-get purge left /usr/bin/tundro"
cat "$with/said"
