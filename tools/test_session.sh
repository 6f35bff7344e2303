# A private virtual X server and sound server with a null sink, for the
# tests and long runs that need a display and sound. Source this file, then:
#   start_test_session <dir>          starts both, exports DISPLAY and the
#                                     sound server's address
#   use_sound_server <dir> <server>   replaces the sound server by another:
#                                     pulseaudio or pipewire
#   stop_test_session <dir>           stops everything it started
# The sound server is PULSORO_SOUND_SERVER's (pulseaudio when unset); the
# tests that start a server of their own start the same kind.
_session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

start_test_session() {
  local dir=$1
  mkdir -p "$dir"
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  exec 3>&-
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$dir/display")"
  unset WAYLAND_DISPLAY
  xdpyinfo >/dev/null
  use_sound_server "$dir" "${PULSORO_SOUND_SERVER:-pulseaudio}"
}

use_sound_server() {
  local dir=$1 exports
  bash "$_session_root/tests/audio/pulse_session.sh" stop "$dir/pulse" >/dev/null 2>&1 || true
  export PULSORO_SOUND_SERVER=$2
  exports=$(bash "$_session_root/tests/audio/pulse_session.sh" start "$dir/pulse") || return 1
  eval "$exports"
}

stop_test_session() {
  local dir=$1
  [[ -f $dir/xvfb.pid ]] && kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
  bash "$_session_root/tests/audio/pulse_session.sh" stop "$dir/pulse" >/dev/null 2>&1 || true
}
