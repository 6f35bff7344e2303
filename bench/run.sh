#!/usr/bin/env bash
# Builds the Release preset and measures Pulsoro against the two floors (a
# bare Qt widget and a raw Xlib window) on a virtual X server and a private
# PulseAudio daemon of its own, then prints one table.
#
#   bench/run.sh            the full run (about 22 minutes)
#   BENCH_QUICK=1 bench/run.sh   fewer taps and runs, for trying the bench
#
# Raw figures stay in $BENCH_OUT (default: a temporary folder, printed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=${BENCH_QUICK:-0}
if [[ $quick == 1 ]]; then
  latency_taps=100 accuracy_taps=21 startup_runs=5 play_watch=20
else
  latency_taps=500 accuracy_taps=101 startup_runs=20 play_watch=0
fi
tempi=(60 90 120 150 200 300)

cmake --preset release >/dev/null
cmake --build --preset release --target pulsoro bench-qt-widget bench-xlib-window xprobe
bin=$root/build-release/bin
[[ -x $bin/xprobe ]] || { echo "bench: xprobe was not built (libxtst-dev missing?)" >&2; exit 1; }

out=${BENCH_OUT:-$(mktemp -d /tmp/pulsoro-bench.XXXXXX)}
mkdir -p "$out"
session=$(mktemp -d /tmp/pulsoro-bench-run.XXXXXX)
pids=()
xvfb_pid=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  bash "$root/tests/audio/pulse_session.sh" stop "$session/pulse" >/dev/null 2>&1 || true
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The X server and the tapper run at a real-time priority where that is
# allowed, so other load on the machine shifts neither the injected taps nor
# the server's handling of them; the measured programs run as users' do.
rt=()
chrt -f 20 true 2>/dev/null && rt=(chrt -f 20)

# A display of our own, without a window manager: every target is placed
# exactly where it asks, and nobody else draws.
exec 3>"$session/display"
"${rt[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $session/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$session/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
xdpyinfo >/dev/null
xset r off

eval "$(bash tests/audio/pulse_session.sh start "$session/pulse")"

# A clean user: bubble help off, so no tooltip lies over the tap button.
export HOME=$session/home XDG_CONFIG_HOME=$session/home/.config
mkdir -p "$XDG_CONFIG_HOME"
printf '[FoundURL]\nBUBB=False\n' >"$XDG_CONFIG_HOME/Kelvora.ini"

# The tap button's rectangle in pixels, from the layout table (15 twips a pixel).
read -r tx ty tw th < <(sed -n 's/.*"imgPush", .index = -1.*\.left = \([0-9]*\), \.top = \([0-9]*\), \.width = \([0-9]*\), \.height = \([0-9]*\).*/\1 \2 \3 \4/p' \
  skin/main_layout.cpp | awk '{print $1/15, $2/15, $3/15, $4/15}')
# The tempo display overlaps the button's top rows; watch below it.
wy=$((ty + 4)) wh=$((th - 4))

convert="/usr/bin/convert"
pics=$root/skin/pictures
"$convert" "$pics/main_skin.png" -background black -flatten "$session/face.ppm"
"$convert" "$pics/main_skin.png" "$pics/tap_pressed.png" -geometry +"$tx"+"$ty" -composite \
  -crop "${tw}x${th}+${tx}+${ty}" +repage -background black -flatten "$session/pressed.ppm"

qt_cmd=("$bin/bench-qt-widget")
qttext_cmd=("$bin/bench-qt-widget" --text)
xlib_cmd=("$bin/bench-xlib-window" "$session/face.ppm" "$session/pressed.ppm" "$tx" "$ty")
pulsoro_cmd=("$bin/pulsoro")
name_qt=bench-qt-widget name_qttext=bench-qt-widget name_xlib=bench-xlib-window name_pulsoro='Pulsoro!'

# CLOCK_MONOTONIC in ms, the clock of the program's trace lines.
mono_ms() { python3 -c 'import time; print(f"{time.monotonic() * 1000:.3f}")'; }
wait_gone() { while kill -0 "$1" 2>/dev/null; do sleep 0.05; done; }

echo "bench: results in $out" >&2

