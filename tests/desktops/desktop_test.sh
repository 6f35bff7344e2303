#!/usr/bin/env bash
# desktop_test.sh path/to/pulsoro <desktop>: the program on a desktop users
# have, started here (desktop_session.sh names them): the main window's place, drag, minimize and restore and
# quit; the about panel's place, taskbar entry and close gestures; the wave
# chooser's folder and the sound at the null sink of the tests' sound server.
here=$(cd "$(dirname "$0")" && pwd)
desktop=${2:?usage: $0 path/to/pulsoro openbox|mutter|gnome-shell|gnome-shell-x11|kwin|plasma}
: "${PULSE_SERVER:?the desktops tier needs the sound server of tools/test_session.sh}"

case $desktop in
kwin) binaries=(kwin_wayland) ;;
gnome-shell-x11) binaries=(gnome-shell) ;;
plasma) binaries=(kwin_x11 plasmashell) ;;
*) binaries=("$desktop") ;;
esac
for binary in "${binaries[@]}"; do
  command -v "$binary" >/dev/null && continue
  [[ ${PULSORO_REQUIRE_DESKTOPS-} == 1 ]] && { echo "FAIL: $binary is not installed" >&2; exit 1; }
  echo "$binary is not installed; skipped" >&2
  exit 77
done

# GNOME 49 may be built without its X11 session (the option goes with it):
# there is then no such desktop to try.
if [[ $desktop == gnome-shell-x11 ]] && ! gnome-shell --help-all 2>&1 | grep -q -- '--x11'; then
  echo "$(gnome-shell --version) has no X11 session; skipped" >&2
  exit 77
fi

session=$(mktemp -d /tmp/pulsoro-desktop.XXXXXX)
if ! exports=$(bash "$here/desktop_session.sh" start "$desktop" "$session"); then
  echo "FAIL: $desktop did not start" >&2
  rm -rf "$session"
  exit 1
fi
eval "$exports"
started_ms=$(cat "$session/start-ms")
# The program meets the desktop as in a user's session: on Wayland with
# XWayland, both displays are offered.
unset QT_QPA_PLATFORM

source "$here/../x11/lib.sh"
recorder=""
stop_desktop() {
  [[ -n $recorder ]] && kill "$recorder" 2>/dev/null
  cleanup
  bash "$here/desktop_session.sh" stop "$session"
  rm -rf "$session"
}
trap stop_desktop EXIT
trap 'exit 1' TERM INT HUP # ended from outside (a timeout): stop the desktop too
pass "$desktop started in $started_ms ms (display $DISPLAY${WAYLAND_DISPLAY:+, Wayland $WAYLAND_DISPLAY})"

# The screen, and the work area the desktop leaves for windows (below GNOME
# Shell's top bar): x y width height.
read -r sw sh < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
read -r ax ay aw ah < <(
  xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d ',' | awk '{print $1, $2, $3, $4}') || true
[[ -n ${ah-} ]] || { ax=0 ay=0 aw=$sw ah=$sh; }

# A picture of a window, for the artifacts; -silent, as the X bell is a sound
# on these desktops.
shoot() {
  [[ -n ${PULSORO_TEST_ARTIFACTS-} ]] || return 0
  mkdir -p "$PULSORO_TEST_ARTIFACTS"
  import -silent -window "$1" "$PULSORO_TEST_ARTIFACTS/desktop-$desktop-$2.png" 2>/dev/null || true
}

