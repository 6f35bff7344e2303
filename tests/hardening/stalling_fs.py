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

import pyfuse3
import trio

STALL = re.compile(r"^stall-at-(\d+)\.wav$")
FAIL = re.compile(r"^fail-at-(\d+)\.wav$")
QUIET = re.compile(r"^/quiet[^/]*(/|$)")


class Stalling(pyfuse3.Operations):
    """pyfuse3 speaks in inodes: each path seen is given one, kept for the
    file system's life (the trees served are a handful of files)."""

    def __init__(self, source):
        super().__init__()
        self.source = source
        self.paths = {pyfuse3.ROOT_INODE: "/"}
        self.inodes = {"/": pyfuse3.ROOT_INODE}
        self.open_files = {}  # fh -> (path, descriptor)
        self.open_dirs = {}  # fh -> (path, its entries)
        self.next_fh = 1

    def _inode(self, path):
        if path not in self.inodes:
            inode = len(self.paths) + pyfuse3.ROOT_INODE
            self.paths[inode] = path
            self.inodes[path] = inode
        return self.inodes[path]

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    async def _quiet(self, what, path):
        if QUIET.match(path):
            print(f"stalled {what} of {path}", flush=True)
            await trio.sleep_forever()

    def _attributes(self, path):
        try:
            st = os.lstat(self._real(path))
        except OSError as e:
            raise pyfuse3.FUSEError(e.errno)
        entry = pyfuse3.EntryAttributes()
        entry.st_ino = self._inode(path)
        entry.st_mode = st.st_mode
        entry.st_nlink = st.st_nlink
        entry.st_uid = st.st_uid
        entry.st_gid = st.st_gid
        entry.st_size = st.st_size
        entry.st_blksize = 4096
        entry.st_blocks = st.st_blocks
        entry.st_atime_ns = st.st_atime_ns
        entry.st_mtime_ns = st.st_mtime_ns
        entry.st_ctime_ns = st.st_ctime_ns
        # Nothing cached in the kernel: every look at a file or a folder
        # reaches the calls below.
        entry.entry_timeout = 0
        entry.attr_timeout = 0
        return entry

    async def lookup(self, parent_inode, name, ctx=None):
        path = os.path.join(self.paths[parent_inode], os.fsdecode(name))
        await self._quiet("getattr", path)
        return self._attributes(path)

    async def getattr(self, inode, ctx=None):
        path = self.paths[inode]
        await self._quiet("getattr", path)
        return self._attributes(path)

    def _handle(self):
        self.next_fh += 1
        return self.next_fh

    async def opendir(self, inode, ctx):
        path = self.paths[inode]
        await self._quiet("opendir", path)
        fh = self._handle()
        self.open_dirs[fh] = (path, None)
        return fh

    async def readdir(self, fh, start_id, token):
        path, names = self.open_dirs[fh]
        await self._quiet("readdir", path)
        if names is None:  # read once per opening, so the ids stay put
            names = sorted(os.listdir(self._real(path)))
            self.open_dirs[fh] = (path, names)
        for i in range(start_id, len(names)):
            attributes = self._attributes(os.path.join(path, names[i]))
            if not pyfuse3.readdir_reply(token, os.fsencode(names[i]), attributes, i + 1):
                break

    async def releasedir(self, fh):
        del self.open_dirs[fh]

    async def open(self, inode, flags, ctx):
        path = self.paths[inode]
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise pyfuse3.FUSEError(errno.EROFS)
        fh = self._handle()
        self.open_files[fh] = (path, os.open(self._real(path), os.O_RDONLY))
        # direct_io: every read the program makes reaches us as it is, with
        # no read-ahead or page cache in between.
        info = pyfuse3.FileInfo()
        info.fh = fh
        info.direct_io = True
        return info

    async def read(self, fh, offset, size):
        path, descriptor = self.open_files[fh]
        stall = STALL.match(os.path.basename(path))
        if stall and offset + size > int(stall.group(1)):
            print(f"stalled read of {path} at {offset}", flush=True)
            await trio.sleep_forever()
        fail = FAIL.match(os.path.basename(path))
        if fail and offset + size > int(fail.group(1)):
            raise pyfuse3.FUSEError(errno.EIO)
        return os.pread(descriptor, size, offset)

    async def release(self, fh):
        os.close(self.open_files.pop(fh)[1])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    options = set(pyfuse3.default_options)
    options.update({"fsname=stalling", "ro"})
    pyfuse3.init(Stalling(sys.argv[1]), sys.argv[2], options)
    try:
        trio.run(pyfuse3.main)
    finally:
        pyfuse3.close(unmount=True)


if __name__ == "__main__":
    main()
