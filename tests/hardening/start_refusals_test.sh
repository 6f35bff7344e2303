#!/usr/bin/env bash
# The start on a display that works, with what would once end in Qt's
# abort or be passed over: a WAYLAND_DISPLAY left by a compositor that has
# gone (the window shows on X, the quit ends with 0, nothing said of it),
# and arguments the program does not know (one line and the usage on
# stderr, status 2, no window), beside Qt's own options, which are still
# taken. Needs the display and sound server of tools/test.sh.
source "$(dirname "$0")/../x11/lib.sh"

mkdir -m 700 "$work/runtime"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/runtime/wayland-7"

# --- a stale WAYLAND_DISPLAY beside a reachable X server ---------------------
XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-7 start_app
quit_by_hot_spot 5
((app_status == 0)) || fail "stale WAYLAND_DISPLAY: quit ended with status $app_status"
grep -qi "wayland\|abort\|core" "$work/app.err" && fail "stale WAYLAND_DISPLAY: something was said: $(stderr_lines)"
pass "a stale WAYLAND_DISPLAY beside X: the window showed on X, the quit ended with 0"

# --- arguments the program does not know ------------------------------------
for args in "--frobnicate" "-x" "help" "-style fusion --frobnicate" "-qwindowtitle Q -reverse stray"; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout 10 "$PULSORO" $args >"$work/out" 2>"$work/err" && status=0 || status=$?
  ((status == 2)) || fail "'$args' ended with $status: $(cat "$work/err")"
  first=$(head -n1 "$work/err")
  [[ $first =~ ^pulsoro:\ unknown\ (option|argument)\ \"(--frobnicate|-x|help|stray)\"$ ]] ||
    fail "'$args': the first line is: $first"
  grep -q "^Usage: pulsoro " "$work/err" || fail "'$args': no usage on stderr: $(cat "$work/err")"
  [[ ! -s $work/out ]] || fail "'$args' wrote on stdout: $(cat "$work/out")"
  xdotool search --onlyvisible --name '^Pulsoro!$' >/dev/null 2>&1 && fail "'$args' left a window"
  pass "'$args': status 2, $first"
done

# Qt's own options are taken, and the window shows.
start_app -style fusion -platform xcb
quit_by_hot_spot 5
((app_status == 0)) || fail "Qt's options: quit ended with status $app_status"
pass "Qt's own options taken: the window showed, the quit ended with 0"
