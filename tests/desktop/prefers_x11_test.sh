#!/bin/bash
# prefers_x11_test.sh path/to/pulsoro: on a Wayland session that also offers
# X (XWayland), the program shows its window on X unless the user chose a
# platform. The Wayland socket here accepts connections and never answers: a
# program that went to Wayland would wait on it and never reach X.
set -u
PULSORO=${1:?usage: $0 path/to/pulsoro}
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "prefers_x11: no X display; skipped" >&2
  exit 77
fi
work=$(mktemp -d /tmp/pulsoro-wl.XXXXXX)
mkdir -m 700 "$work/run" "$work/home"
app=""
mute=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$mute" ] && kill "$mute" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-pulsoro-test
unset QT_QPA_PLATFORM
# Qt's Wayland platform: libqwayland-generic.so of qt6-wayland up to Qt
# 6.8 (Debian 13), libqwayland.so of libqt6waylandclient6 on Qt 6.11.
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so /usr/lib/*/qt6/plugins/platforms/libqwayland.so 2>/dev/null | grep -q . ||
  { echo "FAIL: Qt's Wayland platform is missing (qt6-wayland)" >&2; exit 1; }

/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(8)
open(sys.argv[2], "w").close()
held = []
while True:
    held.append(s.accept()[0])' "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" "$work/listening" &
mute=$!
for _ in $(seq 50); do [ -e "$work/listening" ] && break; sleep 0.1; done

shows_window() {
  local i
  for i in $(seq 50); do
    xdotool search --name '^Pulsoro!$' >/dev/null 2>&1 && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

"$PULSORO" 2>"$work/err" &
app=$!
if ! shows_window; then
  echo "FAIL: no window on X with both Wayland and X offered" >&2
  sed 's/^/  app: /' "$work/err" >&2
  exit 1
fi
echo "ok: Wayland and X offered, the window is on X"
kill "$app"; wait "$app" 2>/dev/null; app=""

# A platform the user chose is kept: Wayland here, which waits on the mute
# socket, so no window comes up on X within the time the first run needed.
QT_QPA_PLATFORM=wayland "$PULSORO" >/dev/null 2>"$work/err" &
app=$!
if shows_window; then
  echo "FAIL: QT_QPA_PLATFORM=wayland was overridden" >&2
  exit 1
fi
echo "ok: QT_QPA_PLATFORM=wayland is kept"
