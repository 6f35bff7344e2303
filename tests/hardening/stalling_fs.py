#!/usr/bin/python3
"""A file system whose reads stall: serves the files of SOURCE at MOUNTPOINT,
read-only. A read of a file named stall-at-<n>.wav that reaches beyond byte
<n> never returns (until the file system is unmounted), and one of a file
named fail-at-<n>.wav fails with EIO; every other call answers at once, so
listing the folder and looking at the files' sizes work.
A folder named quiet* answers nothing: every call on it or below it (its
attributes, its listing) never returns, as on a network share gone quiet.
Each stalled call is written on stdout.

usage: stalling_fs.py SOURCE MOUNTPOINT
"""
import errno
import os
import re
import sys
import threading

import fusepy

STALL = re.compile(r"^stall-at-(\d+)\.wav$")
FAIL = re.compile(r"^fail-at-(\d+)\.wav$")
QUIET = re.compile(r"^/quiet[^/]*(/|$)")


class Stalling(fusepy.Operations):
    def __init__(self, source):
        self.source = source
        self.never = threading.Event()

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def _quiet(self, what, path):
        if QUIET.match(path):
            print(f"stalled {what} of {path}", flush=True)
            self.never.wait()

    def getattr(self, path, fh=None):
        self._quiet("getattr", path)
        st = os.lstat(self._real(path))
        keys = ("st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime", "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def opendir(self, path):
        self._quiet("opendir", path)
        return 0

    def readdir(self, path, fh):
        self._quiet("readdir", path)
        return [".", ".."] + os.listdir(self._real(path))

    def open(self, path, flags):
        return os.open(self._real(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        stall = STALL.match(os.path.basename(path))
        if stall and offset + size > int(stall.group(1)):
            print(f"stalled read of {path} at {offset}", flush=True)
            self.never.wait()
        fail = FAIL.match(os.path.basename(path))
        if fail and offset + size > int(fail.group(1)):
            raise fusepy.FuseOSError(errno.EIO)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    # direct_io: every read the program makes reaches us as it is, with no
    # read-ahead or page cache in between.
    fusepy.FUSE(Stalling(sys.argv[1]), sys.argv[2], foreground=True, ro=True, direct_io=True, nothreads=False)
