#!/usr/bin/env bash
# Start → play → quit through the hot spot, over and over: every run ends
# with status 0 and leaves nothing playing. $EXIT_RUNS runs (default 20; the
# full check is EXIT_RUNS=200). A stored LastPath lets each run type only the
# file's name into the dialog.
source "$(dirname "$0")/../x11/lib.sh"

runs=${EXIT_RUNS:-20}
mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/beat.wav" synth 30 sine 440 vol 0.3
printf '[FoundURL]\nLastPath=%s\nBUBB=True\n' "$work/music" >"$XDG_CONFIG_HOME/Kelvora.ini"

playing() { pactl list short sink-inputs | grep -q .; }

wait_for 5 bash -c '! pactl list short sink-inputs | grep -q .' || fail "something plays before the first run"
start=$SECONDS
slowest=0
for ((run = 1; run <= runs; run++)); do
  t0=$(date +%s%N)
  start_app
  open_dialog
  type_name "beat.wav"
  wait_for 10 playing || fail "run $run: the wave does not play"
  quit_by_hot_spot 15
  [[ $app_status == 0 ]] || fail "run $run: quit ended with status $app_status"
  wait_for 5 bash -c '! pactl list short sink-inputs | grep -q .' || fail "run $run: sound goes on after the quit"
  ms=$((($(date +%s%N) - t0) / 1000000))
  ((ms > slowest)) && slowest=$ms
done
pass "$runs runs of start, play, quit: all ended with status 0, nothing left playing, each quit at the first click ($((SECONDS - start)) s, slowest run $slowest ms)"
