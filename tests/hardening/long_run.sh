#!/usr/bin/env bash
# The long hardening runs, too long for the test command:
#   - the soak at full counts under the sanitizer build (LeakSanitizer at exit)
#   - the wave dialog's memory, normal build, read from outside: a later
#     cancel keeps at most 2 MiB, 1 000 right click → Escape cycles
#     after the first 20 add at most 2 MiB ($DIALOG_CYCLES to change)
#   - 200 runs of start → right click → a typed name (its completer list
#     open) → Return → play → one click on the quit hot spot, in the normal
#     and in the sanitizer build ($EXIT_RUNS to change); one lost click fails
#   - the fault runs: no sound server, server killed, bad settings files
#   - 50 runs of the X server killed while a wave plays, sanitizer build
# Starts its own virtual X server and sound server, like tools/test.sh.
# Usage: tests/hardening/long_run.sh [soak|exit|faults|xloss]   (all without an argument)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
what=${1:-all}

cmake --preset asan >/dev/null
cmake --build --preset asan --target hardening_soak_test pulsoro pulsoro_wave
cmake --preset default >/dev/null
cmake --build --preset default --target pulsoro

session=$(mktemp -d /tmp/pulsoro-long.XXXXXX)
source tools/test_session.sh
finish() {
  stop_test_session "$session"
  rm -rf "$session"
}
trap finish EXIT
start_test_session "$session"
export PULSORO_REQUIRE_AUDIO=1 PULSORO_TESTS_DIR=$root/tests
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A copy of the program and its wave module, in the layout the program
# expects: others may relink build/ while the runs go on.
copy_program() {
  local from=${2:-build}
  mkdir -p "$1"
  cp -r "$from/bin" "$1/bin"
  cp -r "$from/lib" "$1/lib"
}

status=0
if [[ $what == all || $what == soak ]]; then
  mkdir -p "$session/home/.config"
  # The offscreen platform says this for every raise() of the about panel.
  HOME=$session/home XDG_CONFIG_HOME=$session/home/.config QT_QPA_PLATFORM=offscreen PULSORO_SOAK=1 \
    build-asan/tests/hardening_soak_test 2>&1 | grep -v '^This plugin does not support raise()' || status=1
  copy_program "$session/dialog"
  bash tests/hardening/dialog_memory.sh "$session/dialog/bin/pulsoro" || status=1
fi
if [[ $what == all || $what == exit ]]; then
  # Copies: others may relink build/bin/pulsoro while the runs go on.
  for build in build build-asan; do
    copy_program "$session/exit-$build" "$build"
    echo "$build:"
    EXIT_RUNS=${EXIT_RUNS:-200} bash tests/hardening/exit_test.sh "$session/exit-$build/bin/pulsoro" || status=1
  done
fi
if [[ $what == all || $what == faults ]]; then
  copy_program "$session/faults"
  bash tests/hardening/faults_test.sh "$session/faults/bin/pulsoro" || status=1
fi
if [[ $what == all || $what == xloss ]]; then
  copy_program "$session/xloss" build-asan
  X_LOSS_RUNS=${X_LOSS_RUNS:-50} bash tests/hardening/x_server_loss_test.sh "$session/xloss/bin/pulsoro" || status=1
fi
exit $status
