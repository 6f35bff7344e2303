#!/bin/bash
# hidpi_pointer_test.sh path/to/pulsoro: the hand pointer over the about
# panel's logo, at scale 1 and 2: the large picture at scale 2, and the hot
# spot on the tip of the finger in both (12, 9 logical pixels).
set -u
PULSORO=${1:?usage: $0 path/to/pulsoro}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "hidpi_pointer: no X display; skipped" >&2
  exit 77
fi
work=$(mktemp -d /tmp/pulsoro-pointer.XXXXXX)
app=""
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config
status=0

pointer_over_logo() { # scale -> prints the pointer's picture and hot spot
  local scale=$1 win="" i
  QT_SCALE_FACTOR=$scale "$PULSORO" 2>"$work/err" &
  app=$!
  for i in $(seq 100); do
    win=$(xdotool search --name '^Pulsoro!$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "no window at scale $scale" >&2; return 1; }
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The info button, then the logo on the panel at the screen's top-left.
  xdotool mousemove $((X + 100 * scale)) $((Y + 150 * scale)) click 1
  sleep 0.5
  xdotool mousemove $((20 * scale)) $((270 * scale))
  sleep 0.3
  /usr/bin/python3 "$here/cursor_image.py"
  kill "$app"; wait "$app" 2>/dev/null; app=""
}

for case in "1 32x32 hot 12,9" "2 64x64 hot 24,18"; do
  scale=${case%% *}
  want=${case#* }
  got=$(pointer_over_logo "$scale") || { status=1; continue; }
  if [ "$got" = "$want" ]; then
    echo "ok: scale $scale: $got"
  else
    echo "FAIL: scale $scale: the pointer is $got, not $want" >&2
    status=1
  fi
done
exit $status
