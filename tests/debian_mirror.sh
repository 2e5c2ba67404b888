#!/bin/sh
# Checks that scripts/lib/debian-mirror names the mirror of the host's suite
# from fixture apt sources, as apt reads them: deb822 and one-line, CRLF
# line ends, and passing over disabled, source-only, other suites' and
# cdrom entries.
. "${0%/*}/lib.sh"
fresh_work
unset TUNDRO_MIRROR
mirror=$TUNDRO_SOURCE_DIR/scripts/lib/debian-mirror
# sources NAME KIND TEXT: a fixture /etc for bookworm whose sources KIND
# (sources, a deb822 file, or list, a one-line file) hold TEXT, \n for a line feed.
sources() {
  mkdir -p "$1/apt/sources.list.d"
  echo VERSION_CODENAME=bookworm >"$1/os-release"
  printf "$3" >"$1/apt/sources.list.d/debian.$2"
}
mirror_case() {
  sources "$name" "$kind" "$text"
  got=$("$mirror" "$name" 2>/dev/null) || got=none
  [ "$got" = "$want" ] || fail "$name: gave $got, not $want"
}
while IFS='|' read -r name kind text want; do
  expect "$name" mirror_case </dev/null
done <<'CASES'
deb822|sources|Types: deb\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main\n|http://a.example/debian
crlf|sources|Types: deb\r\nURIs: http://a.example/debian\r\nSuites: bookworm\r\nComponents: main\r\n|http://a.example/debian
disabled|sources|Types: deb\nEnabled: no\nURIs: http://off.example/debian\nSuites: bookworm\nComponents: main\n\nTypes: deb\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main\n|http://a.example/debian
source-only|sources|Types: deb-src\nURIs: http://src.example/debian\nSuites: bookworm\nComponents: main\n\nTypes: deb deb-src\nURIs: http://a.example/debian\nSuites: bookworm bookworm-updates\nComponents: main\n|http://a.example/debian
other-suite|sources|Types: deb\nURIs: http://sec.example/debian-security\nSuites: bookworm-security\nComponents: main\n|none
one-line|list|deb [signed-by=/k.gpg check-valid-until=no] http://a.example/debian bookworm main\n|http://a.example/debian
cdrom|list|deb cdrom:[Debian GNU/Linux 12]/ bookworm main\ndeb-src http://src.example/debian bookworm main\ndeb http://a.example/debian bookworm main\r\n|http://a.example/debian
CASES
# --security: the archive that serves bookworm-security.
sources security sources 'Types: deb\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main\n\nTypes: deb\nURIs: http://sec.example/debian-security\nSuites: bookworm-security\nComponents: main\n'
[ "$("$mirror" --security security)" = http://sec.example/debian-security ] || fail "--security does not name the security archive"
cases_done
