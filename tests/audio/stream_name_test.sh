#!/usr/bin/env bash
# What a volume mixer sees of the program's stream: the name "Pulsoro", the
# desktop entry's icon and the music role; and a volume set for it there is
# the volume of the next run (the server's stream-restore).
source "$(dirname "$0")/../x11/lib.sh"

if ! pactl info >/dev/null 2>&1; then
  [[ ${PULSORO_REQUIRE_AUDIO-} == 1 ]] && fail "no sound server answers"
  echo "no sound server answers; skipped" >&2
  exit 77
fi
server=$(pactl info | sed -n 's/^Server Name: //p')

mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/beat.wav" synth 30 sine 440 vol 0.5
icon=$(sed -n 's/^Icon=//p' "$PULSORO_TESTS_DIR/../packaging/example.kelvora.Pulsoro.desktop")
[[ -n $icon ]] || fail "the desktop entry names no icon"

# The properties of the app's sink input, one "key = value" a line.
stream_properties() {
  pactl list sink-inputs | awk -v pid="$app_pid" '
    /^Sink Input #/ { if (mine) exit; block = "" }
    { block = block $0 "\n" }
    /application.process.id = / { if ($3 == "\"" pid "\"") mine = 1 }
    END { if (mine) printf "%s", block }'
}
stream_index() { stream_properties | sed -n 's/^Sink Input #//p'; }
stream_volume() { stream_properties | sed -n 's/^\s*Volume: //p' | grep -o '[0-9]*%' | sort -u | tr '\n' ' '; }
plays() { [[ -n $(stream_index) ]]; }
volume_is() { [[ $(stream_volume) == "$1% " ]]; }
property() { stream_properties | sed -n "s/^\s*$1 = \"\(.*\)\"$/\1/p" | head -n1; }

play_beat() {
  start_app
  open_dialog
  type_name "$work/music/beat.wav"
  wait_for 10 plays || fail "$1: the chosen file does not play"
}

# Whatever happens, the next program that plays music here plays at full
# volume.
restore_full_volume() {
  local index
  index=$(stream_index 2>/dev/null)
  [[ -n $index ]] && pactl set-sink-input-volume "$index" 100%
  return 0
}
trap 'restore_full_volume; cleanup' EXIT

play_beat "first run"
for expected in "application.name=Pulsoro" "application.icon_name=$icon" "media.role=music"; do
  [[ $(property "${expected%%=*}") == "${expected#*=}" ]] ||
    fail "$server: ${expected%%=*} is \"$(property "${expected%%=*}")\"; the stream:
$(stream_properties)"
done
pass "$server sees the stream as Pulsoro, icon $icon, role music"

# A volume no default would give.
pactl set-sink-input-volume "$(stream_index)" 37%
wait_for 5 volume_is 37 || fail "the server did not take the volume: $(stream_volume)"
quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"

play_beat "second run"
volume_is 37 || fail "$server: the next run plays at $(stream_volume)instead of 37%"
pass "$server: the volume set for the first run holds for the second"
restore_full_volume
wait_for 5 volume_is 100 || fail "the volume was not set back: $(stream_volume)"
quit_by_hot_spot 10
[[ $app_status == 0 ]] || fail "quit ended with status $app_status"
