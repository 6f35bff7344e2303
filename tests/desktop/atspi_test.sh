#!/bin/bash
# atspi_test.sh path/to/pulsoro: the real program on the X display, read and
# driven by an at-spi client over a private accessibility bus.
# Debian's python: pyatspi is a Debian package, not a pip one.
set -u
PULSORO=${1:?usage: $0 path/to/pulsoro}
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "atspi_test: python3-pyatspi is missing" >&2; exit 1; }
work=$(mktemp -d /tmp/pulsoro-atspi.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"
exec bash "$here/a11y_session.sh" bash -c '
  "$1" 2>"$2/app.err" &
  app=$!
  /usr/bin/python3 "$3/atspi_client.py"; status=$?
  kill $app 2>/dev/null; wait $app 2>/dev/null
  [ $status -eq 0 ] || sed "s/^/  app: /" "$2/app.err" >&2
  exit $status' atspi "$PULSORO" "$work" "$here"
