#!/usr/bin/env bash
# QT_SCALE_FACTOR that is no positive number (Qt would paint nothing, or
# crash) is dropped with one line on stderr: the window shows at scale 1
# and quits as usual. A valid factor still scales the window.
source "$(dirname "$0")/lib.sh"
# Qt's own remark about a missing runtime folder would be a second line.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The factor, and the client area it must give.
cases=(
  "-2|198 230"
  "0|198 230"
  "-0.5|198 230"
  "junk|198 230"
  "2x|198 230"
  "nan|198 230"
  "inf|198 230"
  "2|396 460"
)
for row in "${cases[@]}"; do
  factor=${row%%|*} want=${row##*|}
  QT_SCALE_FACTOR=$factor start_app
  read -r w h < <(window_size "$WIN")
  [[ "$w $h" == "$want" ]] || fail "QT_SCALE_FACTOR=$factor: the window is $w x $h, not $want"
  said=$(stderr_lines)
  if [[ $want == "198 230" ]]; then
    [[ $(wc -l <<<"$said") == 1 && $said == *"QT_SCALE_FACTOR=\"$factor\""*ignored* ]] ||
      fail "QT_SCALE_FACTOR=$factor: stderr is not one line naming it: $said"
  else
    [[ -z $said ]] || fail "QT_SCALE_FACTOR=$factor: stderr says: $said"
  fi
  # The quit hot spot lies at its scaled place.
  scale=$((w / 198))
  pointer_to $((182 * scale)) $((66 * scale))
  xdotool click 1
  wait_exit 10
  [[ $app_status == 0 ]] || fail "QT_SCALE_FACTOR=$factor: quit ended with status $app_status"
  pass "QT_SCALE_FACTOR=$factor: $w x $h${said:+, \"$said\"}, quits with status 0"
done
