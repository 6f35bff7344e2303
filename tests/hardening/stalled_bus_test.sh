#!/usr/bin/env bash
# The real program when a D-Bus bus it would use does not answer: the
# session bus daemon stopped (SIGSTOP) before the start; with accessibility
# on, the accessibility bus stopped; the accessibility bus launcher
# stopped; a stopped bus named on the root window (AT_SPI_BUS); and
# sockets at the session bus address that answer one line and then
# nothing, flood, or (a TCP port) say nothing at all. Each time the window
# shows within a short bound, one line names the bus, taps change the
# display and the quit ends the program with status 0; with the buses
# answering nothing is said. Needs dbus-daemon, at-spi2-core, xprop and
# python3, and the display and sound server of tools/test.sh.
source "$(dirname "$0")/../x11/lib.sh"

here=$(cd "$(dirname "$0")" && pwd)
daemon_pid="" launcher_pid="" hostile_pid="" root_pid=""
finish() {
  [[ -n $daemon_pid ]] && { kill -CONT "$daemon_pid"; kill "$daemon_pid"; } 2>/dev/null || true
  [[ -n $hostile_pid ]] && kill "$hostile_pid" 2>/dev/null || true
  [[ -n $root_pid ]] && { kill -CONT "$root_pid"; kill "$root_pid"; xprop -root -remove AT_SPI_BUS; } 2>/dev/null || true
  [[ -n $launcher_pid ]] && { kill -CONT "$launcher_pid"; kill "$launcher_pid"; } 2>/dev/null || true
  [[ -n ${a11y_pid-} ]] && { kill -CONT "$a11y_pid"; kill "$a11y_pid"; } 2>/dev/null || true
  cleanup
}
trap finish EXIT

command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing (package dbus-daemon)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "at-spi-bus-launcher is missing (package at-spi2-core)"
bound_ms=$(sed -n 's/.*kBusAnswerMs = \([0-9]*\);.*/\1/p' "$here/../../platform/time_bounds.h")
[[ -n $bound_ms ]] || fail "no bus bound in platform/time_bounds.h"
unset AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON

# A session bus of the test's own; sets DBUS_SESSION_BUS_ADDRESS, daemon_pid.
start_session_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "dbus-daemon did not start"
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
  daemon_pid=$(sed -n 2p <<<"$out")
}
stop_session_bus() {
  kill -CONT "$daemon_pid" 2>/dev/null || true
  kill "$daemon_pid" 2>/dev/null || true
  daemon_pid=""
  unset DBUS_SESSION_BUS_ADDRESS
}

# Whether org.a11y.Bus has an owner; asking this starts nothing.
launcher_named() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q "boolean true"
}

