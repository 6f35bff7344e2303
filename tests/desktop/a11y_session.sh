#!/bin/bash
# a11y_session.sh COMMAND...: runs COMMAND on the X display in $DISPLAY with a
# private D-Bus session and its own accessibility bus, so that Qt's
# accessibility bridge is active. Exits 77 (skipped) without a display.
set -u
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "a11y_session: no X display; skipped" >&2
  exit 77
fi
for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "a11y_session: $tool is missing (at-spi2-core, dbus)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=xcb
# Without a screen reader nobody tells Qt to switch its bridge on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export PULSORO_A11Y_BUS=1
export NO_AT_BRIDGE=0
exec dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  # The bus address is published on the session bus once the launcher runs.
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$@"; status=$?
  kill $launcher 2>/dev/null; wait $launcher 2>/dev/null
  exit $status' a11y_session "$@" 2> >(grep -v "Failed to set fd limit" >&2)
