#!/bin/sh
# Builds the Debian packages of the tree under test and has piuparts install
# it into a fresh system of SUITE, run it (piuparts/post_install_tundro),
# and purge it, checking that nothing is left behind.
# Usage: piuparts.sh SUITE
. "${0%/*}/lib.sh"
suite=$1
fresh_work
package_into out
mirror=$("$TUNDRO_SOURCE_DIR/scripts/lib/debian-mirror") || fail "no Debian mirror to make $suite from"
# piuparts copies no file into its system but its scripts.
mkdir scripts
sed "s|@REBUILT@|$(grep -v '^#' "$TUNDRO_SOURCE_DIR/packaging/rebuilt")|" "$TUNDRO_SOURCE_DIR/tests/piuparts/post_install_tundro" >scripts/post_install_tundro
chmod +x scripts/post_install_tundro
# piuparts 1.1 takes the scratch directory that debconf makes during the
# run for a file the package left.
run piuparts.log piuparts -d "$suite" -m "$mirror" --no-upgrade-test \
  --scriptsdir scripts --ignore=/var/cache/debconf/tmp.ci/ out/tundro_*_"$TUNDRO_DEB_ARCH".deb
grep -q 'post_install_tundro' piuparts.log || fail "piuparts did not run tundro"
tail -n 1 piuparts.log
