# For the tests on the stalling file system (stalling_fs.py), sourced after
# nothing else: the display and program helpers of x11/lib.sh, FUSE's
# checks (without FUSE these tests fail, they do not skip), the file
# system's mount at $mnt and its end, and a clean-up that ends the program,
# the file system and the mount whatever happened.
source "$(dirname "${BASH_SOURCE[0]}")/../x11/lib.sh"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mnt=$work/stalling
fs_pid=""

# SIGKILL: a file system with calls waiting forever need not end at a
# SIGTERM. Its end aborts the connection, so the calls stuck in it fail and
# whatever waits in them (the program's reader processes) ends too.
end_stalling_fs() {
  [[ -n $fs_pid ]] && { kill -9 "$fs_pid" 2>/dev/null; wait "$fs_pid" 2>/dev/null; } || true
  fs_pid=""
}
finish() {
  [[ -n $app_pid ]] && kill -9 "$app_pid" 2>/dev/null || true
  end_stalling_fs
  # Also when its file system is gone (then mountpoint cannot tell).
  fusermount -u -z "$mnt" 2>/dev/null || true
  cleanup
}
trap finish EXIT

[[ -c /dev/fuse ]] || fail "FUSE is not available: /dev/fuse is missing"
command -v fusermount >/dev/null || fail "FUSE is not available: fusermount is missing (package fuse3)"
/usr/bin/python3 -c 'import pyfuse3' 2>/dev/null || fail "FUSE is not available: python3-pyfuse3 is missing"

# Serves SOURCE at $mnt; its stalled calls are logged in $work/fs.log.
mount_stalling_fs() {
  mkdir -p "$mnt"
  /usr/bin/python3 "$here/stalling_fs.py" "$1" "$mnt" >"$work/fs.log" 2>&1 &
  fs_pid=$!
  wait_for 10 mountpoint -q "$mnt" || fail "the stalling file system did not mount: $(cat "$work/fs.log")"
}
