# Shared helpers of the x11 tests: start the real program on the test
# display, find its window, read it back. Sourced by the *_test.sh scripts.
# No pipefail: "cmd | grep -q" would fail whenever grep's early exit cuts
# the writer off.
set -eu

PULSORO=${1:?usage: $0 path/to/pulsoro}
: "${DISPLAY:?the x11 tests need a display (tools/test.sh starts one)}"
work=$(mktemp -d /tmp/pulsoro-x11.XXXXXX)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME"
app_pid=""
wm_pid=""

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/app.err ]] && sed 's/^/  app: /' "$work/app.err" >&2
  describe_state >&2
  exit 1
}

# What the screen and the sound server show at a failure.
describe_state() {
  local id
  echo "  visible windows:"
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "    $id \"$(xdotool getwindowname "$id" 2>/dev/null)\" $(xwininfo -id "$id" 2>/dev/null | awk '/geometry/{print $2}')"
  done
  echo "  focus: $(xdotool getwindowfocus 2>/dev/null || echo none)"
  echo "  sink inputs: $(pactl list short sink-inputs 2>&1 | wc -l), clients: $(pactl list short clients 2>&1 | wc -l)"
  if [[ -n ${PULSORO_TEST_ARTIFACTS-} ]]; then
    mkdir -p "$PULSORO_TEST_ARTIFACTS"
    local shot
    shot=$PULSORO_TEST_ARTIFACTS/$(basename "$0" .sh)-$(date +%s).png
    # -silent: the bell of a plain import is a sound on some desktops. A
    # rootless XWayland has no root to shoot; then the main window.
    if import -silent -window root "$shot" 2>/dev/null ||
      { [[ -n ${WIN-} ]] && import -silent -window "$WIN" "$shot" 2>/dev/null; }; then
      echo "  screenshot: $shot"
    fi
  fi
}
pass() { echo "ok: $*"; }

cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until a command succeeds, up to $1 seconds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# openbox names its check window before it handles map requests, and a
# window mapped in between is never managed (nor shown): its --startup
# command runs once it has taken over the screen.
start_wm() {
  rm -f "$work/wm.ready"
  openbox --sm-disable --startup "touch $work/wm.ready" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for 10 test -e "$work/wm.ready" || fail "openbox did not start"
  wm_running || fail "openbox started but names no check window"
}

# A window manager is running when the root names a check window that
# exists; a manager that ended before leaves the name of a gone window.
wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # //p')
  [[ -n $id ]] && xwininfo -id "$id" >/dev/null 2>&1
}

start_app() {
  PULSORO_TRACE_TAPS=1 PULSORO_TRACE_SOUND=1 PULSORO_TRACE_INPUT=1 "$PULSORO" "$@" >"$work/app.out" 2>"$work/app.err" &
  app_pid=$!
  wait_for 20 xdotool search --name '^Pulsoro!$' || fail "no window named Pulsoro!"
  WIN=$(xdotool search --name '^Pulsoro!$' | head -n1)
  wait_for 10 is_viewable "$WIN" || fail "window never mapped"
}

is_viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# Absolute position of a window's client area: "x y".
window_pos() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'
}
window_size() {
  xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'
}

# Moves the pointer to a point of the main window's client area.
pointer_to() {
  read -r wx wy < <(window_pos "$WIN")
  local tx=$((wx + $1)) ty=$((wy + $2)) X Y SCREEN WINDOW
  # "mousemove --sync" waits for a motion that never comes when the pointer
  # is already there.
  eval "$(xdotool getmouselocation --shell)"
  [[ $X == "$tx" && $Y == "$ty" ]] && return 0
  xdotool mousemove --sync "$tx" "$ty"
}

# The first visible window named exactly $1: prints its id, or fails. Not a
# frame: mutter 48 (Debian 13; not 43) draws frames in a client of its own,
# which names each frame as the window in it and marks it _MUTTER_FRAME_FOR.
visible_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    xprop -id "$id" _MUTTER_FRAME_FOR 2>/dev/null | grep -q 'window id' && continue
    echo "$id"
    return 0
  done
  return 1
}

