#!/usr/bin/env bash
# The about panel under a real X server and window manager: placement, no
# taskbar entry, closing by key, links reaching a browser, real tooltips.
source "$(dirname "$0")/lib.sh"

# A browser stand-in that records what it was asked to open; xdg-open hands
# addresses to $BROWSER when no desktop environment is running.
cat >"$work/browser" <<SH
#!/bin/sh
echo "\$1" >>"$work/opened"
SH
chmod +x "$work/browser"
export BROWSER=$work/browser
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION

start_wm
start_app


# The info button opens the panel at the screen's top-left corner.
pointer_to 103 154
xdotool click 1
wait_for 10 panel_id || fail "no about panel after the info click"
PANEL=$(panel_id)
read -r px py < <(window_pos "$PANEL")
read -r pw ph < <(window_size "$PANEL")
[[ "$px $py $pw $ph" == "0 0 152 290" ]] || fail "panel at $px,$py sized $pw x $ph"
xprop -id "$PANEL" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "panel not skipped by the taskbar: $(xprop -id "$PANEL" _NET_WM_STATE)"
xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && fail "main window must keep its taskbar entry"
pass "panel at 0,0, 152 x 290, no taskbar entry"

# A link click reaches the browser and leaves the panel open.
xdotool mousemove --sync 20 47 click 1
wait_for 10 test -s "$work/opened" || fail "the link reached no browser"
[[ $(cat "$work/opened") == "https://kelvora.example/" ]] || fail "browser got $(cat "$work/opened")"
[[ -n $(panel_id) ]] || fail "the panel closed on a link click"
pass "link opened https://kelvora.example/ in the browser"

# A key press closes it; the next info click shows a new one, placed again.
xdotool windowactivate --sync "$PANEL" 2>/dev/null || xdotool windowfocus --sync "$PANEL"
xdotool key x
wait_for 5 bash -c "! xdotool search --onlyvisible --classname pulsoro | grep -vxq $WIN" || fail "key press did not close the panel"
pass "a key closes the panel"
pointer_to 103 154
xdotool click 1
wait_for 10 panel_id || fail "the panel did not come back"
read -r px py < <(window_pos "$(panel_id)")
[[ "$px $py" == "0 0" ]] || fail "new panel at $px,$py"
pass "the next info click shows it again at 0,0"
pointer_to 103 154
xdotool click 1
wait_for 5 bash -c "! xdotool search --onlyvisible --classname pulsoro | grep -vxq $WIN" || fail "the info click did not close the panel"

# With bubble help on, hovering the tap button shows its tooltip.
pointer_to 40 200
pointer_to 42 201
tooltip_shown() { xdotool search --onlyvisible --classname pulsoro | grep -vxq "$WIN"; }
wait_for 5 tooltip_shown || fail "no tooltip over the tap button"
pass "a tooltip appears over the tap button"

# Switched off on the panel, no tooltip shows.
pointer_to 150 215
wait_for 5 bash -c "! xdotool search --onlyvisible --classname pulsoro | grep -vxq $WIN" || fail "tooltip did not go away"
pointer_to 103 154
xdotool click 1
wait_for 10 panel_id || fail "the panel did not open for the switch"
released=$(inputs 'release button 1' '')
xdotool mousemove --sync 20 170 click 1
wait_inputs 'release button 1' $((released + 1)) ''
pointer_to 103 154
xdotool click 1
wait_for 5 bash -c "! xdotool search --onlyvisible --classname pulsoro | grep -vxq $WIN" || fail "the panel did not close"
pointer_to 40 200
pointer_to 42 201
# Nothing to wait for: a tooltip would show within 2 s of the pointer's rest.
sleep 2
tooltip_shown && fail "a tooltip shows with bubble help off"
pass "with bubble help off no tooltip shows"
