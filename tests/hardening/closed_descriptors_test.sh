#!/usr/bin/env bash
# The real program started with standard error, or all three standard
# descriptors, closed (pulsoro 2>&-): a line it writes then (a wave that
# cannot play) must not go into whatever took the number, such as the
# display connection. The chooser still opens and paints, and the quit
# button ends the program with status 0. Needs the display and sound
# server of tools/test.sh.
source "$(dirname "$0")/../x11/lib.sh"

mkdir -p "$work/music"
echo "not a wave" >"$work/music/bad.wav"

# The premise, with stderr open: the bad file is said on stderr.
start_app
choose "$work/music/bad.wav"
wait_for 5 grep -q "^pulsoro: cannot play $work/music/bad.wav" "$work/app.err" || fail "the bad file is not said on stderr"
quit_by_hot_spot 10
pass "with stderr open the bad file is said on it"

# Starts the program with the given descriptors closed; sets app_pid, WIN.
start_closed() {
  case $1 in
  2) "$PULSORO" >"$work/app.out" 2>&- & ;;
  12) "$PULSORO" 1>&- 2>&- & ;;
  012) "$PULSORO" 0<&- 1>&- 2>&- & ;;
  esac
  app_pid=$!
  wait_for 20 xdotool search --name '^Pulsoro!$' || fail "$1 closed: no window named Pulsoro!"
  WIN=$(xdotool search --name '^Pulsoro!$' | head -n1)
  wait_for 10 is_viewable "$WIN" || fail "$1 closed: window never mapped"
}

# The dialog shows more than a blank face: its list, buttons and text.
dialog_painted() {
  local colours
  colours=$(import -silent -window "$(dialog)" png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null)
  [[ -n $colours ]] && ((colours > 8))
}

rm -f "$work/app.err"
for closed in 2 12 012; do
  start_closed "$closed"
  choose "$work/music/bad.wav"
  sleep 1 # the line is written by the sound thread by now
  kill -0 "$app_pid" || fail "$closed closed: the program ended after the bad file"
  open_dialog
  wait_for 5 dialog_painted || fail "$closed closed: the dialog does not paint"
  xdotool key Escape
  wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Load WaveFile\$'" || fail "$closed closed: Escape did not close the dialog"
  quit_by_hot_spot 10
  [[ $app_status == 0 ]] || fail "$closed closed: quit ended with status $app_status"
  pass "descriptors $closed closed: the chooser paints after the bad file's line, the quit ends with status 0"
done