# The accessibility bus launcher on the session bus, its bus running; sets
# a11y_pid, the accessibility bus daemon. Without DISPLAY: it would name its
# bus on the shared display's root window for every later test.
start_accessibility_bus() {
  DISPLAY= /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/launcher.log" 2>&1 &
  launcher_pid=$!
  # Asked before the launcher holds its name, the session bus would start
  # another launcher from its service file and ours would be left out.
  wait_for 10 launcher_named \
    || fail "the accessibility bus launcher did not take its name: $(cat "$work/launcher.log")"
  wait_for 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    || fail "the accessibility bus launcher does not answer: $(cat "$work/launcher.log")"
  wait_for 5 pgrep -P "$launcher_pid" -x dbus-daemon || fail "the launcher started no accessibility bus"
  a11y_pid=$(pgrep -P "$launcher_pid" -x dbus-daemon | head -n1)
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
bus_lines() { grep -c "^pulsoro: the $1 at .* did not answer within $bound_ms ms; starting without it$" "$work/app.err" || true; }

# Starts the program and sets shown_ms, from the start to the window shown.
start_timed() {
  local t0
  t0=$(now_ms)
  start_app
  shown_ms=$(($(now_ms) - t0))
}

# Two taps change what the window shows: the tempo display.
taps_change_display() {
  local before after
  before=$work/before.png after=$work/after.png
  xdotool mousemove --sync 0 0
  sleep 0.3
  import -silent -window "$WIN" "$before"
  pointer_to 60 190
  xdotool click 1
  sleep 0.4
  xdotool click 1
  wait_for 5 grep -q '^pulsoro: tap.*shown$' "$work/app.err" || fail "$1: the taps went unanswered"
  xdotool mousemove --sync 0 0
  sleep 0.3
  import -silent -window "$WIN" "$after"
  local differ
  differ=$(compare -metric AE "$before" "$after" null: 2>&1 || true)
  # The count of pixels that differ: ImageMagick 6 prints it as a whole
  # number ("1234"), 7 as a decimal with the share after it ("1234.5 (0.0188)").
  awk 'NR == 1 && $1 ~ /^[0-9]+([.][0-9]+)?([eE][+-]?[0-9]+)?$/ { changed = $1 > 0 } END { exit !changed }' <<<"$differ" ||
    fail "$1: the display did not change ($differ pixels)"
}

quit_app() {
  quit_by_hot_spot 5
  ((app_status == 0)) || fail "$1: quit ended with status $app_status"
}

# --- both buses answer: nothing is said -------------------------------------
start_session_bus
start_accessibility_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_timed
taps_change_display "buses answering"
quit_app "buses answering"
(($(bus_lines "session bus") + $(bus_lines "accessibility bus") == 0)) || fail "a bus that answers was dropped: $(stderr_lines)"
pass "both buses answering: window in $shown_ms ms, nothing said"

# --- the accessibility bus stopped ------------------------------------------
kill -STOP "$a11y_pid"
start_timed
((shown_ms < bound_ms + 5000)) || fail "accessibility bus stopped: the window took $shown_ms ms"
taps_change_display "accessibility bus stopped"
quit_app "accessibility bus stopped"
(($(bus_lines "accessibility bus") == 1)) || fail "accessibility bus stopped: not one line says so: $(stderr_lines)"
(($(bus_lines "session bus") == 0)) || fail "accessibility bus stopped: the session bus was dropped too"
pass "accessibility on, its bus stopped: window in $shown_ms ms, one line, taps change the display"
kill -CONT "$a11y_pid"
kill "$launcher_pid" 2>/dev/null || true
launcher_pid="" a11y_pid=""
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON

# --- the session bus stopped before the start -----------------------------
kill -STOP "$daemon_pid"
start_timed
((shown_ms < bound_ms + 5000)) || fail "session bus stopped: the window took $shown_ms ms"
taps_change_display "session bus stopped"
quit_app "session bus stopped"
(($(bus_lines "session bus") == 1)) || fail "session bus stopped: not one line says so: $(stderr_lines)"
pass "session bus stopped: window in $shown_ms ms, one line, taps change the display"
stop_session_bus

# --- the accessibility bus launcher stopped ----------------------------------
start_session_bus
start_accessibility_bus
kill -STOP "$launcher_pid"
start_timed
((shown_ms < bound_ms + 5000)) || fail "launcher stopped: the window took $shown_ms ms"
taps_change_display "launcher stopped"
quit_app "launcher stopped"
(($(bus_lines "accessibility bus launcher") == 1)) || fail "launcher stopped: not one line says so: $(stderr_lines)"
(($(bus_lines "session bus") == 0)) || fail "launcher stopped: the session bus was dropped too"
pass "the accessibility bus launcher stopped: window in $shown_ms ms, one line, taps change the display"
kill -CONT "$launcher_pid" "$a11y_pid"
kill "$launcher_pid" 2>/dev/null || true
launcher_pid="" a11y_pid=""

# --- the bus named on the root window, answering and then stopped ----------
out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "dbus-daemon did not start"
root_address=$(sed -n 1p <<<"$out") root_pid=$(sed -n 2p <<<"$out")
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$root_address"
start_timed
quit_app "root window's bus answering"
(($(bus_lines "accessibility bus") == 0)) || fail "the root window's bus answers, yet: $(stderr_lines)"
kill -STOP "$root_pid"
start_timed
((shown_ms < bound_ms + 5000)) || fail "root window's bus stopped: the window took $shown_ms ms"
taps_change_display "root window's bus stopped"
quit_app "root window's bus stopped"
grep -qxF "pulsoro: the accessibility bus at $root_address did not answer within $bound_ms ms; starting without it" \
  "$work/app.err" || fail "root window's bus stopped: no line names it: $(stderr_lines)"
(($(bus_lines "accessibility bus") == 1)) || fail "root window's bus stopped: not one line: $(stderr_lines)"
pass "the root window's bus stopped: window in $shown_ms ms, one line, taps change the display"
kill -CONT "$root_pid"
kill "$root_pid"
xprop -root -remove AT_SPI_BUS
root_pid=""
stop_session_bus

# --- sockets at the session bus address that do not answer as a bus -------
for row in "one-line unix" "flood unix" "silent tcp"; do
  read -r mode kind <<<"$row"
  where=tcp
  [[ $kind == unix ]] && where=unix:$work/hostile-$mode
  python3 "$here/hostile_bus.py" "$mode" "$where" >"$work/hostile-$mode.out" &
  hostile_pid=$!
  wait_for 5 test -s "$work/hostile-$mode.out" || fail "the $mode socket did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/hostile-$mode.out")
  export DBUS_SESSION_BUS_ADDRESS
  start_timed
  ((shown_ms < bound_ms + 5000)) || fail "$mode $kind socket: the window took $shown_ms ms"
  taps_change_display "$mode $kind socket"
  quit_app "$mode $kind socket"
  (($(bus_lines "session bus") == 1)) || fail "$mode $kind socket: not one line says so: $(stderr_lines)"
  pass "a $kind socket at the session bus address ($mode): window in $shown_ms ms, one line"
  kill "$hostile_pid"
  hostile_pid=""
done
unset DBUS_SESSION_BUS_ADDRESS