# The null sink's sound, from now on, into $work/heard.raw.
record() {
  [[ -n $recorder ]] && kill "$recorder" 2>/dev/null
  parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 >"$work/heard.raw" &
  recorder=$!
}
# Whether the recording holds 200 ms of the tone (RMS over 10 ms windows).
heard() {
  python3 - "$work/heard.raw" <<'PY'
import array, math, sys
data = open(sys.argv[1], 'rb').read()
samples = array.array('h', data[: len(data) // 4 * 4])
left = samples[0::2]
loud = sum(1 for at in range(0, len(left) - 441, 441)
           if math.sqrt(sum(x * x for x in left[at:at + 441]) / 441) > 2000)
sys.exit(0 if loud >= 20 else 1)
PY
}

# The pointer to $1,$2 on the screen. Where KWin follows only relative
# motion (desktop_session.sh says so), a move far up and left puts its
# pointer at the screen's corner, and one from there next to the place; the
# X pointer follows once it is over a window. Then an absolute move, which
# only XWayland sees: until the X pointer has moved so, Qt 6.11's widgets
# take no press that comes through KWin (seen on KWin 6.7). A last relative
# step brings KWin's pointer to the X pointer. Elsewhere one absolute move.
pointer_at() { xdotool getmouselocation | grep -q "^x:$1 y:$2 "; }
move_pointer() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [[ $X == "$1" && $Y == "$2" ]] && return 0
  if [[ -e $session/relative-pointer ]]; then
    # XTest's motion is 16 bits wide.
    xdotool mousemove_relative -- -30000 -30000
    xdotool mousemove_relative -- $(($1 - 1)) "$2"
    wait_for 5 pointer_at $(($1 - 1)) "$2" || fail "the pointer did not come to $1,$2: $(xdotool getmouselocation)"
    xdotool mousemove --sync "$1" "$2"
    xdotool mousemove_relative -- 1 0
  else
    xdotool mousemove --sync "$1" "$2"
  fi
}
# lib.sh's moves to a point of the main window go the same way.
pointer_to() {
  local wx wy
  read -r wx wy < <(window_pos "$WIN")
  move_pointer $((wx + $1)) $((wy + $2))
}

iconic() { xprop -id "$WIN" WM_STATE | grep -q 'window state: Iconic'; }
focused() { [[ $(xdotool getwindowfocus) == "$1" ]]; }
no_panel() { [[ -z $(panel_id) ]]; }
net_wm_state() { xprop -id "$1" _NET_WM_STATE; }

# Whether window $1's frame (the decoration the desktop puts around it
# included) lies inside the work area, clear of every bar and panel.
in_work_area() {
  local left=0 right=0 top=0 bottom=0 x y w h
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',') || true
  read -r x y < <(window_pos "$1")
  read -r w h < <(window_size "$1")
  ((x - ${left:-0} >= ax && y - ${top:-0} >= ay &&
    x + w + ${right:-0} <= ax + aw && y + h + ${bottom:-0} <= ay + ah))
}

# GNOME Shell's own calls, on its session bus: the overview, and Eval
# (desktop_session.sh opens it), which prints what the code returns.
on_shell_bus() { DBUS_SESSION_BUS_ADDRESS="unix:path=$session/run/bus" gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "$@"; }
shell_eval() {
  local reply
  reply=$(on_shell_bus --method org.gnome.Shell.Eval "$1") || return 1
  [[ $reply =~ ^\(true,\ \'(.*)\'\)$ ]] || return 1
  sed -e 's/^"//' -e 's/"$//' <<<"${BASH_REMATCH[1]}"
}
# A click of the pointer on the shell's own controls at $1,$2. On X11 the
# shell's stage takes XTest input; on Wayland XWayland's XTest reaches only
# X clients, so the click goes through a virtual pointer of the shell's seat.
# A move out of the corner where the pointer starts may stop at an edge
# (GNOME 50: the hot corner's barriers), so it is made until the shell has
# the pointer there.
shell_pointer_to() {
  shell_eval "(() => { const {Clutter, GLib} = imports.gi;
    global._testsPointer ??= Clutter.get_default_backend().get_default_seat()
      .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
    global._testsPointer.notify_absolute_motion(GLib.get_monotonic_time(), $1, $2);
    return 'moved'; })()" >/dev/null &&
    [[ $(shell_eval "global.get_pointer().slice(0, 2).join(' ')") == "$1 $2" ]]
}
shell_click() {
  if [[ -z ${WAYLAND_DISPLAY-} ]]; then
    xdotool mousemove --sync "$1" "$2" click 1
    return
  fi
  wait_for 5 shell_pointer_to "$1" "$2" || fail "the shell's pointer did not come to $1,$2: $(shell_eval 'global.get_pointer()')"
  shell_eval "(() => { const {Clutter, GLib} = imports.gi; const p = global._testsPointer;
    p.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
    p.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
    return 'clicked'; })()" >/dev/null
}
# The middle of the dash's entry for the main window, once the overview is
# up and still: "x y".
dash_entry() {
  local at
  at=$(shell_eval "(() => {
    if (!Main.overview.visible || Main.overview.animationInProgress) return '';
    for (const item of Main.overview.dash._box.get_children()) {
      const app = item.child && item.child.app;
      if (!app || !app.get_windows().some(w => w.get_title() === 'Pulsoro!')) continue;
      const [x, y] = item.get_transformed_position(), [w, h] = item.get_transformed_size();
      return Math.round(x + w / 2) + ' ' + Math.round(y + h / 2);
    }
    return ''; })()")
  [[ -n $at ]] && echo "$at"
}
overview_gone() { [[ $(shell_eval "Main.overview.visible || Main.overview.animationInProgress") == false ]]; }
shell_notifications() { shell_eval "Main.messageTray.getSources().map(s => s.title).join(', ')"; }

