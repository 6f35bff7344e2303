#!/usr/bin/env bash
# The real program whose wave dialog would open in a folder that answers
# nothing (LastPath on a FUSE file system, tests/hardening/stalling_fs.py,
# whose calls on it never return): a tap while the folder is looked at is
# answered, the dialog opens in the home folder once the bound has passed,
# with one line, the next right click tries the folder again, and the quit
# ends the program at once, also while a look waits, and each look left
# stuck holds a process under 5 MiB of its own. Once the file system is
# gone, no helper of the program is left.
# Needs FUSE (/dev/fuse, fusermount, python3-pyfuse3): without it this test
# fails, it does not skip. Needs the display and sound server of
# tools/test.sh.
source "$(dirname "$0")/stalling_lib.sh"

bound_ms=$(sed -n 's/.*kFolderAnswerMs = \([0-9]*\);.*/\1/p' "$here/../../platform/time_bounds.h")
[[ -n $bound_ms ]] || fail "no folder bound in platform/time_bounds.h"

mkdir -p "$work/source/quiet" "$mnt" "$work/cwd"
sox -n -r 44100 -c 2 -b 16 "$work/source/quiet/beat.wav" synth 10 sine 440 vol 0.3
sox -n -r 44100 -c 2 -b 16 "$HOME/home.wav" synth 10 sine 440 vol 0.3
mount_stalling_fs "$work/source"
printf "[FoundURL]\nLastPath=%s\nBUBB=True\n" "$mnt/quiet" >"$XDG_CONFIG_HOME/Kelvora.ini"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
quiet_lines() { grep -c "^pulsoro: the folder $mnt/quiet did not answer within $bound_ms ms; the dialog opens in the home folder$" "$work/app.err" || true; }
# The program's folder looks: its helper program, in the program's working
# folder.
helpers() {
  local p
  for p in /proc/[0-9]*; do
    [[ $(readlink "$p/cwd" 2>/dev/null) == "$work/cwd" && $(readlink "$p/exe" 2>/dev/null) == */pulsoro-folder-look ]] && echo "${p#/proc/}"
  done
  return 0
}

# Right click, then the dialog; sets dialog_ms, the time from the click.
right_click_to_dialog() {
  pointer_to 60 190
  local t0
  t0=$(now_ms)
  xdotool click 3
  wait_for $((bound_ms / 1000 + 5)) dialog || fail "$1: no dialog after a right click"
  dialog_ms=$(($(now_ms) - t0))
  ((dialog_ms < bound_ms + 1500)) || fail "$1: the dialog took $dialog_ms ms (bound $bound_ms ms)"
}

cd "$work/cwd"
start_app

# --- the first right click: a tap meanwhile, then home --------------------
pointer_to 60 190
before=$(taps)
t0=$(now_ms)
xdotool click 3
sleep 1
xdotool click 1
wait_for 1 bash -c "(( \$(grep -c '^pulsoro: tap' '$work/app.err') > $before ))" || fail "a tap 1 s after the right click went unanswered"
tap_ms=$(($(now_ms) - t0))
wait_for $((bound_ms / 1000 + 5)) dialog || fail "no dialog after the right click"
dialog_ms=$(($(now_ms) - t0))
((dialog_ms < bound_ms + 1500)) || fail "the dialog took $dialog_ms ms (bound $bound_ms ms)"
grep -q "^stalled .* of /quiet" "$work/fs.log" || fail "the quiet folder was never touched"
(($(quiet_lines) == 1)) || fail "not one line says why the dialog is in the home folder: $(stderr_lines)"
xdotool windowfocus --sync "$(dialog)"
xdotool key Escape
wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Load WaveFile\$'" || fail "Escape did not close the dialog"
pass "quiet folder: a tap at $tap_ms ms answered, the dialog at $dialog_ms ms, one line"

# --- the next right click tries the folder again ---------------------------
right_click_to_dialog "second right click"
(($(quiet_lines) == 2)) || fail "the second right click did not try the folder again"
# A bare name is taken in the dialog's folder: the home folder's wave plays.
xdotool windowfocus --sync "$(dialog)"
type_name home.wav
wait_for 5 grep -q "^pulsoro: sound open $HOME/home.wav " "$work/app.err" || fail "the dialog was not in the home folder: $(grep '^pulsoro: sound' "$work/app.err" | tail -n 3)"
still_taps "after the second dialog"
pass "the next right click tried the folder again, then opened in the home folder (at $dialog_ms ms)"

# --- the quit with a look stuck, and while one waits ---------------------
pointer_to 182 66
t0=$(now_ms)
xdotool click 1
ends_within 3 || fail "the quit with a look stuck did not end the program within 3 s"
quit_ms=$(($(now_ms) - t0))
wait_exit 1
((app_status == 0)) || fail "quit ended with status $app_status"
pass "the quit with a look stuck ended the program in $quit_ms ms"

printf "[FoundURL]\nLastPath=%s\nBUBB=True\n" "$mnt/quiet" >"$XDG_CONFIG_HOME/Kelvora.ini"
start_app
pointer_to 60 190
xdotool click 3
sleep 0.5
pointer_to 182 66
t0=$(now_ms)
xdotool click 1
ends_within 3 || fail "the quit while the folder was looked at did not end the program within 3 s"
quit_ms=$(($(now_ms) - t0))
wait "$app_pid" && status=0 || status=$?
app_pid=""
((status == 0)) || fail "quit ended with status $status"
[[ -n $(helpers) ]] || fail "no helper is left in the quiet folder: was it looked at off the program?"
pass "the quit while a look waits ended the program in $quit_ms ms"
# A stuck look holds its own small process, nothing of the program's.
for p in $(helpers); do
  rss=$(awk '/^VmRSS:/{print $2}' "/proc/$p/status")
  ((rss < 5120)) || fail "a stuck look holds $rss KiB"
  pass "a stuck look (pid $p) holds $rss KiB"
done

# Once the file system is gone, the helpers stuck in it end.
end_stalling_fs
wait_for 5 bash -c "$(declare -f helpers); work='$work'; [[ -z \$(helpers) ]]" || fail "helpers still stuck after the file system went: $(for p in $(helpers); do ps -o pid=,ppid=,stat=,wchan=,cmd= -p "$p"; cat "/proc/$p/stack" 2>/dev/null; done)"
pass "the helpers ended with the file system"
