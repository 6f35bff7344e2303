# The bench's session, sourced by run.sh and tap_tail.sh: builds the bench
# targets, starts a private Xvfb (no window manager) and PulseAudio daemon,
# makes the wave files and a fresh user, and defines the helpers. Expects
# long_seconds (0: no long wave file) and sets out, bin, xp and the rest.
began=${began:-$(date +%s)}
cmake --preset release >/dev/null
cmake --build --preset release --target pulsoro bench-qt-widget bench-xlib-window bench-launcher xprobe >/dev/null
bin=$root/build-release/bin
[[ -x $bin/xprobe ]] || { echo "bench: xprobe was not built (libxtst-dev missing?)" >&2; exit 1; }
xp=$bin/xprobe

out=${BENCH_OUT:-$(mktemp -d /tmp/pulsoro-bench.XXXXXX)}
mkdir -p "$out"
rm -f "$out"/*.txt "$out"/*.err "$out"/*.trace "$out"/*.presses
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
say() { echo "bench: $* ($(( $(date +%s) - began )) s)" >&2; }

# The X server and the injecting probe run at a real-time priority where that
# is allowed, so other load on the machine shifts neither the injected taps
# nor the server's handling of them; the measured programs run as users' do.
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
server_pid=$(cat "$session/pulse/daemon.pid")

# Sound with real samples in every block: noise under a tone, nothing sparse.
# A short file for the plays that are stopped soon, a long one for the long
# play (longer than everything done while it plays).
waves=$session/waves
mkdir -p "$waves"
sox -n -r 44100 -c 2 -b 16 "$waves/short.wav" synth 20 sine 440 whitenoise vol 0.3
if (( long_seconds > 0 )); then
  sox -n -r 44100 -c 2 -b 16 "$waves/long.wav" synth "$long_seconds" sine 440 whitenoise vol 0.3
  echo "$(stat -c %s "$waves/long.wav") $(( $(du -k "$waves/long.wav" | cut -f1) * 1024 ))" >"$out/long-wav.txt"
fi

# A user as the program finds one on first start (bubble help on), whose wave
# dialog opens in the folder of the waves.
export HOME=$session/home XDG_CONFIG_HOME=$session/home/.config
mkdir -p "$XDG_CONFIG_HOME"
printf '[FoundURL]\nLastPath=%s\n' "$waves" >"$XDG_CONFIG_HOME/Kelvora.ini"

# The tap button's rectangle in pixels, from the layout table, which gives it
# in twips (15 to a pixel).
read -r tx ty tw th < <(sed -n 's/.*\.tapButton = {\.place = twips(\([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)).*/\1 \2 \3 \4/p' \
  skin/layouts.h | awk '{print $1/15, $2/15, $3/15, $4/15}')
[[ -n $th ]] || { echo "bench: no tap button in skin/layouts.h" >&2; exit 1; }
# The tempo display overlaps the button's top rows; watch below it.
wy=$((ty + 4)) wh=$((th - 4))
px=$((tx + tw / 2)) py=$((wy + wh / 2))
# xprobe's target: window name or id, press point, watched rectangle.
target() { echo "$1:$px:$py:$tx:$wy:$tw:$wh"; }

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
# BENCH_BASE: an earlier build of the program, measured beside this one in
# the tap and start-up rows.
base_cmd=()
if [[ -n ${BENCH_BASE-} ]]; then
  [[ -x $BENCH_BASE ]] || { echo "bench: BENCH_BASE=$BENCH_BASE is no program" >&2; exit 1; }
  base_cmd=("$BENCH_BASE")
  name_base='Pulsoro!'
fi

wait_gone() { while kill -0 "$1" 2>/dev/null; do sleep 0.05; done; }
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait_gone "$p"; done; pids=(); }
rss() { awk '/VmRSS/{print $2}' "/proc/$1/status"; }
# The first process other than the program $app that holds FILE open: its
# reader. Prints nothing when there is none.
reader_of() {
  local fd pid
  for fd in /proc/[0-9]*/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$1" ]] || continue
    pid=${fd#/proc/} pid=${pid%%/*}
    [[ $pid == "$app" ]] || { echo "$pid"; return 0; }
  done
  return 0
}
sink_idle() { ! pactl list short sink-inputs | grep -q .; }
wait_sink_idle() { for _ in $(seq 100); do sink_idle && return 0; sleep 0.05; done; echo "bench: the sink stays busy" >&2; exit 1; }
sleep_until() { local left; left=$(( $1 - $($xp now) )); (( left > 0 )) && sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"; return 0; }
# The visible main window of a Pulsoro process.
window_of() { local w=""; for _ in $(seq 200); do w=$(xdotool search --all --onlyvisible --pid "$1" --name '^Pulsoro!$' 2>/dev/null | head -n1) && [[ -n $w ]] && break; sleep 0.05; done; [[ -n $w ]] || { echo "bench: no window of $1" >&2; exit 1; }; printf '0x%x\n' "$w"; }
# Starts a Pulsoro; sets app (pid) and win (window id).
start_pulsoro() { # ERR-FILE [ENV...]
  local err=$1; shift
  env "$@" "${pulsoro_cmd[@]}" >/dev/null 2>"$err" & app=$!; pids+=($app)
  win=$(window_of "$app")
  sleep 0.5
}
# Starts the earlier build of BENCH_BASE; sets base_app and base_win.
start_base() { # ERR-FILE
  "${base_cmd[@]}" >/dev/null 2>"$1" & base_app=$!; pids+=($base_app)
  base_win=$(window_of "$base_app")
  sleep 0.5
}

