#!/bin/bash
# packaging/lint-deb.sh DEB: Debian's checks of a package; an error or a
# warning fails (pedantic and informational tags are shown, and pass).
set -eu
deb=${1:?usage: $0 path/to/package.deb}
command -v lintian >/dev/null || { echo "lint-deb: lintian is not installed (tools/setup.sh installs it)" >&2; exit 1; }
[ -f "$deb" ] || { echo "lint-deb: no such package: $deb" >&2; exit 1; }
# As root lintian warns about itself on stderr; that is no finding.
if lintian --info --pedantic --fail-on error,warning "$deb"; then
  echo "lintian: no errors or warnings in $(basename "$deb")"
else
  echo "lintian: errors or warnings in $(basename "$deb")" >&2
  exit 1
fi
