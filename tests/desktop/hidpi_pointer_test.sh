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

# Waits up to 10 s until a window of the program shows; prints its id. $1:
# its title; with $1 empty, any window of the program but $2 (the panel).
window_of() {
  local id i
  for i in $(seq 100); do
    if [ -n "$1" ]; then
      id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    else
      id=$(xdotool search --onlyvisible --classname pulsoro 2>/dev/null | grep -vx "$2" | head -n1)
    fi
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

pointer_over_logo() { # scale wanted -> prints the pointer's picture and hot spot
  local scale=$1 want=$2 win got i
  QT_SCALE_FACTOR=$scale "$PULSORO" 2>"$work/err" &
  app=$!
  win=$(window_of 'Pulsoro!') || { echo "no window at scale $scale" >&2; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The info button, then the logo on the panel at the screen's top-left.
  xdotool mousemove $((X + 100 * scale)) $((Y + 150 * scale)) click 1
  window_of "" "$win" >/dev/null || { echo "no about panel at scale $scale" >&2; return 1; }
  xdotool mousemove $((20 * scale)) $((270 * scale))
  # The program changes the pointer once it sees the motion.
  for i in $(seq 50); do
    got=$(/usr/bin/python3 "$here/cursor_image.py")
    [ "$got" = "$want" ] && break
    sleep 0.1
  done
  echo "$got"
  kill "$app"; wait "$app" 2>/dev/null; app=""
}

for case in "1 32x32 hot 12,9" "2 64x64 hot 24,18"; do
  scale=${case%% *}
  want=${case#* }
  got=$(pointer_over_logo "$scale" "$want") || { status=1; continue; }
  if [ "$got" = "$want" ]; then
    echo "ok: scale $scale: $got"
  else
    echo "FAIL: scale $scale: the pointer is $got, not $want" >&2
    status=1
  fi
done
exit $status
