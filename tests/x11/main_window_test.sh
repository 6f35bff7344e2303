#!/usr/bin/env bash
# The main window under a real X server: placement, drag, taps by mouse and
# by a held Space key with real auto-repeat, and the quit hot spot.
source "$(dirname "$0")/lib.sh"

start_app

read -r sw sh < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
read -r w h < <(window_size "$WIN")
[[ "$w $h" == "198 230" ]] || fail "client area is $w x $h"
read -r x y < <(window_pos "$WIN")
[[ "$x $y" == "$(((sw - 198) / 2)) $(((sh - 230) / 2))" ]] || fail "not centred: $x,$y on $sw x $sh"
pass "198 x 230, centred at $x,$y"

# Holding Space taps once, through the X server's own key repeat.
xset r on
xdotool windowfocus --sync "$WIN"
xdotool keydown space; sleep 1.5; xdotool keyup space
sleep 0.3
[[ $(taps) == 1 ]] || fail "holding Space gave $(taps) taps"
pass "a held Space is one tap"

# Every press of quick double clicks taps.
pointer_to 60 190
before=$(taps)
xdotool click --repeat 2 --delay 60 1; sleep 0.4
xdotool click --repeat 2 --delay 60 1; sleep 0.3
[[ $(( $(taps) - before )) == 4 ]] || fail "two double clicks gave $(( $(taps) - before )) taps"
pass "double clicks tap twice each"

# 200 BPM with the mouse reads 200. A loaded machine can deliver one press
# a millisecond late (199), so a miss is tried again, up to three times.
for attempt in 1 2 3; do
  sleep 1.2 # a pause, so the display takes the next tempo
  python3 "$PULSORO_TESTS_DIR/x11/xtap.py" 10 299.6
  sleep 0.3
  [[ $(last_shown) == 200 ]] && break
done
[[ $(last_shown) == 200 ]] || fail "200 BPM shows $(last_shown)"
pass "200 BPM reads 200 (attempt $attempt)"

# Dragging the title band moves the window with the pointer.
read -r x0 y0 < <(window_pos "$WIN")
pointer_to 30 12
xdotool mousedown 1
for i in $(seq 1 20); do xdotool mousemove_relative --sync -- -5 -3; done
xdotool mouseup 1
sleep 0.3
read -r x1 y1 < <(window_pos "$WIN")
[[ "$((x0 - x1)) $((y0 - y1))" == "100 60" ]] || fail "drag moved the window by $((x0 - x1)),$((y0 - y1))"
pass "drag moved the window by 100,60"

# The quit hot spot ends the program, and only it writes the settings.
pointer_to 182 66
xdotool mousedown 1; sleep 0.1
pointer_to 100 20
xdotool mouseup 1
wait_exit 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
grep -q '^BUBB=True$' "$XDG_CONFIG_HOME/Kelvora.ini" || fail "settings not written: $(cat "$XDG_CONFIG_HOME/Kelvora.ini" 2>&1)"
pass "quit ends with status 0 and writes the settings"
