#!/usr/bin/env bash
# The main window under a real X server: placement, its icon, drag, taps by
# mouse and by a held Space key with real auto-repeat, and the quit hot spot.
source "$(dirname "$0")/lib.sh"

start_app

read -r sw sh < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
read -r w h < <(window_size "$WIN")
[[ "$w $h" == "198 230" ]] || fail "client area is $w x $h"
read -r x y < <(window_pos "$WIN")
[[ "$x $y" == "$(((sw - 198) / 2)) $(((sh - 230) / 2))" ]] || fail "not centred: $x,$y on $sw x $sh"
pass "198 x 230, centred at $x,$y"

# The icon the window gives the window manager and taskbar: each size drawn.
icons=$(xprop -id "$WIN" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr -dc '0-9x \n' | tr -d ' ' | paste -sd' ')
[[ $icons == "16x16 24x24 32x32 48x48 64x64" ]] || fail "_NET_WM_ICON has the sizes '$icons'"
pass "icon at $icons"

# Holding Space taps once, through the X server's own key repeat. Once the
# program took in the release, every press before it was handled.
xset r on
xdotool windowfocus --sync "$WIN"
released=$(inputs 'key-release key 0x20')
xdotool keydown space; sleep 1.5; xdotool keyup space
wait_inputs 'key-release key 0x20' $((released + 1))
[[ $(taps) == 1 ]] || fail "holding Space gave $(taps) taps"
pass "a held Space is one tap"

# Every press of quick double clicks taps. The pause keeps the two double
# clicks apart.
pointer_to 60 190
before=$(taps)
released=$(inputs 'release button 1')
xdotool click --repeat 2 --delay 60 1; sleep 0.4
xdotool click --repeat 2 --delay 60 1
wait_inputs 'release button 1' $((released + 4))
[[ $(( $(taps) - before )) == 4 ]] || fail "two double clicks gave $(( $(taps) - before )) taps"
pass "double clicks tap twice each"

# 200 BPM with the mouse: ten presses 299.6 ms apart after a pause, so that
# the display takes the new tempo at the second of them and keeps it. The
# program reads a millisecond clock as it handles each press, so a loaded
# machine can stretch or shrink an interval; within 5 % of 300 ms, the
# display's own threshold, the reading must not move again.
sleep 1.2
before=$(taps)
released=$(inputs 'release button 1')
python3 "$PULSORO_TESTS_DIR/x11/xtap.py" 10 299.6
wait_inputs 'release button 1' $((released + 10))
burst=$(grep '^pulsoro: tap' "$work/app.err" | tail -n +$((before + 1)))
(($(wc -l <<<"$burst") == 10)) || fail "ten presses gave $(wc -l <<<"$burst") taps"
intervals=$(tail -n +2 <<<"$burst" | sed -E 's/.*interval ([0-9]+) ms.*/\1/' | tr "\n" " ")
intervals=${intervals% }
for ms in $intervals; do
  ((ms >= 285 && ms <= 315)) || fail "presses 299.6 ms apart were measured $intervals ms apart"
done
shown=$(sed -n 2p <<<"$burst")
[[ $shown == *" shown" ]] || fail "the first 300 ms interval did not show: $shown"
read -r ms tempo < <(sed -E 's/.*interval ([0-9]+) ms, tempo ([0-9]+).*/\1 \2/' <<<"$shown")
((tempo == 60000 / ms)) || fail "an interval of $ms ms shows $tempo"
tail -n +3 <<<"$burst" | grep -q ' shown$' && fail "the reading moved: $(tail -n +3 <<<"$burst" | grep ' shown$' | head -n1)"
pass "200 BPM reads $tempo and stays (intervals $intervals ms)"

# Dragging the title band moves the window with the pointer.
read -r x0 y0 < <(window_pos "$WIN")
pointer_to 30 12
xdotool mousedown 1
for i in $(seq 1 20); do xdotool mousemove_relative --sync -- -5 -3; done
xdotool mouseup 1
window_at() { [[ $(window_pos "$WIN") == "$1 $2" ]]; }
wait_for 5 window_at $((x0 - 100)) $((y0 - 60)) ||
  { read -r x1 y1 < <(window_pos "$WIN"); fail "drag moved the window by $((x0 - x1)),$((y0 - y1))"; }
pass "drag moved the window by 100,60"

# The quit hot spot ends the program, and only it writes the settings.
pointer_to 182 66
pressed=$(inputs 'press button 1')
xdotool mousedown 1
wait_inputs 'press button 1' $((pressed + 1))
pointer_to 100 20
xdotool mouseup 1
wait_exit 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
grep -q '^BUBB=True$' "$XDG_CONFIG_HOME/Kelvora.ini" || fail "settings not written: $(cat "$XDG_CONFIG_HOME/Kelvora.ini" 2>&1)"
pass "quit ends with status 0 and writes the settings"