# The minimized main window back as the desktop's user brings it back: from
# GNOME Shell's dash in its overview, from Plasma's taskbar, elsewhere by
# the window manager's own call for it (activating it, as a taskbar does).
restore() {
  case $desktop in
  gnome-shell | gnome-shell-x11)
    on_shell_bus --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<true>" >/dev/null ||
      fail "the overview did not open"
    wait_for 5 dash_entry || fail "the dash shows no entry for the window: $(shell_eval 'Main.overview.visible')"
    # shellcheck disable=SC2046
    shell_click $(dash_entry)
    # The overview hands the focus back once it has gone.
    wait_for 5 overview_gone || fail "the overview stays after the click on the dash"
    ;;
  plasma)
    # The taskbar tells the window manager where the window's entry is.
    local ex ey ew eh
    read -r ex ey ew eh < <(xprop -id "$WIN" _NET_WM_ICON_GEOMETRY | sed -n 's/.*= //p' | tr -d ',') || true
    [[ -n ${eh-} ]] && ((ew > 0)) || fail "the taskbar shows no entry for the window: $(xprop -id "$WIN" _NET_WM_ICON_GEOMETRY)"
    move_pointer $((ex + ew / 2)) $((ey + eh / 2))
    xdotool click 1
    ;;
  *) xdotool windowactivate "$WIN" 2>/dev/null || true ;;
  esac
}

mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/beat.wav" synth 30 sine 440 vol 0.5

# --- The main window, started while another window has the focus (as a
# terminal has when the program is run from it): it takes the focus, and
# the desktop puts no notice of it (GNOME's "is ready") in its place.
xmessage -buttons '' -title 'Another window' -geometry 300x80+60+600 'focused before the start' &
other=$!
wait_for 10 visible_window 'Another window' || fail "the other window did not show"
OTHER=$(visible_window 'Another window')
xdotool windowactivate --sync "$OTHER" 2>/dev/null || true
wait_for 5 focused "$OTHER" || fail "the other window did not get the focus"
read -r ox oy < <(window_pos "$OTHER")
move_pointer $((ox + 150)) $((oy + 40))
xdotool click 1
start_app
wait_for 5 focused "$WIN" || fail "the window did not take the focus at start (focus: $(xdotool getwindowfocus))"
net_wm_state "$WIN" | grep -q _NET_WM_STATE_DEMANDS_ATTENTION && fail "the window asks for attention instead: $(net_wm_state "$WIN")"
if [[ $desktop == gnome-shell* ]] && shell_notifications | grep -q Pulsoro; then
  fail "GNOME Shell shows a notification for the window: $(shell_notifications)"
fi
kill "$other"
wait "$other" 2>/dev/null || true
pass "the window takes the focus at start from another window, with no notice in its place"

# Centred on the screen, clear of bars and panels, dragged, minimized,
# restored.
read -r w h < <(window_size "$WIN")
[[ "$w $h" == "198 230" ]] || fail "client area is $w x $h"
read -r x y < <(window_pos "$WIN")
[[ "$x $y" == "$(((sw - 198) / 2)) $(((sh - 230) / 2))" ]] || fail "not centred: $x,$y on $sw x $sh"
in_work_area "$WIN" || fail "the window at $x,$y lies outside the work area $ax,$ay ${aw}x$ah (frame: $(xprop -id "$WIN" _NET_FRAME_EXTENTS))"
pass "198 x 230, centred at $x,$y, inside the work area $ax,$ay ${aw}x$ah"

