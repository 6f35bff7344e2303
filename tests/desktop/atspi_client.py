#!/usr/bin/python3
"""A screen reader's view of Pulsoro: finds the program on the accessibility
bus, checks the names and roles of its controls, reads the tempo, presses Tap
twice and waits for the display's value-change event.

Usage: atspi_client.py  (on the bus that a11y_session.sh set up, with the
program running). Exits 0 when everything was found as expected."""
import sys
import time

import pyatspi
from gi.repository import GLib

EXPECTED = {
    "Tap": "push button",
    "Minimize": "push button",
    "Quit": "push button",
    "About Pulsoro": "push button",
    "Tempo": "label",
}


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def find_app(limit=20.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name.lower() == "pulsoro":
                return app
        time.sleep(0.1)
    fail("no application named Pulsoro on the accessibility bus")


def main_window(app, limit=10.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        for win in app:
            if win is not None and win.name == "Pulsoro!":
                return win
        time.sleep(0.1)
    fail("no window named Pulsoro! (windows: %s)" % [w.name for w in app])


def main():
    app = find_app()
    win = main_window(app)
    controls = {c.name: c for c in win}
    for name, role in EXPECTED.items():
        if name not in controls:
            fail("no control named %r (found %s)" % (name, sorted(controls)))
        got = controls[name].getRoleName()
        if got != role:
            fail("%s has the role %r, not %r" % (name, got, role))
    print("ok: names and roles of %d controls" % len(EXPECTED))

    tempo = controls["Tempo"].queryValue()
    if tempo.currentValue != 120:
        fail("the tempo reads %r at start, not 120" % tempo.currentValue)
    print("ok: the tempo reads 120")

    changes = []

    def on_value(event):
        if event.source is not None and event.source.name == "Tempo":
            changes.append(event.source.queryValue().currentValue)

    pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")

    tap = controls["Tap"].queryAction()
    names = [tap.getName(i) for i in range(tap.nActions)]
    if "Press" not in names and "press" not in [n.lower() for n in names]:
        fail("Tap offers no press action (actions: %s)" % names)
    press = [n.lower() for n in names].index("press")

    # Two presses 400 ms apart: about 150 BPM, far from the 120 at start.
    loop = GLib.MainLoop()

    def second():
        tap.doAction(press)
        GLib.timeout_add(1500, loop.quit)
        return False

    tap.doAction(press)
    GLib.timeout_add(400, second)
    GLib.timeout_add(8000, loop.quit)
    loop.run()

    value = tempo.currentValue
    if not 100 <= value <= 200 or value == 120:
        fail("after two presses 400 ms apart the tempo reads %r" % value)
    if value not in changes:
        fail("no value-change event announced %r (events: %s)" % (value, changes))
    print("ok: two presses of Tap show %d BPM, and the change was announced" % value)


if __name__ == "__main__":
    main()
