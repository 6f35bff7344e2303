#!/usr/bin/env bash
# The wave file chooser with the real dialog, message box and sound server:
# a missing name gives "Error !", a real file plays, its folder is remembered
# across runs.
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/beat.wav" synth 30 sine 440 vol 0.5

start_app

playing() { pactl list short sink-inputs | grep -q .; }

# A typed name that names nothing comes back and is reported.
open_dialog
type_name "$work/music/missing.wav"
wait_for 10 error_box || fail "no 'Error !' box for a missing file"
[[ -z $(dialog) ]] || fail "the dialog is still open"
dismiss_error_box "missing file"
playing && fail "something plays after a missing file"
pass "missing file: 'Error !' box, nothing plays"

# A real file plays.
open_dialog
type_name "$work/music/beat.wav"
wait_for 10 playing || fail "the chosen file does not play"
pass "the chosen file plays"

# The next right click stops it before the dialog shows; cancel keeps it stopped.
open_dialog
# The sound server drops the stream a moment after the stop.
wait_for 3 bash -c '! pactl list short sink-inputs | grep -q .' || fail "the wave still plays while the dialog is open"
xdotool key Escape
wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Load WaveFile\$'" || fail "Escape did not cancel"
playing && fail "cancel restarted the wave"
pass "right click stops the wave; cancel leaves it stopped"

# Quit stores the folder; the next run's dialog opens there.
open_dialog
type_name "$work/music/beat.wav"
wait_for 10 playing || fail "the second choice does not play"
quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
wait_for 5 bash -c '! pactl list short sink-inputs | grep -q .' || fail "sound goes on after the quit"
grep -qx "LastPath=$work/music" "$XDG_CONFIG_HOME/Kelvora.ini" || fail "LastPath not stored: $(cat "$XDG_CONFIG_HOME/Kelvora.ini")"
pass "quit stops the sound and stores LastPath"

# The name alone: the default extension finds beat.wav.
start_app
open_dialog
type_name "beat"
wait_for 10 playing || fail "the dialog did not open in the remembered folder, or 'beat' did not find beat.wav"
pass "the next run's dialog opens in the remembered folder; 'beat' plays beat.wav"
