#!/usr/bin/env bash
# Builds the Release preset and measures Pulsoro against its baselines (a bare
# Qt widget, the same widget painting the tempo text, a raw Xlib window, and
# paplay) on a virtual X server and a private PulseAudio daemon of its own,
# then prints one table. Every verdict is read from outside the program: the
# screen, the X server, the sound server's monitor, /proc.
#
#   bench/run.sh                  the full run (about 20 minutes)
#   BENCH_QUICK=1 bench/run.sh    a short run (about 4 minutes): fewer taps,
#                                 runs and tempi, 1 minute of playing instead
#                                 of 5; its table says so
#   BENCH_BASE=path/to/pulsoro bench/run.sh
#                                 also an earlier build of the program, in the
#                                 tap and start-up rows, in the same run
#
# Raw figures stay in $BENCH_OUT (default: a temporary folder, printed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
began=$(date +%s)

quick=${BENCH_QUICK:-0}
if [[ $quick == 1 ]]; then
  pixel_rounds=40 accuracy_taps=40 startup_runs=4 sample_runs=3 stall_procs=1 dialog_cycles=5 long_play=60
  first_dialog_runs=4 later_dialogs=200 pinged_dialogs=20
  tempi=(60 120 300)
else
  pixel_rounds=300 accuracy_taps=300 startup_runs=15 sample_runs=10 stall_procs=2 dialog_cycles=20 long_play=300
  first_dialog_runs=10 later_dialogs=1000 pinged_dialogs=50
  tempi=(60 120 200 300)
fi
cost_seconds=10

long_seconds=$(( quick == 1 ? 180 : 660 ))
# shellcheck source=bench/session.sh
source bench/session.sh

say "results in $out"

