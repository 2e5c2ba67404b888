#!/bin/sh
# A fresh system of SUITE (Debian's testing or unstable, which ship
# repro-threshold), where a user follows the README's apt steps and then
# its block that has apt install tundro only as its rebuilders reproduced
# it (repro_client.sh), through the web host's states that apt_states.sh
# made, served on a name that resolves to 127.0.0.1: apt installs tundro
# with both rebuilders' attestations and refuses it with one, with one
# rebuilder's key given twice, with an attestation of other packages or
# by a key not pinned, where the archive offers a package no one attested,
# and where the host serves a package changed; an upgrade takes the next
# release only once its attestations are published.
# Usage: repro.sh SUITE
. "${0%/*}/lib.sh"
suite=$1
from_apt_states
cp "$TUNDRO_SOURCE_DIR/tests/repro_client.sh" "$TUNDRO_SOURCE_DIR/tests/serve.pl" with/
client_says "repro_client: installed $release as both rebuilders attested it, refused it with less, upgraded to $release+r2 once attested"
run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with "$suite" -- sh /root/with/repro_client.sh
client_said client.log
