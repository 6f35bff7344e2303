#!/usr/bin/env bash
# A private sound server with a recordable null sink, for the audio tests.
#
#   pulse_session.sh start <dir>   starts it, waits until it answers and
#                                  prints the exports its clients need
#   pulse_session.sh stop <dir>    ends it
#
# PULSORO_SOUND_SERVER picks the server: pulseaudio (the default) or
# pipewire (pipewire, wireplumber and pipewire-pulse, on a D-Bus session of
# their own). Both speak the PulseAudio protocol at <dir>/pulse/native, and
# <dir>/daemon.pid names the process behind that socket.
#
# <dir> becomes the servers' XDG_RUNTIME_DIR and HOME, so they run beside any
# session server of the user, also as root and without a session bus. What
# they store (stream volumes) lasts as long as <dir>.
# Recording: parec -d null.monitor --raw --format=s16le --rate=44100
#            --channels=2 --latency-msec=10
# (parec's default fragment holds ~2 s on PipeWire: a recording ended by a
# signal would lose them.)
set -euo pipefail

usage() { echo "usage: [PULSORO_SOUND_SERVER=pulseaudio|pipewire] $0 start|stop <dir>" >&2; exit 2; }
[[ $# -eq 2 && ($1 == start || $1 == stop) ]] || usage
command=$1
server=${PULSORO_SOUND_SERVER:-pulseaudio}
[[ $server == pulseaudio || $server == pipewire ]] || usage
mkdir -p "$2"
dir=$(cd "$2" && pwd)
socket=$dir/pulse/native
# Every process this script started, by name: <dir>/<name>.pid.
daemons=(daemon pipewire wireplumber bus)

client() { env XDG_RUNTIME_DIR="$dir" PULSE_SERVER="unix:$socket" "$@"; }

# The servers get nothing of the caller's desktop: no display (PipeWire
# would ring the X bell on it), no session or system bus, no config folders.
# An array, not a function: "$!" must be the server's own pid.
server_env=(env -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER -u DISPLAY -u WAYLAND_DISPLAY
  -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME
  XDG_RUNTIME_DIR="$dir" HOME="$dir" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus")

source "$(dirname "${BASH_SOURCE[0]}")/../support/daemons.sh"

stop_all() {
  local name
  for name in "${daemons[@]}"; do stop_one "$name"; done
}

give_up() {
  echo "$0: $1; the logs:" >&2
  tail -n 20 "$dir"/*.log >&2 || true
  stop_all
  exit 1
}

start_pulseaudio() {
  # Anonymous access: the tests' clients run with another HOME, so they do
  # not share the daemon's cookie. Stream volumes are kept, as on a desktop.
  "${server_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit \
      --use-pid-file=no --high-priority=no --realtime=no --log-target=stderr \
      -L "module-null-sink sink_name=null norewinds=1" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
      -L "module-stream-restore restore_device=false" \
      </dev/null >"$dir/daemon.log" 2>&1 &
  echo $! >"$dir/daemon.pid"
  wait_ready daemon client pactl info || give_up "PulseAudio did not come up"
  client pactl set-default-sink null
}

start_pipewire() {
  # wireplumber needs a session bus; without one it ends at once.
  "${server_env[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
    --print-address=3 3>"$dir/bus.address" </dev/null >"$dir/bus.log" 2>&1 &
  echo $! >"$dir/bus.pid"
  wait_ready bus test -s "$dir/bus.address" || give_up "the D-Bus session did not come up"
  local name
  for name in pipewire wireplumber; do
    "${server_env[@]}" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" $name </dev/null >"$dir/$name.log" 2>&1 &
    echo $! >"$dir/$name.pid"
    [[ $name == pipewire ]] && { wait_ready pipewire test -S "$dir/pipewire-0" || give_up "pipewire did not come up"; }
  done
  "${server_env[@]}" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" pipewire-pulse </dev/null >"$dir/daemon.log" 2>&1 &
  echo $! >"$dir/daemon.pid"
  wait_ready daemon client pactl info || give_up "pipewire-pulse did not come up"
  client pactl load-module module-null-sink sink_name=null >/dev/null
  # The default sink is wireplumber's to set: it answers once it runs.
  wait_ready wireplumber client pactl set-default-sink null || give_up "wireplumber did not take the default sink"
}

case $command in
start)
  stop_all
  chmod 700 "$dir"
  rm -rf "$dir/pulse" "$dir/pipewire-0" "$dir/pipewire-0.lock" "$dir/bus" "$dir/bus.address"
  start_$server
  wait_ready daemon bash -c '[[ $(env XDG_RUNTIME_DIR="$0" PULSE_SERVER="unix:$1" pactl get-default-sink) == null ]]' "$dir" "$socket" ||
    give_up "the null sink did not become the default"
  printf 'export XDG_RUNTIME_DIR=%q\n' "$dir"
  printf 'export PULSE_SERVER=%q\n' "unix:$socket"
  ;;
stop)
  stop_all
  ;;
esac
