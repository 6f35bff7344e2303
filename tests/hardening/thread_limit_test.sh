#!/usr/bin/env bash
# The real program when the system refuses it threads and processes: run as
# a user of its own under a process limit (RLIMIT_NPROC, which counts the
# user's threads), which processes of that user started from outside use up
# just before the first right click. The file then does not play, one line
# says what was refused, the program goes on; once they end, the next file
# plays. Then the same once the sound thread runs: the file's reader process
# is refused. Needs root (another user).
source "$(dirname "$0")/../x11/lib.sh"

if ((EUID != 0)) || ! command -v setpriv >/dev/null || ! command -v prlimit >/dev/null; then
  echo "skip: needs root, setpriv and prlimit" >&2
  exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
own_pulse=""
finish() {
  lift_limit
  [[ -n $own_pulse ]] && bash "$here/../audio/pulse_session.sh" stop "$own_pulse" >/dev/null 2>&1 || true
  cleanup
}
trap finish EXIT

# A user nobody else is, so that only the program's threads count.
user=54321
while getent passwd "$user" >/dev/null || pgrep -u "$user" >/dev/null; do user=$((user + 1)); done

# A sound server that user may reach: its socket in a folder others may
# enter, no cookie asked.
own_pulse=$work/pulse
eval "$(bash "$here/../audio/pulse_session.sh" start "$own_pulse")"
chmod 755 "$work"
chmod 711 "$own_pulse" "$own_pulse/pulse"
mkdir -p "$work/music" "$work/run"
chown "$user:$user" "$work/run" "$HOME" "$XDG_CONFIG_HOME"
chmod 700 "$work/run"
sox -n -r 44100 -c 2 "$work/music/long.wav" synth 30 sine 440 vol 0.3
chmod -R a+rX "$work/music"
limit=40
printf '#!/bin/sh\nexport XDG_RUNTIME_DIR=%q PULSE_SERVER=%q\nexec prlimit --nproc=%d:%d setpriv --reuid=%d --regid=%d --clear-groups -- %q "$@"\n' \
  "$work/run" "$PULSE_SERVER" "$limit" "$limit" "$user" "$user" "$PULSORO" >"$work/as-user"
chmod 755 "$work/as-user"
PULSORO=$work/as-user

# The user's tasks (threads), which the limit counts.
tasks() { ps -L -u "$user" -o lwp= | wc -l; }
# Processes of the user, started as root (which no limit holds back), until
# the user's tasks reach the limit.
fillers=()
pin_limit() {
  local n
  for ((n = $(tasks); n < limit; n++)); do
    setpriv --reuid="$user" --regid="$user" --clear-groups -- sleep 600 &
    fillers+=($!)
  done
  wait_for 5 bash -c "(( \$(ps -L -u $user -o lwp= | wc -l) >= $limit ))" || fail "the user's tasks did not reach $limit"
}
lift_limit() {
  # A bare wait would wait for the program too.
  [[ -n ${fillers[*]-} ]] || return 0
  kill "${fillers[@]}" 2>/dev/null || true
  wait "${fillers[@]}" 2>/dev/null || true
  fillers=()
}
our_stream() { pactl list short sink-inputs | grep -q .; }
lines() { stderr_lines | grep -c "$1" || true; }

start_app
# The program runs setpriv's child, so the pid is the program's own.
[[ $(stat -c %u "/proc/$app_pid") == "$user" ]] || fail "the program does not run as user $user"
still_taps "before the limit"

# --- no thread at the first right click --------------------------------------
pin_limit
choose "$work/music/long.wav"
wait_for 10 grep -q '^pulsoro: no sound output is available (the system refused a thread for the sound: Resource temporarily unavailable)$' \
  "$work/app.err" || fail "no thread: no line says the thread was refused"
kill -0 "$app_pid" || fail "no thread: the program ended"
our_stream && fail "no thread: something plays"
still_taps "no thread"
choose "$work/music/long.wav" # the open asks again, and is refused again
kill -0 "$app_pid" || fail "no thread, second file: the program ended"
(($(lines 'refused a thread') == 1)) || fail "no thread: not said once: $(stderr_lines)"
pass "no thread at the first right click: the open fails, one line says so, taps and the chooser go on"

lift_limit
choose "$work/music/long.wav"
wait_for 10 our_stream || fail "limit lifted: the next file does not play"
pass "limit lifted: the next file plays"

# --- no reader process for the next file -------------------------------------
# The spare reader started at the right click is ended, and the limit
# reached, while the dialog shows: the open must start a reader of its own.
open_dialog
# The readers: the user's processes other than the program.
readers() { pgrep -u "$user" | grep -vx "$app_pid"; }
wait_for 5 readers || fail "no spare reader was started"
kill -9 $(readers)
wait_for 5 bash -c "! pgrep -u $user | grep -vx $app_pid" || fail "the spare reader did not end"
pin_limit
type_name "$work/music/long.wav"
wait_for 10 grep -qF "pulsoro: cannot play $work/music/long.wav: the system refused a process to read it (Resource temporarily unavailable)" \
  "$work/app.err" || fail "no process: no line says the reader was refused"
our_stream && fail "no process: the file plays"
kill -0 "$app_pid" || fail "no process: the program ended"
still_taps "no process"
lift_limit
choose "$work/music/long.wav"
wait_for 10 our_stream || fail "limit lifted again: the next file does not play"
pass "no reader process: one line names the file and what was refused; lifted, the next file plays"

quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
# Besides ours: Qt's own word on the threads it was refused, and libpulse's
# on the cookie it could not read (the server asks for none).
unexpected=$(stderr_lines | grep -v -e 'refused a thread for the sound' -e 'refused a process to read it' \
  -e '^QThread::start: Thread creation error' -e '^Failed to load cookie file' || true)
[[ -z $unexpected ]] || fail "other lines on stderr: $unexpected"
pass "the quit ends the program with 0"
