#!/usr/bin/env bash
# Without a display the program says so plainly and how to run it, instead
# of the toolkit's abort.
set -u
PULSORO=${1:?usage: $0 path/to/pulsoro}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

for display in "" ":99999"; do
  err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" HOME="$home" "$PULSORO" 2>&1 >/dev/null)
  status=$?
  [[ $status == 1 ]] || { echo "FAIL: DISPLAY='$display' ended with $status: $err"; exit 1; }
  [[ $err == *"no display"* && $err == *"xvfb-run"* ]] || { echo "FAIL: DISPLAY='$display' said: $err"; exit 1; }
  [[ $err != *"could not connect to display"* && $err != *"Aborted"* ]] || { echo "FAIL: toolkit abort: $err"; exit 1; }
  echo "ok: DISPLAY='$display': $(head -n1 <<<"$err")"
done
