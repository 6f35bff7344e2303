#!/usr/bin/env python3
"""Presses and releases a mouse button through XTest at exact intervals.

usage: xtap.py COUNT INTERVAL_MS [BUTTON] [HOLD_MS]
The pointer stays where it is; each press starts INTERVAL_MS after the one
before it, measured on the monotonic clock from the first press.
"""
import ctypes
import ctypes.util
import sys
import time

count = int(sys.argv[1])
interval = float(sys.argv[2]) / 1000.0
button = int(sys.argv[3]) if len(sys.argv) > 3 else 1
hold = float(sys.argv[4]) / 1000.0 if len(sys.argv) > 4 else 0.03

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open display")

start = time.monotonic()
for i in range(count):
    while (delay := start + i * interval - time.monotonic()) > 0:
        time.sleep(min(delay, 0.002))
    xtst.XTestFakeButtonEvent(display, button, 1, 0)
    x11.XFlush(display)
    time.sleep(hold)
    xtst.XTestFakeButtonEvent(display, button, 0, 0)
    x11.XFlush(display)
x11.XSync(display, 0)
