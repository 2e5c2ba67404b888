#!/bin/sh
# A fresh system of SUITE, where a user follows the README as written
# (apt_client.sh) through the web host's states that apt_states.sh made:
# the stranger's states install nothing, each state of the second
# release's publish serves an install and an upgrade, an update that spans
# its turn of dists gets the whole old state, and apt refuses an index
# changed after signing, another key's signature, an expired Release (until
# re-signed) and, to a keyring that never got the new key, the third
# release. With ARCH (arm64), the system is one of ARCH, run through
# qemu-user, and takes that architecture's package from the same archive.
# Usage: apt.sh SUITE [ARCH]
. "${0%/*}/lib.sh"
suite=$1 arch=${2:-$TUNDRO_DEB_ARCH}
if [ "$arch" != "$TUNDRO_DEB_ARCH" ]; then
  [ -e "/proc/sys/fs/binfmt_misc/$(qemu "$arch")" ] ||
    skip "no $(qemu "$arch") in binfmt_misc to run a $arch system (./scripts/install-deps arm64)"
fi
from_apt_states
cp "$TUNDRO_SOURCE_DIR/tests/apt_client.sh" "$TUNDRO_SOURCE_DIR/tests/rebuilt_cases.sh" "$TUNDRO_SOURCE_DIR/tests/serve.pl" \
  "$TUNDRO_SOURCE_DIR/packaging/rebuilt" with/

client_says "apt_client: installed $release, upgraded to $release+r2 and $release+r2+b1 across the key rotation, purged"
run client.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --with with --arch "$arch" "$suite" -- sh /root/with/apt_client.sh
client_said client.log
