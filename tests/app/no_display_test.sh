#!/usr/bin/env bash
# Without a display the program says so plainly, in a line of its own and
# with status 1, instead of the toolkit's abort (a core dump, status 134):
# no DISPLAY, one that nothing answers, a WAYLAND_DISPLAY left by a
# compositor that has gone, and a platform the user chose that cannot start.
set -u
PULSORO=${1:?usage: $0 path/to/pulsoro}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A compositor's socket left behind: the name is there, nobody listens.
mkdir -m 700 "$home/runtime"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$home/runtime/wayland-7"

no_display="no display to show the window on"
cases=(
  "DISPLAY=|$no_display (DISPLAY is not set)"
  "DISPLAY=:99999|$no_display (cannot connect to DISPLAY=:99999)"
  "DISPLAY= WAYLAND_DISPLAY=wayland-7|$no_display (DISPLAY is not set, and no compositor answers at WAYLAND_DISPLAY=wayland-7)"
  "DISPLAY=:99999 WAYLAND_DISPLAY=$home/runtime/wayland-7|$no_display (cannot connect to DISPLAY=:99999, and no compositor"
  "WAYLAND_DISPLAY=wayland-7 QT_QPA_PLATFORM=wayland|the platform chosen in QT_QPA_PLATFORM=\"wayland\" cannot start (no compositor answers"
  "DISPLAY=:99999 QT_QPA_PLATFORM=xcb|the platform chosen in QT_QPA_PLATFORM=\"xcb\" cannot start (cannot connect"
  "DISPLAY=:99999 QT_QPA_PLATFORM=nonesuch|the platform chosen in QT_QPA_PLATFORM=\"nonesuch\" cannot start (Qt could not start it)"
)
for row in "${cases[@]}"; do
  vars=${row%%|*} want=${row#*|}
  # shellcheck disable=SC2086 # the variables are split on purpose
  err=$(cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
    $vars "$PULSORO" 2>&1 >/dev/null)
  status=$?
  [[ $status == 1 ]] || fail "$vars ended with $status: $err"
  [[ $(head -n1 <<<"$err") == "pulsoro: $want"* ]] || fail "$vars said: $err"
  [[ $want != "$no_display"* || $err == *"xvfb-run"* ]] || fail "$vars: no hint how to run it: $err"
  [[ $want == "$no_display"* || $(wc -l <<<"$err") == 1 ]] || fail "$vars: more than our one line: $err"
  [[ $err != *"could not connect to display"* && $err != *"Reinstalling"* && $err != *"xcb-cursor0"* ]] ||
    fail "$vars: the toolkit's lines: $err"
  compgen -G "$home/core*" >/dev/null && fail "$vars left a core file"
  echo "ok: $vars: $(head -n1 <<<"$err")"
done
