#!/usr/bin/env bash
# What the wave dialog costs in memory, read from outside (VmRSS in
# /proc/<pid>/status) while the real program runs:
#   - with the sound stack loaded and the dialog built (one play, one
#     cancel), the resident size after the next dialog was cancelled is at
#     most 2 MiB above the size before its right click;
#   - after 20 right click → Escape cycles, $DIALOG_CYCLES more (default
#     1000) add at most 2 MiB.
# Prints the figures. Usage: dialog_memory.sh path/to/pulsoro
source "$(dirname "$0")/../x11/lib.sh"

cycles=${DIALOG_CYCLES:-1000}
mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/beat.wav" synth 2 sine 440 vol 0.3
printf '[FoundURL]\nLastPath=%s\nBUBB=True\n' "$work/music" >"$XDG_CONFIG_HOME/Kelvora.ini"

rss_kib() { awk '/^VmRSS:/{print $2}' "/proc/$app_pid/status"; }
mib() { awk -v k="$1" 'BEGIN{v = k / 1024; if (v > -0.05 && v < 0.05) v = 0; printf "%.1f", v}'; }
dialog_gone() { ! xdotool search --onlyvisible --name '^Load WaveFile$' >/dev/null 2>&1; }

# One right click → Escape; the dialog has shown its folder when Escape goes.
cancel_cycle() {
  open_dialog
  xdotool key Escape
  wait_for 5 dialog_gone || fail "Escape did not close the dialog"
}

# The program has settled when its resident size holds still for 0.5 s.
settled_rss() {
  local last now
  last=$(rss_kib)
  for _ in $(seq 20); do
    sleep 0.5
    now=$(rss_kib)
    ((now == last)) && break
    last=$now
  done
  echo "$now"
}

start_app
idle=$(settled_rss)
# The sound stack comes in with the first play.
open_dialog
type_name "beat.wav"
wait_for 10 bash -c 'pactl list short sink-inputs | grep -q .' || fail "the wave does not play"
cancel_cycle
before=$(settled_rss)
open_dialog
shown=$(rss_kib)
xdotool key Escape
wait_for 5 dialog_gone || fail "Escape did not close the dialog"
after=$(settled_rss)
echo "rss: idle $(mib "$idle") MiB, sound loaded $(mib "$before") MiB, dialog shown $(mib "$shown") MiB, after Escape $(mib "$after") MiB"
((after - before <= 2048)) || fail "the dialog keeps $(mib $((after - before))) MiB after it closed"

for ((i = 2; i <= 20; i++)); do cancel_cycle; done
at20=$(settled_rss)
for ((i = 1; i <= cycles; i++)); do
  cancel_cycle
  ((i % 250 == 0)) && echo "rss after $((20 + i)) cycles: $(mib "$(rss_kib)") MiB"
done
atEnd=$(settled_rss)
echo "rss: after 20 cycles $(mib "$at20") MiB, after $((20 + cycles)) cycles $(mib "$atEnd") MiB"
((atEnd - at20 <= 2048)) || fail "$cycles dialog cycles added $(mib $((atEnd - at20))) MiB"
pass "a later dialog keeps $(mib $((after - before))) MiB after it closed, $(mib $((atEnd - at20))) MiB more after $cycles cycles"
