#!/bin/sh
# The upgrade every Debian 12 user of tundro makes: a fresh Debian 12
# system installs tundro and its keyring package by the README's apt steps
# from the web host's first state that apt_states made, upgrades to Debian
# 13 with both installed, runs tundro and updates apt there, and purges
# both, leaving no source or key of tundro's (upgrade_client.sh).
. "${0%/*}/lib.sh"
in_checkout
states=${TUNDRO_WORK%/*}/apt_states/with
[ -s "$states/release" ] || fail "no web host's states in $states: apt_states made none"
fresh_work
mkdir with
cp -a "$states/states/r1" with/web
cp "$states/apt" "$states/removal" "$TUNDRO_SOURCE_DIR/tests/upgrade_client.sh" with/
awk '/^Package: / { p = $2 } /^Version: / && p == "tundro" { print $2 }' \
  "with/web/apt/dists/stable/main/binary-$TUNDRO_DEB_ARCH/Packages" >with/release
client_says "upgrade_client: tundro $(cat with/release) and its keyring, installed on Debian 12, ran on 13 and were purged, leaving nothing"
run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with bookworm -- sh /root/with/upgrade_client.sh
client_said client.log