# Bubble help is on at the first run: resting over the tap button shows its
# tooltip, whole on the screen beside the pointer; leaving it hides it.
tooltip() { xdotool search --onlyvisible --classname pulsoro 2>/dev/null | grep -vx "$WIN" | head -n1 | grep .; }
pointer_to 40 200
pointer_to 42 201
wait_for 5 tooltip || fail "no tooltip over the tap button"
TIP=$(tooltip)
read -r tx ty < <(window_pos "$TIP")
read -r tw th < <(window_size "$TIP")
read -r wx wy < <(window_pos "$WIN")
((tx >= 0 && ty >= 0 && tx + tw <= sw && ty + th <= sh)) || fail "the tooltip at $tx,$ty ${tw}x$th is cut by the screen's edge"
((tx <= wx + 42 + 40 && tx + tw >= wx + 42 - 40 && ty >= wy + 201 - 40 && ty <= wy + 201 + 60)) ||
  fail "the tooltip at $tx,$ty ${tw}x$th is far from the pointer at $((wx + 42)),$((wy + 201))"
pointer_to 150 215
wait_for 5 bash -c "! xdotool search --onlyvisible --classname pulsoro | grep -vxq $WIN" || fail "the tooltip stays after the pointer left"
pass "a tooltip over the tap button, ${tw}x$th at $tx,$ty, gone when the pointer leaves"

pointer_to 30 12
xdotool mousedown 1
for i in $(seq 1 20); do
  if [[ -e $session/relative-pointer ]]; then
    xdotool mousemove_relative --sync -- -5 -3
  else
    xdotool mousemove --sync $((x + 30 - 5 * i)) $((y + 12 - 3 * i))
  fi
done
xdotool mouseup 1
wait_for 5 bash -c "[[ \$(xwininfo -id $WIN | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x, y}') == '$((x - 100)) $((y - 60))' ]]" ||
  fail "drag moved the window by $(read -r x1 y1 < <(window_pos "$WIN"); echo "$((x - x1)),$((y - y1))")"
pass "drag moved the window by 100,60"
read -r x y < <(window_pos "$WIN")

pointer_to 163 45
xdotool click 1
wait_for 5 iconic || fail "the minimize hot spot did not minimize: $(xprop -id "$WIN" WM_STATE _NET_WM_STATE)"
restore
wait_for 5 is_viewable "$WIN" || fail "the window did not come back"
wait_for 5 bash -c "! xprop -id $WIN WM_STATE | grep -q Iconic" || fail "the window stays iconic"
[[ $(window_pos "$WIN") == "$x $y" ]] || fail "restored at $(window_pos "$WIN") instead of $x,$y"
wait_for 5 focused "$WIN" || fail "the restored window has no focus (focus: $(xdotool getwindowfocus))"
case $desktop in
gnome-shell*) restored_by="the dash" ;;
plasma) restored_by="the taskbar" ;;
*) restored_by="the window manager" ;;
esac
pass "minimized, and restored by $restored_by at $x,$y with the focus"
shoot "$WIN" main

# --- The about panel: top-left corner of the work area, no taskbar entry,
# has the keyboard, closes on a key and on a click.
open_panel() {
  pointer_to 103 154
  xdotool click 1
  wait_for 10 panel_id || fail "no about panel after the info click"
  PANEL=$(panel_id)
}
open_panel
read -r px py < <(window_pos "$PANEL")
read -r pw ph < <(window_size "$PANEL")
[[ "$px $py $pw $ph" == "$ax $ay 152 290" ]] || fail "panel at $px,$py sized $pw x $ph; the work area starts at $ax,$ay"
in_work_area "$PANEL" || fail "the panel at $px,$py is not whole inside the work area $ax,$ay ${aw}x$ah"
xprop -id "$PANEL" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
  fail "panel not skipped by the taskbar: $(xprop -id "$PANEL" _NET_WM_STATE)"
xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && fail "main window must keep its taskbar entry"
shoot "$PANEL" panel
pass "panel at $px,$py, 152 x 290, whole in the work area, no taskbar entry"
wait_for 5 focused "$PANEL" || fail "the panel does not have the keyboard (focus: $(xdotool getwindowfocus))"
xdotool key x
wait_for 5 no_panel || fail "a key did not close the panel"
pass "the panel has the keyboard and a key closes it"
open_panel
[[ $(window_pos "$PANEL") == "$ax $ay" ]] || fail "the next panel is at $(window_pos "$PANEL")"
# The strip over the vertical name.
read -r px py < <(window_pos "$PANEL")
move_pointer $((px + 130)) $((py + 150))
xdotool click 1
wait_for 5 no_panel || fail "a click on the panel did not close it"
pass "the next panel is placed again, and a click closes it"

# --- The "Error !" box is wide enough for the desktop to show its whole
# title: the title's ink on the box's title bar is as wide as on a wide
# window of the same title. The ink is where a title bar changes when the
# title becomes "." (its place lies within the whole title's, or at its
# start). Desktops place text at fractions of a pixel, so its width, not
# its pixels, is compared.

# The title bar of window $1 as the desktop draws it, into the PNG $2. KWin
# draws decorations itself and shows them only on the screen it composites
# (Plasma's Xvfb), through its screenshot interface or in its output window
# (desktop_session.sh); the others draw them into the X frame around the
# window.
title_bar() {
  local id=$1 out=$2 left right top bottom x y w h frame screen=""
  read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
  [[ ${top:-0} -gt 0 ]] || fail "window $id has no title bar: $(xprop -id "$id" _NET_FRAME_EXTENTS)"
  read -r x y < <(window_pos "$id")
  read -r w h < <(window_size "$id")
  [[ $desktop == plasma ]] && screen=$DISPLAY
  [[ $desktop == kwin && -s $session/output-display ]] && screen=$(cat "$session/output-display")
  if [[ -n $screen ]]; then
    # That screen shows KWin's output at 0,0, one pixel for one.
    # Only the title bar's strip: a whole screen takes import over a second.
    DISPLAY=$screen import -silent -window root -crop "$((w + left + right))x$top+$((x - left))+$((y - top))" "$work/output.png" ||
      fail "no picture of KWin's screen"
    convert "$work/output.png" +repage -alpha off "$out"
  elif [[ $desktop == kwin ]]; then
    DBUS_SESSION_BUS_ADDRESS="unix:path=$session/run/bus" "$session/screenshot-python" "$here/kwin_shot.py" \
      $((x - left)) $((y - top)) $((w + left + right)) "$top" "$work/shot" 2>"$work/shot.err" ||
      fail "KWin took no screenshot: $(tail -n 1 "$work/shot.err")"
    local sw2 sh2 stride
    read -r sw2 sh2 stride _ <"$work/shot.txt"
    ((stride == sw2 * 4)) || fail "KWin's screenshot has rows of $stride bytes for $sw2 pixels"
    convert -size "${sw2}x$sh2" -depth 8 "bgra:$work/shot.raw" -alpha off "$out"
  else
    frame=$(xwininfo -id "$id" -tree | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    import -silent -window "$frame" "$work/frame.png" || fail "no picture of the frame $frame"
    convert "$work/frame.png" -crop "$((w + left + right))x$top+0+0" +repage -alpha off "$out"
  fi
}

# The title bar of window $1 into the PNG $2 once the desktop has stopped
# redrawing it (two pictures in a row alike): KWin fades a title bar when
# its window gains or loses the focus.
still_title_bar() {
  local id=$1 out=$2 end=$((SECONDS + 5))
  title_bar "$id" "$out"
  while :; do
    title_bar "$id" "$work/title-next.png"
    compare -metric AE "$out" "$work/title-next.png" null: 2>/dev/null && return 0
    mv "$work/title-next.png" "$out"
    ((SECONDS < end)) || return 1
  done
}
title_changed() {
  still_title_bar "$1" "$work/title-dot.png" &&
    ! compare -metric AE "$work/title-named.png" "$work/title-dot.png" null: 2>/dev/null
}
# The box "wxh+x+y" of window $1's title $2 on its title bar.
title_ink() {
  local id=$1 title=$2
  still_title_bar "$id" "$work/title-named.png" || fail "the title bar of window $id does not come to rest"
  xdotool set_window --name . "$id"
  # A title cut down to "." or less does not change.
  if ! wait_for 5 title_changed "$id"; then
    xdotool set_window --name "$title" "$id"
    echo 0x0+0+0
    return
  fi
  xdotool set_window --name "$title" "$id"
  convert "$work/title-named.png" "$work/title-dot.png" -compose difference -composite \
    -colorspace gray -threshold 8% -format '%@' info:
}
ink_width() { [[ $1 =~ ^([0-9]+)x ]] && echo "${BASH_REMATCH[1]}"; }

xmessage -title 'Error !' -geometry 500x60 'a wide window titled like the box' &
reference=$!
wait_for 10 visible_window 'Error !' || fail "the wide reference window did not show"
REF=$(visible_window 'Error !')
xdotool windowactivate --sync "$REF" 2>/dev/null || true
wait_for 5 focused "$REF" || fail "the reference window did not get the focus"
wanted=$(title_ink "$REF" 'Error !')
kill "$reference"
wait "$reference" 2>/dev/null || true
wait_for 5 bash -c '! xdotool search --onlyvisible --name "^Error !\$"' || fail "the reference window stays"
(($(ink_width "$wanted") > 15)) || fail "the title on the wide window is $wanted, too narrow for 'Error !'"

open_dialog
type_name "$work/music/missing.wav"
wait_for 10 error_box || fail "no 'Error !' box for a missing file"
BOX=$(error_box)
wait_for 5 focused "$BOX" || fail "the 'Error !' box does not have the focus"
read -r bw bh < <(window_size "$BOX")
shown=$(title_ink "$BOX" 'Error !')
if (($(ink_width "$shown") < $(ink_width "$wanted") - 1)); then
  [[ -n ${PULSORO_TEST_ARTIFACTS-} ]] && mkdir -p "$PULSORO_TEST_ARTIFACTS" &&
    cp "$work/title-named.png" "$PULSORO_TEST_ARTIFACTS/desktop-$desktop-error-title.png"
  fail "the ${bw}-pixel 'Error !' box shows its title $shown, on a wide window it is $wanted"
fi
shoot "$BOX" error
dismiss_error_box "missing file"
pass "the 'Error !' box, $bw x $bh, shows its whole title ($(ink_width "$shown") pixels wide, as on a wide window)"

# --- The wave chooser: modal and transient for the main window, with the
# keyboard; the first click on the window after it is closed is a tap.
open_dialog
DIALOG=$(dialog)
xprop -id "$DIALOG" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x$' "$WIN")" ||
  fail "the chooser is not transient for the window: $(xprop -id "$DIALOG" WM_TRANSIENT_FOR)"
net_wm_state "$DIALOG" | grep -q _NET_WM_STATE_MODAL || fail "the chooser is not modal: $(net_wm_state "$DIALOG")"
wait_for 5 focused "$DIALOG" || fail "the chooser does not have the keyboard (focus: $(xdotool getwindowfocus))"
xdotool key Escape
wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Load WaveFile\$'" || fail "Escape did not close the chooser"
still_taps "the first click after the chooser"
pass "the chooser is modal and transient for the window; the first click after it taps"

# --- The wave chooser: the chosen file is heard; quit through the hot spot
# stores its folder, where the next run's dialog opens.
record
open_dialog
type_name "$work/music/beat.wav"
wait_for 10 heard || fail "the chosen file is not heard at the null sink"
pass "the chosen file is heard"
quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
grep -qx "LastPath=$work/music" "$XDG_CONFIG_HOME/Kelvora.ini" || fail "LastPath not stored: $(cat "$XDG_CONFIG_HOME/Kelvora.ini")"
wait_for 5 bash -c '! pactl list short sink-inputs | grep -q .' || fail "sound goes on after the quit"
pass "quit through the hot spot: status 0, nothing plays, the folder is stored"

start_app
record
open_dialog
type_name "beat.wav"
wait_for 10 heard || fail "the next run's dialog did not open in the stored folder (nothing heard)"
pass "the next run's dialog opens in the stored folder, and the file is heard"
quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
