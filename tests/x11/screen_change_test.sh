#!/usr/bin/env bash
# A screen that comes and goes, on an X server of this test's own (the
# shared one keeps its screen): started with no active output, the window is
# centred once the output comes on; when the screen shrinks and leaves the
# window off it, the window is centred on it again; a window that is on the
# screen stays where it is.
source "$(dirname "$0")/lib.sh"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
trap 'cleanup_all' EXIT
cleanup_all() {
  local dir=$work
  cleanup
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
}
wait_for 10 test -s "$work/display" || fail "no X server of our own"
export DISPLAY=:$(head -n1 "$work/display")
wait_for 10 xdpyinfo || fail "the X server does not answer"
# A smaller mode for the output, to shrink the screen with.
xrandr --newmode 800x600 40 800 840 968 1056 600 601 605 628
xrandr --addmode screen 800x600
start_wm

active_outputs() { xrandr --listactivemonitors | sed -n 's/^Monitors: //p'; }
# Turning the only output off leaves a screen size of 0 x 0, which the X
# server refuses; the output goes off all the same.
xrandr --output screen --off 2>/dev/null || true
[[ $(active_outputs) == 0 ]] || fail "the output is still on: $(xrandr)"

start_app
read -r x y < <(window_pos "$WIN")
pass "started without an active output, at $x,$y"

window_at() { [[ $(window_pos "$WIN") == "$1 $2" ]]; }
xrandr --output screen --mode 1280x1024
wait_for 5 window_at 541 397 || fail "the output came on, the window stays at $(window_pos "$WIN")"
pass "the output came on at 1280 x 1024: the window is centred at 541,397"

xdotool windowmove --sync "$WIN" 1000 800
wait_for 5 window_at 1000 800 || fail "windowmove left the window at $(window_pos "$WIN")"
xrandr --output screen --mode 800x600
wait_for 5 window_at 301 185 || fail "the screen shrank to 800 x 600, the window stays at $(window_pos "$WIN")"
pass "the screen shrank and left the window off it: centred again at 301,185"

# Off and on again: the window lies on the returned screen and stays put.
xrandr --output screen --off 2>/dev/null || true
xrandr --output screen --mode 1280x1024
still_taps "after the output returned"
window_at 301 185 || fail "a window on the screen was moved to $(window_pos "$WIN")"
pass "the output went and came back: the window, on the screen, stays at 301,185"

quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
pass "the quit hot spot ends the program"