# The wave chooser's dialog and the "Error !" box, when they show. Both fail
# while the window is not there, so wait_for really waits for it.
dialog() { visible_window 'Load WaveFile'; }
error_box() { visible_window 'Error !'; }

# Waits for the "Error !" box and closes it with Return; $1 names the case.
dismiss_error_box() {
  wait_for 10 error_box || fail "$1: no 'Error !' box"
  xdotool windowfocus --sync "$(error_box)"
  xdotool key Return
  wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Error !\$'" || fail "$1: the 'Error !' box stays"
}

# A right click on PUSH, then the dialog, focused. The X server sends the
# dialog the focus before any key typed after this returns.
open_dialog() {
  pointer_to 60 190
  xdotool click 3
  wait_for 15 dialog || fail "no dialog titled 'Load WaveFile' after a right click"
  xdotool windowfocus --sync "$(dialog)"
}

# Types a name into the open dialog (its completer list may open) and
# accepts it with one Return.
type_name() {
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Load WaveFile\$'" || fail "one Return did not accept '$1'"
}

# The about panel: a window of the program other than the main one ($WIN).
# Fails while there is none, so that wait_for waits for it.
panel_id() {
  local id
  id=$(xdotool search --onlyvisible --classname pulsoro 2>/dev/null | grep -vx "$WIN" | head -n1)
  [[ -n $id ]] && echo "$id"
}
taps() { grep -c '^pulsoro: tap' "$work/app.err" || true; }
# A left tap on PUSH reaches the program: the tap trace gains a line.
still_taps() {
  local before
  before=$(taps)
  pointer_to 60 190
  xdotool click 1
  wait_for 5 bash -c "(( \$(grep -c '^pulsoro: tap' '$work/app.err') > $before ))" || fail "$1: a tap went unanswered"
}
# Right click on PUSH, type a name, accept it: one Return must close the
# dialog, so the window was free to handle it.
choose() {
  open_dialog
  type_name "$1"
}
# The program's own lines on stderr, without the traces.
stderr_lines() { grep -Ev '^pulsoro: (tap|sound|input) ' "$work/app.err" || true; }
last_shown() { grep '^pulsoro: tap.*shown$' "$work/app.err" | tail -n1 | sed -E 's/.*tempo ([0-9]+).*/\1/'; }
# How many input events of a kind reached a window of the program, by its
# input trace: inputs 'release button 1', inputs 'key-release key 0x20' (an
# auto-repeated key is not counted). $2 is the window's title, the main
# window's by default. Only what the program took in counts: the trace line
# at the widget, not the one at the window handle.
inputs() {
  grep -Ec "^pulsoro: input $1( at [0-9]+,[0-9]+)? to Q(Widget|AbstractButton|Label) in \"${2-Pulsoro!}\"" "$work/app.err" || true
}
inputs_reach() { (($(inputs "$1" "${3-Pulsoro!}") >= $2)); }
# Waits until the window titled $3 (the main window) took in $2 input events
# of kind $1 in all.
wait_inputs() {
  wait_for 10 inputs_reach "$1" "$2" "${3-Pulsoro!}" || fail "only $(inputs "$1" "${3-Pulsoro!}") of $2 '$1' events arrived"
}

# Whether the app ends by itself within $1 seconds.
ends_within() {
  local end=$((SECONDS + $1))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# Clicks the quit hot spot once; the app must end within $1 seconds (sets
# app_status). One click only: a click the program does not take fails the
# run, with the input the program saw last (Qt's and X's).
quit_by_hot_spot() {
  pointer_to 182 66
  xdotool click 1
  ends_within "$1" && { wait_exit 1; return; }
  echo "the input trace ends with:" >&2
  grep '^pulsoro: input' "$work/app.err" | tail -n 12 | sed 's/^/  /' >&2
  fail "the quit click got no answer"
}

# The app must end by itself within $1 seconds; sets app_status.
wait_exit() {
  local end=$((SECONDS + $1))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < end)) || fail "the program did not end"
    sleep 0.05
  done
  app_status=0
  wait "$app_pid" || app_status=$?
  app_pid=""
}
