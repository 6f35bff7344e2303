#!/usr/bin/env bash
# A private desktop for the desktops tier: a window manager or a headless
# Wayland compositor with XWayland, started here and stopped again.
#
#   desktop_session.sh start <desktop> <dir>   starts it, waits until its X
#                                              display answers and its window
#                                              manager runs, prints the
#                                              exports of its clients
#   desktop_session.sh stop <dir>              ends everything it started
#
# <desktop>: openbox (on Xvfb), mutter (GNOME's compositor), gnome-shell
# (GNOME Shell headless on Wayland), gnome-shell-x11 (its X11 session on
# Xvfb), kwin (KDE's compositor) or plasma (KWin and the Plasma shell on
# Xvfb).
# The start time lands in <dir>/start-ms. The desktop gets a runtime folder,
# home and D-Bus session of its own in <dir>, no system bus and no sound
# server, so what it does never reaches the caller's desktop or the tests'
# null sink.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() { echo "usage: $0 start openbox|mutter|gnome-shell|gnome-shell-x11|kwin|plasma <dir> | stop <dir>" >&2; exit 2; }
case ${1-} in
start) [[ $# -eq 3 ]] || usage; desktop=$2; mkdir -p "$3"; dir=$(cd "$3" && pwd) ;;
stop) [[ $# -eq 2 ]] || usage; mkdir -p "$2"; dir=$(cd "$2" && pwd) ;;
*) usage ;;
esac
# Every process started here, in the order they are stopped: <dir>/<name>.pid.
processes=(ready shell compositor xvfb bus system-bus)

source "$(dirname "${BASH_SOURCE[0]}")/../support/daemons.sh"

stop_all() {
  local name
  # GNOME Shell crashes on SIGTERM; it ends by itself when its bus goes.
  if [[ -f $dir/ends-with-bus ]] && alive compositor; then
    stop_one bus
    for _ in $(seq 100); do alive compositor || break; sleep 0.05; done
  fi
  for name in "${processes[@]}"; do stop_one "$name"; done
  stop_bus_services
  rm -f "$dir/ends-with-bus"
}

# What the session's processes started and that outlives them (Plasma's
# KIO workers, the bus's plasma_waitforname for KSplash): each has the
# session's runtime folder, which no process outside it has.
stop_bus_services() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $pid != "$$" ]] || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "XDG_RUNTIME_DIR=$dir/run" || continue
    running "$pid" && kill "$pid" 2>/dev/null
  done
  return 0
}

