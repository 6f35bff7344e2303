#!/usr/bin/python3
"""kwin_shot.py X Y WIDTH HEIGHT OUT: a picture of a part of KWin's screen,
decorations included, through KWin's ScreenShot2 D-Bus interface; written
as raw pixels OUT.raw with their layout in OUT.txt ("width height stride
format", format a QImage format number). X windows of a rootless XWayland
cannot show what KWin draws around them. KWin answers only the python copy
that desktop_session.sh names in a desktop entry."""
import os
import sys

from gi.repository import Gio, GLib


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    out = sys.argv[5]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    options = {"native-resolution": GLib.Variant("b", True)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        GLib.Variant("(iiuua{sv}h)", (x, y, width, height, options, index)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
    del fds
    results = reply.unpack()[0]
    data = b""
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    with open(out + ".raw", "wb") as f:
        f.write(data)
    with open(out + ".txt", "w") as f:
        f.write("%d %d %d %d\n" % (results["width"], results["height"], results["stride"], results["format"]))


if __name__ == "__main__":
    main()
