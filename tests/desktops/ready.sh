#!/bin/sh
# Run by a Wayland compositor once its session is up: writes the session's
# displays to $READY_FILE. With READY_HOLD=1 it stays until it is killed or
# the compositor ends, for a compositor that ends with the command it ran.
hold=${READY_HOLD:-0}
pid=""
[ "$hold" = 1 ] && pid=$$
printf 'DISPLAY=%s\nWAYLAND_DISPLAY=%s\nXAUTHORITY=%s\nREADY_PID=%s\n' \
  "${DISPLAY-}" "${WAYLAND_DISPLAY-}" "${XAUTHORITY-}" "$pid" >"$READY_FILE.tmp" &&
  mv "$READY_FILE.tmp" "$READY_FILE"
[ "$hold" = 1 ] && exec tail --pid="$PPID" -f /dev/null
exit 0
