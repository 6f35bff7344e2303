#!/bin/bash
# packaging/lint-deb.sh FILE...: Debian's checks (lintian --pedantic) of
# packages: a .changes (the source package, the binary packages and the
# build's record it names), a .dsc or a .deb. Every tag is shown; an error
# or a warning fails.
set -eu
[ $# -gt 0 ] || { echo "usage: $0 pulsoro_<version>_<arch>.changes | .dsc | .deb ..." >&2; exit 1; }
command -v lintian >/dev/null || { echo "lint-deb: lintian is not installed (tools/setup.sh installs it)" >&2; exit 1; }
for f in "$@"; do [ -f "$f" ] || { echo "lint-deb: no such file: $f" >&2; exit 1; }; done
names=$(for f in "$@"; do basename "$f"; done | tr '\n' ' ')
# As root lintian warns about itself on stderr; that is no finding.
if lintian --info --pedantic --fail-on error,warning "$@"; then
  echo "lintian $(lintian --print-version): no errors or warnings in ${names% }"
else
  echo "lintian: errors or warnings in ${names% }" >&2
  exit 1
fi