give_up() {
  echo "$0: $desktop: $1; the logs:" >&2
  tail -n 20 "$dir"/*.log >&2 || true
  stop_all
  exit 1
}

# A window manager runs when the root names a check window that exists.
wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # //p')
  [[ -n $id ]] && xwininfo -id "$id" >/dev/null 2>&1
}

desktop_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u XDG_CONFIG_HOME -u XDG_DATA_HOME
  -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION
  XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus"
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus" PULSE_SERVER="unix:$dir/no-sound-server")

# start_bus [name]: the D-Bus session, or a bus of another name. The
# services it starts (KDE's shortcut daemon) see the desktop's X display.
start_bus() {
  local name=${1:-bus}
  "${desktop_env[@]}" ${DISPLAY:+DISPLAY="$DISPLAY"} dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/run/$name" \
    --print-address=3 3>"$dir/$name.address" </dev/null >"$dir/$name.log" 2>&1 &
  echo $! >"$dir/$name.pid"
  wait_ready "$name" test -s "$dir/$name.address" || give_up "its D-Bus $name did not come up"
}

on_bus() { env DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus" gdbus call --session "$@"; }
shell_property() {
  on_bus --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties."$1" org.gnome.Shell OverviewActive ${2+"$2"}
}

# A Wayland compositor runs ready.sh once its session is up; ready.sh
# writes the session's DISPLAY, XAUTHORITY and WAYLAND_DISPLAY.
read_ready() {
  wait_ready compositor test -s "$dir/ready.env" || give_up "it did not start its session"
  set -a
  # shellcheck disable=SC1091
  source "$dir/ready.env"
  set +a
  [[ -n $READY_PID ]] && echo "$READY_PID" >"$dir/ready.pid"
  [[ $WAYLAND_DISPLAY == /* ]] || WAYLAND_DISPLAY=$dir/run/$WAYLAND_DISPLAY
}

# An Xvfb display of the desktop's own.
start_xvfb() {
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  exec 3>&-
  wait_ready xvfb test -s "$dir/display" || give_up "Xvfb did not start"
  DISPLAY=:$(head -n1 "$dir/display") XAUTHORITY="" WAYLAND_DISPLAY=""
}

start_openbox() {
  start_xvfb
  # Ready once its --startup command runs: before that, a window mapped
  # after its check window is named can be lost.
  rm -f "$dir/openbox.ready"
  "${desktop_env[@]}" DISPLAY="$DISPLAY" openbox --sm-disable --startup "touch $dir/openbox.ready" \
    </dev/null >"$dir/compositor.log" 2>&1 &
  echo $! >"$dir/compositor.pid"
  wait_ready compositor test -e "$dir/openbox.ready" || give_up "openbox did not start"
}

start_mutter() {
  start_bus
  # mutter ends when the command it ran ends: ready.sh stays until stopped.
  "${desktop_env[@]}" READY_FILE="$dir/ready.env" READY_HOLD=1 \
    mutter --headless --wayland --virtual-monitor 1280x1024 -- "$here/ready.sh" \
    </dev/null >"$dir/compositor.log" 2>&1 &
  echo $! >"$dir/compositor.pid"
  read_ready
}

# The tests ask the shell where its dash shows a window (its Eval call),
# which it answers only in its unsafe mode: an extension of the desktop's
# home turns that on. Extensions are modules from GNOME 45 on.
shell_eval() { on_bus --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval "$1"; }
gnome_shell_extension() {
  local uuid=unsafe-mode@tests.pulsoro major
  local to=$dir/home/.local/share/gnome-shell/extensions/$uuid
  major=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
  mkdir -p "$to" "$dir/home/.config/glib-2.0/settings"
  printf '{"uuid": "%s", "name": "Unsafe mode", "description": "Eval for the tests", "shell-version": ["%s"]}\n' \
    "$uuid" "$major" >"$to/metadata.json"
  if ((major >= 45)); then
    printf '%s\n' 'export default class {' '    enable() { global.context.unsafe_mode = true; }' \
      '    disable() { global.context.unsafe_mode = false; }' '}' >"$to/extension.js"
  else
    printf '%s\n' 'function init() {' '    return {' '        enable() { global.context.unsafe_mode = true; },' \
      '        disable() { global.context.unsafe_mode = false; },' '    };' '}' >"$to/extension.js"
  fi
  # The shell's settings in a file of the home (GSETTINGS_BACKEND=keyfile).
  printf '[org/gnome/shell]\nenabled-extensions=[%s]\n' "'$uuid'" >"$dir/home/.config/glib-2.0/settings/keyfile"
}

# run_gnome_shell <options...>: the shell on a second private bus standing
# in for the system bus: without one it ends (it asks for the login
# manager), and the real one would reach the machine's. Returns once the
# shell answers its Eval call.
run_gnome_shell() {
  start_bus
  start_bus system-bus
  touch "$dir/ends-with-bus"
  gnome_shell_extension
  "${desktop_env[@]}" DISPLAY="${DISPLAY-}" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/run/system-bus" GSETTINGS_BACKEND=keyfile \
    bash -c 'ulimit -c 0; exec gnome-shell "$@"' gnome-shell "$@" \
    </dev/null >"$dir/compositor.log" 2>&1 &
  echo $! >"$dir/compositor.pid"
  wait_ready compositor bash -c "$(declare -f on_bus); dir=$dir; on_bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner org.gnome.Shell | grep -q true" ||
    give_up "org.gnome.Shell did not appear on its bus"
  wait_ready compositor bash -c "$(declare -f on_bus shell_eval); dir=$dir; shell_eval true | grep -qF \"(true, 'true')\"" ||
    give_up "it does not answer Eval (its extension: $(shell_eval true 2>&1))"
}

start_gnome_shell() {
  DISPLAY=""
  run_gnome_shell --headless --wayland --virtual-monitor 1280x1024 --wayland-display=wayland-pulsoro
  # The shell runs no command; its XWayland's command line names the display
  # and the authority file.
  local xwayland
  wait_ready compositor pgrep -P "$(cat "$dir/compositor.pid")" -x Xwayland || give_up "it started no XWayland"
  xwayland=$(pgrep -P "$(cat "$dir/compositor.pid")" -x Xwayland | head -n1)
  DISPLAY=$(tr '\0' '\n' <"/proc/$xwayland/cmdline" | grep -m1 '^:[0-9]*$')
  XAUTHORITY=$(tr '\0' '\n' <"/proc/$xwayland/cmdline" | grep -A1 -x -- -auth | tail -n1)
  WAYLAND_DISPLAY=$dir/run/wayland-pulsoro
  leave_overview
  top_bar_claimed
}

# GNOME Shell's X11 session: the shell as window manager and compositor of
# an Xvfb display.
start_gnome_shell_x11() {
  start_xvfb
  run_gnome_shell --x11 --replace
  leave_overview
  top_bar_claimed
}

# The shell turns its overview on by itself a moment after it is up (about
# 0.1 s later); it covers every window and holds the keyboard. Turned off
# before that, it comes back: wait until it is on, then turn it off.
overview_is() { shell_property Get 2>/dev/null | grep -q "<$1>"; }
leave_overview() {
  wait_ready compositor overview_is true || give_up "its start-up overview did not come up"
  shell_property Set "<false>" >/dev/null || give_up "it refused to leave the overview"
  wait_ready compositor overview_is false || give_up "it stays in the overview"
}

start_kwin() {
  start_bus
  # The installed binary carries a file capability (cap_sys_resource) that
  # makes exec fail here with "Operation not permitted"; a copy has none.
  cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
  # KWin draws the decorations itself, not into X windows: the tests take
  # pictures of them through its screenshot interface, which serves only
  # programs whose desktop entry asks for it, found by the program's path.
  # Debian's own entry for python names /usr/bin/python3.11, so the tests'
  # screenshots run on a copy of python with a path of its own.
  cp "$(readlink -f /usr/bin/python3)" "$dir/screenshot-python"
  mkdir -p "$dir/home/.local/share/applications"
  cat >"$dir/home/.local/share/applications/pulsoro-tests-screenshot.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Pulsoro tests' screenshots
Exec=$dir/screenshot-python
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
EOF
  local version
  version=$(dpkg-query -W -f='${Version}' kwin-wayland 2>/dev/null || true)
  version=${version#*:}
  # KWin 6.7 (Debian testing; not 6.3) hands XTest input from XWayland on
  # only after the user allows it in a prompt ("xdotool is asking to control
  # input devices"); its Xwayland settings let named clients pass unasked.
  # XWayland passes on XTest's relative motion only, so an absolute move
  # leaves KWin's pointer, which clicks go to, behind: <dir>/relative-pointer
  # tells the tests to move it by relative steps.
  if [[ -n $version ]] && dpkg --compare-versions "$version" ge 6.7; then
    mkdir -p "$dir/home/.config"
    printf '[Xwayland]\nXwaylandEisNoPromptApps=xdotool\n' >"$dir/home/.config/kwinrc"
    touch "$dir/relative-pointer"
  fi
  # KWin 6 (Debian 13; not 5.27) composites with OpenGL, and so serves
  # screenshots, only on a DRM render node, which a headless machine lacks:
  # it then draws into a window on an Xvfb of its own, named in
  # <dir>/output-display, where the tests take their pictures instead.
  local backend=(--virtual)
  if [[ $version != 5.* ]] && ! compgen -G '/dev/dri/renderD*' >/dev/null; then
    exec 3>"$dir/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    exec 3>&-
    wait_ready xvfb test -s "$dir/display" || give_up "its Xvfb did not start"
    echo ":$(head -n1 "$dir/display")" >"$dir/output-display"
    backend=(--x11-display "$(cat "$dir/output-display")")
  fi
  "${desktop_env[@]}" READY_FILE="$dir/ready.env" \
    "$dir/kwin_wayland" "${backend[@]}" --xwayland --width 1280 --height 1024 --socket wayland-pulsoro \
    --no-lockscreen "$here/ready.sh" </dev/null >"$dir/compositor.log" 2>&1 &
  echo $! >"$dir/compositor.pid"
  read_ready
}

# The work area is smaller than the screen once a panel has claimed its
# edge.
panel_claimed() {
  local w h
  read -r _ _ w h _ < <(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d ',')
  [[ -n $h ]] && ((w * h < 1280 * 1024))
}

# The shell sets the work area below its top bar a moment after it is up
# (seen late once on GNOME Shell 50): the tests read it once, at the start.
top_bar_claimed() {
  DISPLAY=$DISPLAY XAUTHORITY=${XAUTHORITY-} wait_ready compositor panel_claimed ||
    give_up "its top bar claimed no part of the screen"
}

# KDE Plasma's X11 session: KWin as window manager and compositor of an
# Xvfb display, then the shell with its panel and taskbar.
start_plasma() {
  start_xvfb
  start_bus
  "${desktop_env[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb kwin_x11 --replace \
    </dev/null >"$dir/compositor.log" 2>&1 &
  echo $! >"$dir/compositor.pid"
  DISPLAY=$DISPLAY wait_ready compositor wm_running || give_up "kwin_x11 did not start"
  "${desktop_env[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb plasmashell --no-respawn \
    </dev/null >"$dir/shell.log" 2>&1 &
  echo $! >"$dir/shell.pid"
  DISPLAY=$DISPLAY wait_ready shell panel_claimed || give_up "plasmashell set no panel's work area"
}

case $1 in
start)
  [[ $desktop =~ ^(openbox|mutter|gnome-shell|gnome-shell-x11|kwin|plasma)$ ]] || usage
  stop_all
  rm -rf "$dir/run" "$dir/ready.env" "$dir/output-display" "$dir/relative-pointer"
  mkdir -p -m 700 "$dir/run" "$dir/home"
  began=$(date +%s%N)
  start_${desktop//-/_}
  export DISPLAY
  if [[ -n $XAUTHORITY ]]; then export XAUTHORITY; else unset XAUTHORITY; fi
  wait_ready compositor xdpyinfo || give_up "its X display does not answer"
  wait_ready compositor wm_running || give_up "its window manager did not start"
  echo $((($(date +%s%N) - began) / 1000000)) >"$dir/start-ms"
  printf 'export DISPLAY=%q\n' "$DISPLAY"
  if [[ -n ${XAUTHORITY-} ]]; then printf 'export XAUTHORITY=%q\n' "$XAUTHORITY"; else echo 'unset XAUTHORITY'; fi
  if [[ -n $WAYLAND_DISPLAY ]]; then printf 'export WAYLAND_DISPLAY=%q\n' "$WAYLAND_DISPLAY"; else echo 'unset WAYLAND_DISPLAY'; fi
  ;;
stop)
  stop_all
  ;;
esac
