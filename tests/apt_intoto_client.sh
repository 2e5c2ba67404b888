#!/bin/sh
# Run by apt_intoto.sh in a fresh Debian 12 system, with a release's web
# host in /root/with/web and the README's blocks beside it.
set -eu
with=/root/with
fail() { echo "apt_intoto_client: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
read -r release arch key <"$with/release"
cp -a "$with/web" /srv/tundro
perl "$with/serve.pl" /srv/tundro /root/port &
served=$!
trap 'kill $served 2>/dev/null || true' EXIT
i=0
until [ -s /root/port ]; do i=$((i + 1)); [ $i -lt 100 ] || fail "the web host never started"; sleep 0.1; done
host=http://127.0.0.1:$(cat /root/port)
mkdir /root/work
# steps FILE...: the README's blocks, the maker's host this one, run in one shell as a user pastes them.
steps() {
  (cd /root/work && cat "$@" | sed "s|https://tundro\\.example\\.org|$host|g" >steps && sh -e steps) >/root/steps.log 2>&1 ||
    { cat /root/work/steps /root/steps.log; fail "the README's blocks fail: $*"; }
}
steps "$with/apt"
# The keyring package's source names the maker's host, which this one stands for.
sed -i "s|https://tundro\\.example\\.org|$host|" /etc/apt/sources.list.d/tundro.sources
steps "$with/tools" "$with/check" "$with/files" "$with/links" "$with/intoto"
grep -q "In-toto verification for '.*/tundro_${release}_$arch.deb' passed" /tmp/intoto.log ||
  { cat /tmp/intoto.log; fail "apt-transport-in-toto did not verify the package it installed"; }
# refused WHY: apt, with the rebuilder's link as it is now, installs nothing.
refused() {
  : >/tmp/intoto.log
  apt-get clean
  apt-get install -y --reinstall tundro >install.log 2>&1 && { cat install.log; fail "apt installed tundro with $1"; }
  grep -q "In-toto verification for '.*/tundro_${release}_$arch.deb' failed" /tmp/intoto.log ||
    { cat install.log /tmp/intoto.log; fail "apt-transport-in-toto did not refuse the package with $1"; }
}
metadata=/srv/tundro/releases/provenance/$key/sources/tundro/$release/metadata
[ -s "$metadata" ] || fail "no rebuilder's link is published as $metadata"
cp "$with/forged.link" "$metadata"
refused "the rebuilder's link naming another package"
rm "$metadata"
refused "no rebuilder's link"
echo "apt_intoto_client: apt-transport-in-toto installed tundro $release, the build's and the rebuilder's, and refused it with the link forged or gone"
