#!/usr/bin/env bash
# Qt keeps its file dialogs' state in one file that every Qt program of the
# user shares ($XDG_CONFIG_HOME/QtProject.conf). Whatever lies there, the
# real program's dialog shows at every right click, a file chosen in it
# plays, the quit ends with 0, and the thing there is as it was: a FIFO
# (opening it would wait for good), a link to a device node, a folder, and
# another program's history.
source "$(dirname "$0")/../x11/lib.sh"

state=$XDG_CONFIG_HOME/QtProject.conf
mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/beat.wav" synth 30 sine 440 vol 0.3
playing() { pactl list short sink-inputs | grep -q .; }

# As root the node is our own copy of /dev/null, so that a failure harms nothing.
device=/dev/null
if ((EUID == 0)) && mknod "$work/null-device" c 1 3; then
  device=$work/null-device
fi
history=$'[FileDialog]\nlastVisited=file:///usr\nviewMode=List\n'

for what in FIFO device folder history; do
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME"
  printf '[FoundURL]\nLastPath=%s\nBUBB=True\n' "$work/music" >"$XDG_CONFIG_HOME/Kelvora.ini"
  case $what in
    FIFO) mkfifo "$state" ;;
    device) ln -s "$device" "$state" ;;
    folder) mkdir "$state" ;;
    history) printf '%s' "$history" >"$state" ;;
  esac
  before=$(stat -c '%i %F %s %Y' "$state")
  device_before=$(stat -c '%i %F %t:%T' "$device")
  start_app
  open_dialog
  xdotool key Escape
  wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Load WaveFile\$'" || fail "$what: Escape did not close the dialog"
  open_dialog
  type_name "beat.wav"
  wait_for 10 playing || fail "$what: the chosen file does not play"
  quit_by_hot_spot 15
  [[ $app_status == 0 ]] || fail "$what: quit ended with status $app_status"
  [[ $(stat -c '%i %F %s %Y' "$state") == "$before" ]] || fail "$what: $state changed: $(stat -c '%F %s' "$state")"
  case $what in
    FIFO) [[ -p $state ]] || fail "FIFO: replaced" ;;
    device) [[ -L $state && $(readlink "$state") == "$device" ]] || fail "device: the link was replaced"
      [[ $(stat -c '%i %F %t:%T' "$device") == "$device_before" ]] || fail "device: $device was replaced" ;;
    folder) [[ -d $state && -z $(ls -A "$state") ]] || fail "folder: something was written into it" ;;
    history) [[ $(cat "$state"; echo .) == "$history." ]] || fail "history: rewritten" ;;
  esac
  wait_for 5 bash -c '! pactl list short sink-inputs | grep -q .' || fail "$what: sound goes on after the quit"
  case $what in
    FIFO) is="a FIFO" ;; device) is="a link to a device" ;; folder) is="a folder" ;; history) is="another program's history" ;;
  esac
  pass "Qt's dialog state file is $is: the dialog shows twice, plays, quits with 0, leaves it as it was"
done
[[ $device == /dev/null ]] || rm -f "$device"
