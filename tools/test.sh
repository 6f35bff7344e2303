#!/usr/bin/env bash
# Installs what the tests need and is missing, builds Pulsoro twice (normal and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both
# (the desktops tier, which starts other window managers, and the tests that
# build the program afresh, in the normal build only).
# Starts a virtual X server and a sound server with a null sink for the
# tests that need them (PulseAudio, then PipeWire for the audio tier again),
# and stops them afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh test

cmake --preset default >/dev/null
cmake --build --preset default
cmake --preset asan >/dev/null
cmake --build --preset asan

session=$(mktemp -d /tmp/pulsoro-test.XXXXXX)
source tools/test_session.sh
cleanup() {
  stop_test_session "$session"
  rm -rf "$session"
}
trap cleanup EXIT
# A display and a sound server of our own, whatever the caller has.
start_test_session "$session"
export PULSORO_REQUIRE_AUDIO=1 PULSORO_REQUIRE_DESKTOPS=1
# Screenshots of the x11 and desktops scripts land here.
export PULSORO_TEST_ARTIFACTS=$PWD/build/test-artifacts

status=0
# Everything, with the desktops tier: openbox, mutter and KWin, each started
# and stopped by its test.
ctest --preset default || status=1
# Everything again under the sanitizers, apart from the desktops tier and the
# two tests that build the program afresh themselves (the package, and the
# install right after the run command): their builds are not the sanitizers'.
ctest --preset asan -LE desktops -E '^desktop[.](package|install_after_run)$' || status=1
# The audio tier again on PipeWire, the sound server of a default Debian desktop.
if use_sound_server "$session" pipewire; then
  ctest --preset default -L audio || status=1
  ctest --preset asan -L audio || status=1
else
  status=1
fi
exit $status
