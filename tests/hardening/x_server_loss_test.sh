#!/usr/bin/env bash
# The X server goes away while a wave plays (a display killed, a remote
# session cut): Qt says the connection broke and ends the process with
# status 1. The sound stack must not crash on that path: no signal, no
# sanitizer report, nothing left playing. Runs on an X server of its own,
# as it is killed; plays on the test session's sound server. $X_LOSS_RUNS
# runs (default 5).
source "$(dirname "$0")/../x11/lib.sh"

runs=${X_LOSS_RUNS:-5}
xvfb_pid=""
finish() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  cleanup
}
trap finish EXIT

mkdir -p "$work/music"
sox -n -r 44100 -c 2 -b 16 "$work/music/long.wav" synth 30 sine 440 vol 0.3
printf '[FoundURL]\nLastPath=%s\nBUBB=True\n' "$work/music" >"$XDG_CONFIG_HOME/Kelvora.ini"

# Our own stream on the sound server: the one of this process id.
playing() { pactl list sink-inputs | grep -q "application.process.id = \"$app_pid\""; }

for ((run = 1; run <= runs; run++)); do
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for 10 test -s "$work/display" || fail "run $run: no X server of our own"
  export DISPLAY=":$(head -n1 "$work/display")"
  : >"$work/display"

  start_app
  open_dialog
  type_name "long.wav"
  wait_for 10 playing || fail "run $run: the wave does not play"
  kill -9 "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  ends_within 10 || fail "run $run: the program did not end after the X server went"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  ((status < 128)) || fail "run $run: the program died of signal $((status - 128))"
  grep -qE 'AddressSanitizer|LeakSanitizer|runtime error|Assertion|terminate called' "$work/app.err" \
    && fail "run $run: the sanitizers or the runtime complained"
  grep -q 'X11 connection broke' "$work/app.err" || fail "run $run: ended without losing the X connection (status $status)"
done
pass "$runs runs of the X server killed while a wave plays: the program ended each time without a crash"
