#!/usr/bin/python3
"""A screen reader's view of Pulsoro: finds the program on the accessibility
bus, checks the names and roles of its controls, reads the tempo display as
a label (its text, no actions, no value), presses Tap twice and waits for
the display's text-change event with the new number; then opens the wave
chooser through Tap's show-menu action, the convention for what a right
click does, and closes it with its Cancel button.

Usage: atspi_client.py  (on the bus that a11y_session.sh set up, with the
program running). Exits 0 when everything was found as expected."""
import sys
import time

import pyatspi
from gi.repository import GLib

# The roles themselves, not their names: AT-SPI 2.56 (Debian 13) names the
# push-button role "button", 2.46 (Debian 12) "push button".
EXPECTED = {
    "Tap": pyatspi.ROLE_PUSH_BUTTON,
    "Minimize": pyatspi.ROLE_PUSH_BUTTON,
    "Quit": pyatspi.ROLE_PUSH_BUTTON,
    "About Pulsoro": pyatspi.ROLE_PUSH_BUTTON,
    "Tempo": pyatspi.ROLE_LABEL,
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
        got = controls[name].getRole()
        if got != role:
            fail("%s has the role %s (%r), not %s" % (name, got, controls[name].getRoleName(), role))
    print("ok: names and roles of %d controls" % len(EXPECTED))

    display = controls["Tempo"]
    interfaces = display.get_interfaces()
    for unwanted in ("Action", "Value"):
        if unwanted in interfaces:
            fail("the tempo display offers the %s interface (interfaces: %s)" % (unwanted, interfaces))
    tempo = display.queryText()
    shown = tempo.getText(0, -1)
    if shown != "120":
        fail("the tempo display's text is %r at start, not '120'" % shown)
    print("ok: the tempo display is a label reading 120, without actions or value")

    changes = []

    def on_text(event):
        if event.source is not None and event.source.name == "Tempo" and event.type.endswith("insert"):
            changes.append(event.any_data)

    pyatspi.Registry.registerEventListener(on_text, "object:text-changed")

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

    shown = tempo.getText(0, -1)
    if not shown.isdigit() or not 100 <= int(shown) <= 200 or shown == "120":
        fail("after two presses 400 ms apart the tempo display reads %r" % shown)
    if display.name != "Tempo":
        fail("the display's name became %r" % display.name)
    if shown not in changes:
        fail("no text-change event announced %r (events: %s)" % (shown, changes))
    print("ok: two presses of Tap show %s BPM, and the change was announced" % shown)

    lowered = [n.lower().replace(" ", "") for n in names]
    if "showmenu" not in lowered:
        fail("Tap offers no show-menu action (actions: %s)" % names)
    tap.doAction(lowered.index("showmenu"))
    chooser = window_named(app, "Load WaveFile")
    if chooser is None:
        fail("the show-menu action of Tap opened no wave chooser (windows: %s)" % [w.name for w in app])
    print("ok: Tap's show-menu action opens the wave chooser")
    cancel = find_descendant(chooser, "Cancel", pyatspi.ROLE_PUSH_BUTTON)
    if cancel is None:
        fail("the wave chooser has no Cancel button")
    cancel.queryAction().doAction(0)
    if not wait_for(lambda: window_named(app, "Load WaveFile", limit=0) is None):
        fail("the wave chooser stays open after Cancel")
    print("ok: the chooser's Cancel button closes it")


def wait_for(condition, limit=10.0):
    end = time.monotonic() + limit
    while True:
        if condition():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(0.1)


def window_named(app, name, limit=10.0):
    found = []

    def look():
        found[:] = [w for w in app if w is not None and w.name == name and not is_defunct(w)]
        return bool(found)

    wait_for(look, limit)
    return found[0] if found else None


def is_defunct(accessible):
    try:
        return accessible.getState().contains(pyatspi.STATE_DEFUNCT) or not accessible.getState().contains(
            pyatspi.STATE_SHOWING)
    except Exception:
        return True


# By the role itself: its name differs between AT-SPI releases ("push button", "button").
def find_descendant(root, name, role):
    return pyatspi.findDescendant(root, lambda a: a is not None and a.name == name and a.getRole() == role)


if __name__ == "__main__":
    main()
