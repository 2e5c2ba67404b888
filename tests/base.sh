#!/bin/sh
# Makes, or finds cached, scripts/in-debian's base system of SUITE for ARCH
# and runs a command in it that says its architecture, ahead of the checks
# that use it, so that making it (minutes) runs beside the releases they
# wait for.
# Usage: base.sh SUITE ARCH
. "${0%/*}/lib.sh"
[ "$(id -u)" = 0 ] || skip "in-debian runs as root"
in_checkout
suite=$1 arch=$2
if [ "$arch" != "$TUNDRO_DEB_ARCH" ]; then
  [ -e "/proc/sys/fs/binfmt_misc/$(qemu "$arch")" ] ||
    skip "no $(qemu "$arch") in binfmt_misc to run a $arch system (./scripts/install-deps arm64)"
fi
fresh_work
run base.log "$TUNDRO_SOURCE_DIR/scripts/in-debian" --arch "$arch" "$suite" -- dpkg --print-architecture
tail -n 1 base.log | grep -qx "$arch" || { cat base.log; fail "the $suite base system is not one of $arch"; }
