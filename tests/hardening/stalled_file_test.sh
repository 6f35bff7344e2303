#!/usr/bin/env bash
# The real program with a wave file on a file system whose reads stall (a
# FUSE file system, tests/hardening/stalling_fs.py): whether the stall
# starts at the file's first read or while it plays, one line names the file
# and says that its file system does not answer, and none speaks of the
# sound output; the window goes on answering taps and the chooser, the next
# file plays, and the quit ends the program within 3 s (the quit's bound,
# 2.5 s in sound/bounds.h, and the end of the process) with status 0 and the
# settings saved, also when it comes while the sound thread waits on the
# read. A read that fails (EIO) while the file plays gets one line with the
# error in the same way.
# Needs FUSE (/dev/fuse, fusermount, python3-pyfuse3): without it this test
# fails, it does not skip. Needs the display and sound server of
# tools/test.sh.
source "$(dirname "$0")/stalling_lib.sh"

mkdir -p "$work/source" "$mnt" "$work/music"
# 16-bit stereo at 44.1 kHz: 176 400 bytes a second. The header stalls in
# the first file; in the second the stall comes 2.3 s into the sound.
sox -n -r 44100 -c 2 -b 16 "$work/source/stall-at-0.wav" synth 10 sine 440 vol 0.3
sox -n -r 44100 -c 2 -b 16 "$work/source/stall-at-400000.wav" synth 10 sine 440 vol 0.3
sox -n -r 44100 -c 2 -b 16 "$work/source/fail-at-400000.wav" synth 10 sine 440 vol 0.3
sox -n -r 44100 -c 2 -b 16 "$work/music/fine.wav" synth 10 sine 440 vol 0.3
mount_stalling_fs "$work/source"
printf "[FoundURL]\nLastPath=%s\nBUBB=True\n" "$mnt" >"$XDG_CONFIG_HOME/Kelvora.ini" # the first dialog opens on the stalling files

stalled() { grep -q "^stalled read of /$1" "$work/fs.log"; }
our_stream() { pactl list short sink-inputs | grep -q .; }
# The one line of a file whose reads hang (or fail, with its text as $3),
# and nothing else of ours.
only_the_stall_line() {
  local line="pulsoro: cannot play $mnt/$1: ${3:-its file system did not answer within 2000 ms}"
  wait_for 5 grep -qxF "$line" "$work/app.err" || fail "$2: no line names the file: $(stderr_lines)"
  [[ $(stderr_lines) == "$line" ]] || fail "$2: other lines on stderr: $(stderr_lines)"
}
last_path_saved() {
  grep -qxF "LastPath=$1" "$XDG_CONFIG_HOME/Kelvora.ini" || fail "$2: the folder was not saved: $(cat "$XDG_CONFIG_HOME/Kelvora.ini")"
}

# The quit hot spot ends the program within 3 s, with status 0; sets quit_ms.
quits_in_time() {
  pointer_to 182 66
  local t0
  t0=$(date +%s%N)
  xdotool click 1
  while kill -0 "$app_pid" 2>/dev/null; do
    (($(date +%s%N) - t0 < 3000000000)) || fail "$1: the program did not end within 3 s of the quit"
    sleep 0.02
  done
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  ((status == 0)) || fail "$1: quit ended with status $status"
  quit_ms=$((($(date +%s%N) - t0) / 1000000))
}

# --- the stall at the first read --------------------------------------------
start_app
choose "$mnt/stall-at-0.wav" "stall at open"
wait_for 5 stalled stall-at-0.wav || fail "stall at open: the file was never read"
still_taps "stall at open"
only_the_stall_line stall-at-0.wav "stall at open"
choose "$work/music/fine.wav" "stall at open, next file" # the chooser still works
wait_for 10 our_stream || fail "stall at open: the next file does not play"
still_taps "stall at open, next file"
quits_in_time "stall at open"
last_path_saved "$work/music" "stall at open"
pass "stall at the first read: one line names the file, taps and the chooser answer, the next file plays, quit ended the program in $quit_ms ms"

# --- the quit while the sound thread waits on the read ----------------------
printf "[FoundURL]\nLastPath=%s\nBUBB=True\n" "$mnt" >"$XDG_CONFIG_HOME/Kelvora.ini"
start_app
reads_before=$(grep -c "^stalled read of /stall-at-0.wav" "$work/fs.log" || true)
choose "$mnt/stall-at-0.wav" "quit during the stall"
wait_for 5 bash -c "(( \$(grep -c '^stalled read of /stall-at-0.wav' '$work/fs.log') > $reads_before ))" \
  || fail "quit during the stall: the file was never read"
quits_in_time "quit during the stall"
last_path_saved "$mnt" "quit during the stall"
stderr_lines | grep -q "sound output" && fail "quit during the stall: a line speaks of the sound output: $(stderr_lines)"
pass "quit while the read hangs: the program ended in $quit_ms ms, the settings saved"

# --- the stall while the file plays ----------------------------------------
start_app
choose "$mnt/stall-at-400000.wav" "stall mid-play"
wait_for 10 bash -c 'pactl list short sink-inputs | grep -q .' || fail "stall mid-play: the file does not play"
wait_for 10 stalled stall-at-400000.wav || fail "stall mid-play: the read never stalled"
still_taps "stall mid-play"
only_the_stall_line stall-at-400000.wav "stall mid-play"
choose "$work/music/fine.wav" "stall mid-play, next file"
wait_for 10 our_stream || fail "stall mid-play: the next file does not play"
still_taps "stall mid-play, next file"
quits_in_time "stall mid-play"
last_path_saved "$work/music" "stall mid-play"
pass "stall while playing: one line names the file, taps and the chooser answer, the next file plays, quit ended the program in $quit_ms ms"

# --- a read that fails while the file plays ----------------------------------
start_app
choose "$mnt/fail-at-400000.wav" "failing read"
wait_for 10 our_stream || fail "failing read: the file does not play"
only_the_stall_line fail-at-400000.wav "failing read" "its reads fail (Input/output error)"
choose "$work/music/fine.wav" "failing read, next file"
wait_for 10 our_stream || fail "failing read: the next file does not play"
quits_in_time "failing read"
pass "a read that fails while playing: one line names the file and the error, the next file plays"

# Once the file system is gone, the reader helpers left in its reads end.
end_stalling_fs
readers_of_mount() { for fd in /proc/[0-9]*/fd/*; do [[ $(readlink "$fd" 2>/dev/null) == "$mnt"/* ]] && return 0; done; return 1; }
wait_for 5 bash -c "$(declare -f readers_of_mount); mnt='$mnt'; ! readers_of_mount" || fail "reader helpers still hold the stalled files after the file system went"
pass "the reader helpers ended with the file system"
