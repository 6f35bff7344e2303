#!/usr/bin/env bash
# Installs what is missing, builds Pulsoro twice (normal and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
# Starts a virtual X server and a PulseAudio daemon with a null sink for the
# tests that need them, and stops both afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh

cmake --preset default >/dev/null
cmake --build --preset default
cmake --preset asan >/dev/null
cmake --build --preset asan

session=$(mktemp -d /tmp/pulsoro-test.XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  bash "$root/tests/audio/pulse_session.sh" stop "$session/pulse" >/dev/null 2>&1 || true
  rm -rf "$session"
}
trap cleanup EXIT

# A display of our own, whatever the caller has.
exec 3>"$session/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $session/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$session/display")"
unset WAYLAND_DISPLAY
xdpyinfo >/dev/null

# A sound server of our own, with a sink the tests can record.
eval "$(bash tests/audio/pulse_session.sh start "$session/pulse")"
export PULSORO_REQUIRE_AUDIO=1

status=0
ctest --preset default || status=1
ctest --preset asan || status=1
exit $status