# --- 1. Tap to pixels -------------------------------------------------------
# All three side by side, tapped in turns of 100, so drift hits them alike.
"${qt_cmd[@]}" 100 100 >/dev/null 2>&1 & pids+=($!)
"${xlib_cmd[@]}" 900 100 >/dev/null 2>&1 & pids+=($!)
PULSORO_TRACE_TAPS=0 "${pulsoro_cmd[@]}" >/dev/null 2>"$out/latency-pulsoro.err" & pids+=($!)
: >"$out/latency-qt.txt"; : >"$out/latency-xlib.txt"; : >"$out/latency-pulsoro.txt"
rounds=$(( (latency_taps + 99) / 100 ))
for _ in $(seq "$rounds"); do
  for t in xlib qt pulsoro; do
    n=name_$t
    "$bin/xprobe" latency "${!n}" "$tx" "$wy" "$tw" "$wh" 100 20 30 >>"$out/latency-$t.txt"
  done
done
echo "bench: tap to pixels done" >&2

# --- 4a. GUI thread stall, idle ----------------------------------------------
# The same probe on the idle floor and the idle program, as the baseline of
# the stall while sound plays.
"$bin/xprobe" ping "$name_qt" 10 >"$out/ping-qt-idle.txt"
"$bin/xprobe" ping "$name_pulsoro" 10 >"$out/ping-pulsoro-idle.txt"
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait_gone "$p"; done
pids=()

# --- 3. Start-up and peak RSS -----------------------------------------------
for t in qt qttext xlib pulsoro; do
  n=name_$t c=${t}_cmd[@]
  "$bin/xprobe" startup "${!n}" "$session/first-$t.raw" learn -- "${!c}" >/dev/null
  : >"$out/startup-$t.txt"
done
for _ in $(seq "$startup_runs"); do
  for t in qt qttext xlib pulsoro; do
    n=name_$t c=${t}_cmd[@]
    "$bin/xprobe" startup "${!n}" "$session/first-$t.raw" -- "${!c}" >>"$out/startup-$t.txt"
  done
done
echo "bench: start-up done" >&2

# --- 2. Timing accuracy ------------------------------------------------------
# accuracy LABEL WINDOW-NAME TRACE-FILE: every tempo, the presses' own times
# and the lines the target printed for them.
accuracy() {
  local label=$1 name=$2 trace=$3 bpm interval before
  for bpm in "${tempi[@]}"; do
    interval=$((60000000 / bpm))
    before=$(grep -c 'tap at' "$trace" || true)
    "${rt[@]}" "$bin/xprobe" taps "$name" $((tx + tw / 2)) $((wy + wh / 2)) "$accuracy_taps" "$interval" 30 \
      >"$out/accuracy-$label-$bpm.presses"
    sleep 0.5
    # Counted in tap lines: only they are the target's answers.
    grep 'tap at' "$trace" | tail -n +"$((before + 1))" >"$out/accuracy-$label-$bpm.trace" || true
    sleep 1.2
  done
}
BENCH_TRACE_TAPS=1 "${qt_cmd[@]}" >/dev/null 2>"$out/accuracy-qt.err" & app=$!; pids+=($app)
accuracy qt "$name_qt" "$out/accuracy-qt.err"
kill "$app"; wait_gone "$app"; pids=()
PULSORO_TRACE_TAPS=1 "${pulsoro_cmd[@]}" >/dev/null 2>"$out/accuracy-silent.err" & app=$!; pids+=($app)
accuracy silent "$name_pulsoro" "$out/accuracy-silent.err"
kill "$app"; wait_gone "$app"; pids=()
echo "bench: timing accuracy (silent) done" >&2

# --- 4. Playback --------------------------------------------------------------
# 1 GiB of WAV: 60 s of tone, the rest a sparse hole of silence.
wav=$session/big.wav
sox -n -r 44100 -c 2 -b 16 "$session/tone.wav" synth 60 sine 440 vol 0.5
python3 - "$session/tone.wav" "$wav" <<'EOF'
import struct, sys
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
pcm = data[data.index(b'data') + 8:]
size = (1 << 30) - 44
hdr = b'RIFF' + struct.pack('<I', size + 36) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 2, 44100, 44100 * 4, 4, 16)
hdr += b'data' + struct.pack('<I', size)
with open(dst, 'wb') as f:
    f.write(hdr)
    f.write(pcm)
    f.truncate(size + 44)
EOF

# paplay's time to its first sample, three times; the sink is idle between.
: >"$out/firstsample-paplay.txt"; : >"$out/firstsample-pulsoro.txt"
sink_idle() { ! pactl list short sink-inputs | grep -q .; }
for _ in 1 2 3; do
  "$bin/xprobe" firstsample exec -- paplay "$wav" >>"$out/firstsample-paplay.txt"
  for _ in $(seq 50); do sink_idle && break; sleep 0.1; done
  sleep 0.3
