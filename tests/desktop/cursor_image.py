#!/usr/bin/python3
"""Prints the X pointer's picture size and hot spot: "WxH hot X,Y"."""
import ctypes
import ctypes.util
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
xfixes = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xfixes"))
xlib.XOpenDisplay.restype = ctypes.c_void_p
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cursor_image: cannot open the display")
image = xfixes.XFixesGetCursorImage(display).contents
print("%dx%d hot %d,%d" % (image.width, image.height, image.xhot, image.yhot))