# --- Tap to pixels ------------------------------------------------------------
# The windows side by side, tapped in turns, one tap each a round, the order
# rotating, at tempi of 60-300 BPM; the mouse, then Space. Beside the bare
# widget, one that also shows each new tempo as the program does.
"${qt_cmd[@]}" 100 100 >/dev/null 2>&1 & pids+=($!)
"${qt_cmd[@]}" --tempo --title bench-qt-tempo 100 600 >/dev/null 2>&1 & pids+=($!)
"${xlib_cmd[@]}" 900 100 >/dev/null 2>&1 & pids+=($!)
start_pulsoro "$out/pixels-pulsoro.err"
targets=("$(target "$win")" "$(target "$name_qt")" "$(target "$name_xlib")" "$(target bench-qt-tempo)")
# The earlier build, if given, the fifth target, beside the others.
if ((${#base_cmd[@]})); then
  start_base "$out/pixels-base.err"
  xdotool windowmove "$base_win" 900 600
  sleep 0.5
  targets+=("$(target "$base_win")")
fi
for input in mouse space; do
  "${rt[@]}" "$xp" tappixels "$input" "$pixel_rounds" 11 25 "${targets[@]}" >"$out/pixels-$input.txt"
done
stop_all
say "tap to pixels done"

# --- Start-up and idle RSS ----------------------------------------------------
starting=(qt qttext xlib pulsoro)
((${#base_cmd[@]})) && starting+=(base)
for t in "${starting[@]}"; do
  n=name_$t c=${t}_cmd[@]
  "$xp" startup "${!n}" "$session/first-$t.raw" learn -- "${!c}" >/dev/null
done
for _ in $(seq "$startup_runs"); do
  for t in "${starting[@]}"; do
    n=name_$t c=${t}_cmd[@]
    "$xp" startup "${!n}" "$session/first-$t.raw" -- "${!c}" >>"$out/startup-$t.txt"
  done
done
# What the program's own look at the display before Qt starts costs.
"$xp" xconnect 200 >"$out/xconnect.txt"
say "start-up done"

# --- The dialog ----------------------------------------------------------------
# The first dialog of a fresh process, the program beside the bare widget
# that paints the tempo text (its fonts loaded, as the program has them)
# showing its first QFileDialog in the same folder, turn about: right click
# to the dialog mapped, the RSS before the click and 1 s after Escape.
origin() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}'; }
first_dialog() { # LABEL PID WINDOW
  local before after ox oy
  read -r ox oy < <(origin "$3")
  before=$(rss "$2")
  "$xp" cycles $((ox + px)) $((oy + py)) 'Load WaveFile' 1 300 "$session/cycle.txt"
  sleep 1
  after=$(rss "$2")
  echo "$(cut -d' ' -f2 "$session/cycle.txt") $before $after" >>"$out/firstdialog-$1.txt"
}
for _ in $(seq "$first_dialog_runs"); do
  "${qttext_cmd[@]}" --dialog "$waves" 100 100 >/dev/null 2>&1 & qt_pid=$!; pids+=($qt_pid)
  qt_win=$(printf '0x%x' "$(xdotool search --sync --onlyvisible --pid "$qt_pid" --name '^bench-qt-widget$' | head -n1)")
  sleep 0.5
  first_dialog qt "$qt_pid" "$qt_win"
  stop_all
  start_pulsoro "$out/firstdialog.err"
  first_dialog pulsoro "$app" "$win"
  stop_all
done
# Later dialogs of one process, each closed with Escape: the time each takes
# to show and the RSS after all of them against after the first; then more
# with the ping probe on the main window, for the stall of each right click.
start_pulsoro "$out/cycles.err"
read -r ox oy < <(origin "$win")
"$xp" cycles $((ox + px)) $((oy + py)) 'Load WaveFile' 1 300 "$out/cycles-first.txt"
sleep 1
rss_first=$(rss "$app")
"$xp" cycles $((ox + px)) $((oy + py)) 'Load WaveFile' "$later_dialogs" 50 "$out/cycles-later.txt"
sleep 1
echo "$rss_first $(rss "$app") $later_dialogs" >"$out/cycles-rss.txt"
"$xp" ping "$win" 600 "$out/ping-cycles.txt" >/dev/null & ping_pid=$!; pids+=($ping_pid)
sleep 0.5
"$xp" cycles $((ox + px)) $((oy + py)) 'Load WaveFile' "$pinged_dialogs" 200 "$out/cycles-pinged.txt"
kill "$ping_pid"; wait "$ping_pid" || true
stop_all
say "dialogs done"

# --- The play flow --------------------------------------------------------------
# flow LABEL FILE HOLD: one play through the dialog as a user does it, on the
# Pulsoro $app/$win: right click, the dialog shown, the name typed, Return,
# HOLD ms of sound, a right click (stop), Escape. Every step's time and
# the RSS then go to flow-LABEL.txt.
flow() {
  local label=$1 file=$2 hold=$3 f=$out/flow-$1.txt
  local ox oy
  read -r ox oy < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}')
  local cx=$((ox + px)) cy=$((oy + py)) fs at
  {
    echo "idle $($xp now) $(rss "$app")"
    echo "rightclick $($xp click "$cx" "$cy" 3) $(rss "$app")"
    echo "shown $($xp wait 'Load WaveFile' shown 10000) $(rss "$app")"
    sleep 0.3
    xdotool type --delay 5 "$file"
    sleep 0.2
    echo "typed $($xp now) $(rss "$app")"
    [[ $label == long ]] && { sync; echo 3 >/proc/sys/vm/drop_caches; }
    read -r fs at < <($xp firstsample 'Load WaveFile')
    echo "return $at $(rss "$app")"
    echo "sound $((at + fs)) $(rss "$app")"
    sleep_until $((at + fs + 1000000))
    echo "playing1s $($xp now) $(rss "$app")"
  } >"$f"
  echo "$fs" >>"$out/firstsample-$label.txt"
  if [[ $label == long ]]; then
    flow_sound=$((at + fs))
    return
  fi
  sleep_until $((at + fs + hold * 1000))
  flow_stop "$label"
}
flow_stop() { # LABEL: the right click that stops, and Escape
  local f=$out/flow-$1.txt ox oy
  read -r ox oy < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}')
  {
    echo "played $($xp now) $(rss "$app")"
    echo "stopclick $($xp click $((ox + px)) $((oy + py)) 3) $(rss "$app")"
    echo "stopshown $($xp wait 'Load WaveFile' shown 10000) $(rss "$app")"
    sleep 0.3
    echo "escape $($xp key Escape) $(rss "$app")"
    echo "closed $($xp wait 'Load WaveFile' gone 10000) $(rss "$app")"
    sleep 1
    echo "end $($xp now) $(rss "$app")"
  } >>"$f"
}

# --- Play to first sample ------------------------------------------------------
# Pulsoro (its first play in a fresh process, then a second one) and paplay,
# turn about; both started by a Return key press, paplay from a window that
# runs it on Return, on the same short file.
"$bin/bench-launcher" bench-launcher sh -c "echo \$\$ >'$session/paplay.pid'; exec paplay '$waves/short.wav'" & pids+=($!)
launcher=$!
for run in $(seq "$sample_runs"); do
  start_pulsoro "$out/sample-$run.err"
  flow "first-$run" short.wav 500
  flow "second-$run" short.wav 500
  kill "$app"; wait_gone "$app"; pids=("$launcher")
  wait_sink_idle
  "$xp" firstsample bench-launcher | cut -d' ' -f1 >>"$out/firstsample-paplay.txt"
  kill "$(cat "$session/paplay.pid")"
  wait_sink_idle
done
cat "$out"/firstsample-first-*.txt >"$out/firstsample-pulsoro.txt"
cat "$out"/firstsample-second-*.txt >"$out/firstsample-pulsoro-second.txt"
stop_all
say "first sample done"

# --- GUI stalls over the play flow ---------------------------------------------
# The same flow with the ping probe on the main window all along; two plays a
# process, the first meets the sound stack.
for run in $(seq "$stall_procs"); do
  start_pulsoro "$out/stall-$run.err"
  "$xp" ping "$win" 600 "$out/ping-flow-$run.txt" >/dev/null & ping_pid=$!; pids+=($ping_pid)
  sleep 0.5
  flow "stall-$run-a" short.wav 3000
  flow "stall-$run-b" short.wav 3000
  kill "$ping_pid"; wait "$ping_pid" || true
  kill "$app"; wait_gone "$app"; pids=()
  wait_sink_idle
done
# The floor of the probe: the bare widget, idle.
"${qt_cmd[@]}" >/dev/null 2>&1 & pids+=($!)
"$xp" ping "$name_qt" 5 "$out/ping-qt-idle.txt" >/dev/null
stop_all
say "stalls done"

# --- The long play: memory, playing costs, timing accuracy ---------------------
# Three windows for the timing: the bare widget, a silent Pulsoro and the one
# that plays, which also gives the memory figures from idle on.
BENCH_TRACE_TAPS=1 "${qt_cmd[@]}" 100 100 >/dev/null 2>"$out/accuracy-qt.err" & qt_pid=$!; pids+=($qt_pid)
start_pulsoro "$out/accuracy-silent.err" PULSORO_TRACE_TAPS=1 PULSORO_TRACE_INPUT=1
silent_pid=$app silent_win=$win
xdotool windowmove "$silent_win" 100 600
start_pulsoro "$out/accuracy-playing.err" PULSORO_TRACE_TAPS=1 PULSORO_TRACE_INPUT=1
sleep 1
flow long long.wav 0
say "the long play began"
# The long mark, whenever it falls.
( sleep_until $((flow_sound + long_play * 1000000)); echo "playing-long $($xp now) $(rss "$app")" >"$out/flow-long-mark.txt" ) &
mark_pid=$!
# Playing costs beside idle ones, nobody tapping. The file's reader process
# is the program's too.
reader=$(reader_of "$(readlink -f "$waves/long.wav")")
[[ -n $reader ]] || { echo "bench: no process reads long.wav" >&2; exit 1; }
python3 bench/costs.py "$cost_seconds" "$app" "$silent_pid" "$qt_pid" "$server_pid" "$reader" >"$out/costs-pulsoro.txt"

accuracy() { # tempo by tempo: the presses, and each target's lines for them
  # The tap lines, and for the program the input lines before them that
  # carry the X server's time of each press.
  local bpm t; local -A before
  local pattern='tap at|input press button 1 '
  for bpm in "${tempi[@]}"; do
    for t in qt silent playing; do before[$t]=$(grep -cE "$pattern" "$out/accuracy-$t.err" || true); done
    "${rt[@]}" "$xp" taps "$accuracy_taps" $((60000000 / bpm)) 30 "$bpm" \
      "$name_qt:$px:$py" "$silent_win:$px:$py" "$win:$px:$py" >"$out/accuracy-$bpm.presses"
    sleep 0.5
    for t in qt silent playing; do
      grep -E "$pattern" "$out/accuracy-$t.err" | tail -n +"$((before[$t] + 1))" >"$out/accuracy-$t-$bpm.trace" || true
    done
    sleep 1
  done
}
accuracy
say "timing accuracy done"
wait "$mark_pid"
flow_stop long
pactl list short sink-inputs >"$out/sink-inputs-after-stop.txt"
# Dialog after dialog, each closed with Escape.
read -r ox oy < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}')
for _ in $(seq "$dialog_cycles"); do
  "$xp" click $((ox + px)) $((oy + py)) 3 >/dev/null
  "$xp" wait 'Load WaveFile' shown 10000 >/dev/null
  sleep 0.2
  "$xp" key Escape >/dev/null
  "$xp" wait 'Load WaveFile' gone 10000 >/dev/null
done
sleep 1
echo "cycles $($xp now) $(rss "$app")" >"$out/flow-long-cycles.txt"
stop_all
wait_sink_idle

# paplay's costs on the same long file.
paplay "$waves/long.wav" & paplay_pid=$!; pids+=($paplay_pid)
sleep 1
python3 bench/costs.py "$cost_seconds" "$paplay_pid" "$server_pid" >"$out/costs-paplay.txt"
stop_all
say "playback done"

python3 "$root/bench/report.py" "$out" "$quick" "$long_play" "${tempi[@]}"
say "bench finished"