done

# Pulsoro plays through its real dialog, three fresh processes: the first
# play of a process (it meets the sound server then), and a second one in
# the same process. A fourth process plays on for the figures below.
play_via_dialog() { # RESULT-FILE
  xdotool mousemove --sync $((X + tx + tw / 2)) $((Y + wy + wh / 2)) click 3
  local dlg=""
  for _ in $(seq 200); do dlg=$(xdotool search --onlyvisible --name '^Load WaveFile$' 2>/dev/null | head -n1) && [[ -n $dlg ]] && break; sleep 0.05; done
  [[ -n $dlg ]] || { echo "bench: no wave dialog" >&2; exit 1; }
  xdotool windowfocus --sync "$dlg"
  sleep 0.3
  xdotool type --delay 5 "$wav"
  sleep 0.5
  "$bin/xprobe" firstsample return 'Load WaveFile' >>"$1"
}
start_play() { # [probe]: with the stall probe, whose first samples are not counted
  local stalls=0 err=$out/accuracy-playing.err
  [[ ${1-} == probe ]] && stalls=1 err=$out/stalls-playing.err
  PULSORO_TRACE_TAPS=1 PULSORO_TRACE_STALLS=$stalls "${pulsoro_cmd[@]}" >/dev/null 2>"$err" & app=$!; pids+=($app)
  local win
  for _ in $(seq 200); do win=$(xdotool search --name '^Pulsoro!$' 2>/dev/null | head -n1) && [[ -n $win ]] && break; sleep 0.05; done
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  local first=$out/firstsample-pulsoro.txt warm=$out/firstsample-pulsoro-warm.txt
  [[ $stalls == 1 ]] && first=$out/firstsample-probed.txt warm=$out/firstsample-probed.txt
  play_via_dialog "$first"
  sleep 1
  play_via_dialog "$warm"
}
: >"$out/firstsample-pulsoro-warm.txt"; : >"$out/firstsample-probed.txt"
for run in 1 2 3; do
  start_play
  [[ $run == 3 ]] && break
  kill "$app"; wait_gone "$app"; pids=()
  for _ in $(seq 50); do sink_idle && break; sleep 0.1; done
  sleep 0.3
done
echo "bench: first sample done" >&2

# RSS once a second while it plays, the user tapping (timing accuracy and
# the stall probe run meanwhile).
( while kill -0 "$app" 2>/dev/null; do
    echo "$(date +%s.%N) $(awk '/VmRSS/{print $2}' "/proc/$app/status" 2>/dev/null)"
    sleep 1
  done ) >"$out/rss-playing.txt" &
rss_pid=$!; pids+=($rss_pid)
sleep 1
accuracy playing "$name_pulsoro" "$out/accuracy-playing.err"
if [[ $play_watch -gt 0 ]]; then sleep "$play_watch"; fi
# The stall probe while it plays and a tap every 250 ms lands.
"$bin/xprobe" taps "$name_pulsoro" $((tx + tw / 2)) $((wy + wh / 2)) 40 250000 30 >/dev/null &
tapper=$!
"$bin/xprobe" ping "$name_pulsoro" 10 >"$out/ping-pulsoro-playing.txt"
wait "$tapper"
pactl list short sink-inputs >"$out/sink-inputs-at-end.txt"
kill "$rss_pid" 2>/dev/null || true
kill "$app"; wait_gone "$app"; pids=()
for _ in $(seq 50); do sink_idle && break; sleep 0.1; done

# The program's own stall probe (a 1 ms timer on the GUI thread), in a
# process of its own so that it touches none of the figures above: 10 s of
# a tap every 250 ms while the wave plays, then the same without sound.
# stall_run LABEL: the taps, between two time marks.
stall_run() {
  sleep 1.5 # past the probe's first second
  mono_ms >"$out/stall-window-$1.txt"
  "$bin/xprobe" taps "$name_pulsoro" $((tx + tw / 2)) $((wy + wh / 2)) 40 250000 30 >/dev/null
  sleep 1.1 # the probe's last second
  mono_ms >>"$out/stall-window-$1.txt"
  kill "$app"; wait_gone "$app"; pids=()
}
start_play probe
stall_run playing
PULSORO_TRACE_STALLS=1 "${pulsoro_cmd[@]}" >/dev/null 2>"$out/stalls-silent.err" & app=$!; pids+=($app)
stall_run silent
rm -f "$wav"
echo "bench: playback done" >&2

python3 "$root/bench/report.py" "$out" "${tempi[@]}"
