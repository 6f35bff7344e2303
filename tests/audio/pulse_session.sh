#!/usr/bin/env bash
# A private PulseAudio daemon with a recordable null sink, for the audio tests.
#
#   pulse_session.sh start <dir>   starts it, waits until it answers and
#                                  prints the exports its clients need
#   pulse_session.sh stop <dir>    ends it
#
# <dir> becomes the daemon's XDG_RUNTIME_DIR and HOME, so it runs beside any
# session daemon of the user, also as root and without a session bus.
# Recording: parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2
set -euo pipefail

usage() { echo "usage: $0 start|stop <dir>" >&2; exit 2; }
[[ $# -eq 2 && ($1 == start || $1 == stop) ]] || usage
command=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
pidfile=$dir/daemon.pid
socket=$dir/pulse/native

client() { env XDG_RUNTIME_DIR="$dir" PULSE_SERVER="unix:$socket" "$@"; }

running() { [[ -f $pidfile ]] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

stop_daemon() {
  running || { rm -f "$pidfile"; return 0; }
  local pid
  pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

case $command in
start)
  running && stop_daemon
  chmod 700 "$dir"
  rm -rf "$dir/pulse"
  # Anonymous access: the tests' clients run with another HOME, so they do
  # not share the daemon's cookie.
  env -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER XDG_RUNTIME_DIR="$dir" HOME="$dir" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit \
      --use-pid-file=no --high-priority=no --realtime=no --log-target=stderr \
      -L "module-null-sink sink_name=null norewinds=1" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
      </dev/null >"$dir/daemon.log" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 100); do
    if client pactl info >/dev/null 2>&1; then
      client pactl set-default-sink null
      printf 'export XDG_RUNTIME_DIR=%q\n' "$dir"
      printf 'export PULSE_SERVER=%q\n' "unix:$socket"
      exit 0
    fi
    running || break
    sleep 0.1
  done
  echo "$0: the sound server did not come up; its log:" >&2
  cat "$dir/daemon.log" >&2 || true
  stop_daemon
  exit 1
  ;;
stop)
  stop_daemon
  ;;
esac
