#!/usr/bin/env bash
# The real program when its surroundings fail: no sound server, the server
# killed while a wave plays, a settings file that is corrupt, added to by
# another program meanwhile, kept by hand with bytes of all kinds,
# unreadable, a folder, a FIFO, a link to a device, with odd things at its
# lock's name, on a nearly full or on a read-only file system, a relative
# XDG_CONFIG_HOME and no home folder at all. Each time: no crash,
# defaults where reading fails, one clear stderr line where writing fails,
# and the quit hot spot still ends the program with status 0.
# Needs the display and sound server of tools/test.sh; the mounts need root
# and are skipped without it.
source "$(dirname "$0")/../x11/lib.sh"

here=$(cd "$(dirname "$0")" && pwd)
mounts=()
own_pulse=""
finish() {
  local m
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
  [[ -n $own_pulse ]] && bash "$here/../audio/pulse_session.sh" stop "$own_pulse" >/dev/null 2>&1 || true
  cleanup
}
trap finish EXIT

ini=$XDG_CONFIG_HOME/Kelvora.ini
mkdir -p "$work/music"
sox -n -r 44100 -c 2 "$work/music/long.wav" synth 30 sine 440 vol 0.3

quit_app() {
  xdotool mousemove --sync 0 0
  quit_by_hot_spot 30
  [[ $app_status == 0 ]] || fail "$1: quit ended with status $app_status"
}

new_home() {
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME"
}

# --- no sound server -------------------------------------------------------
saved_server=${PULSE_SERVER-}
saved_runtime=${XDG_RUNTIME_DIR-}
mkdir -p "$work/no-server"
chmod 700 "$work/no-server"
echo "autospawn = no" >"$work/no-autospawn.conf"
unset PULSE_SERVER
export XDG_RUNTIME_DIR=$work/no-server PULSE_CLIENTCONFIG=$work/no-autospawn.conf
start_app
choose "$work/music/long.wav"
wait_for 5 grep -q '^pulsoro: no sound output is available' "$work/app.err" \
  || fail "no sound server: no line says so"
kill -0 "$app_pid" || fail "no sound server: the program ended"
still_taps "no sound server"
choose "$work/music/long.wav" # a second try answers too
quit_app "no sound server"
(($(grep -c '^pulsoro: no sound output' "$work/app.err") == 1)) || fail "no sound server: said more than once"
pass "no sound server: one line says so, taps and quit still work"
export PULSE_SERVER=$saved_server XDG_RUNTIME_DIR=$saved_runtime
unset PULSE_CLIENTCONFIG

# --- the sound server killed mid-play -------------------------------------
own_pulse=$work/pulse
eval "$(bash "$here/../audio/pulse_session.sh" start "$own_pulse")"
start_app
choose "$work/music/long.wav"
wait_for 10 bash -c 'pactl list short sink-inputs | grep -q .' || fail "server kill: the wave does not play"
kill -9 "$(cat "$own_pulse/daemon.pid")"
# The program learns of the loss from its broken stream, and says so.
wait_for 10 grep -q '^pulsoro: no sound output is available' "$work/app.err" || fail "server kill: the loss went unnoticed"
kill -0 "$app_pid" || fail "server kill: the program ended with the server"
still_taps "server kill"
choose "$work/music/long.wav"
kill -0 "$app_pid" || fail "server kill: choosing again ended the program"
quit_app "server kill"
grep -q '^pulsoro: no sound output is available' "$work/app.err" || fail "server kill: no line says the sound went"
pass "sound server killed mid-play: one line says so, taps, the chooser and quit still work"
bash "$here/../audio/pulse_session.sh" stop "$own_pulse" >/dev/null 2>&1 || true
own_pulse=""
export PULSE_SERVER=$saved_server XDG_RUNTIME_DIR=$saved_runtime

# --- settings ---------------------------------------------------------------
# A stored LastPath and bubble help off, so that what the quit writes shows
# whether the stored values or the defaults (empty, True) were in use.
stored() { printf '[FoundURL]\nLastPath=%s\nBUBB=False\n' "$work/music" >"$ini"; }

# Corrupt: binary junk, a line without "=", a value that is not a flag.
new_home
{ head -c 300 /dev/urandom; printf '\n[FoundURL\nno equals sign\n[FoundURL]\nBUBB=banana\n\0\0\0'; } >"$ini"
start_app
quit_app "corrupt settings"
grep -qx 'BUBB=True' "$ini" || fail "corrupt settings: bubble help not at its default: $(grep -a BUBB "$ini")"
[[ -z $(stderr_lines) ]] || fail "corrupt settings: unexpected stderr: $(stderr_lines)"
pass "corrupt settings file: defaults used, quit writes them"

# Another program adds to the file while this one runs: the quit keeps it.
new_home
printf '[FoundURL]\nLastPath=/orig\nBUBB=True\n' >"$ini"
start_app
printf '\n[OtherTool]\nlicense=ABC-123\n' >>"$ini"
quit_app "added meanwhile"
grep -qx '\[OtherTool\]' "$ini" && grep -qx 'license=ABC-123' "$ini" \
  || fail "added meanwhile: the other program's section is gone: $(cat "$ini")"
grep -qx 'LastPath=/orig' "$ini" && grep -qx 'BUBB=True' "$ini" || fail "added meanwhile: our values: $(cat "$ini")"
pass "a section another program added while it ran is kept at the quit"

# A file kept by hand and shared with another program, LastPath a folder
# named in Latin-1: a plain quit leaves every byte as it was; after a wave
# was chosen, the quit changes the LastPath line and no other.
new_home
latin1=$work/caf$'\xe9'
mkdir -p "$latin1"
printf '; kept by hand\n[FoundURL]\nLastPath=%s\nBUBB=True\n[Other]\n# note\nhost = a;b\nname=Ren\xe9\nplain text line\nbytes=\x01\x02\x1b[0m\x7f\n' \
  "$latin1" >"$ini"
cp "$ini" "$work/ini.before"
start_app
quit_app "hand-kept file"
cmp -s "$ini" "$work/ini.before" || fail "hand-kept file: a plain quit changed it: $(diff <(cat -v "$work/ini.before") <(cat -v "$ini"))"
start_app
choose "$work/music/long.wav"
quit_app "hand-kept file, a wave chosen"
LC_ALL=C sed "s|^LastPath=.*|LastPath=$work/music|" "$work/ini.before" >"$work/ini.expected"
cmp -s "$ini" "$work/ini.expected" || fail "hand-kept file: more than LastPath changed: $(diff <(cat -v "$work/ini.expected") <(cat -v "$ini"))"
[[ -z $(stderr_lines) ]] || fail "hand-kept file: unexpected stderr: $(stderr_lines)"
pass "a file kept by hand: a quit changes only the lines of our values, byte for byte, the Latin-1 folder included"
rm -rf "$latin1"

# Whatever lies at the lock's name beside the file, the quit neither waits
# for it nor touches it: there is no lock. It ends within 2 s and saves.
zero=/dev/zero
if ((EUID == 0)) && mknod "$work/zero-device" c 1 5; then
  zero=$work/zero-device # our own node: a fault must not harm the system's
fi
for what in folder FIFO "link to a zero device" "lock of a live process"; do
  new_home
  case $what in
    folder) mkdir "$ini.lock" ;;
    FIFO) mkfifo "$ini.lock" ;;
    link*) ln -s "$zero" "$ini.lock" ;;
    lock*) printf '%d\npulsoro\n%s\n' $$ "$(hostname)" >"$ini.lock" ;; # this shell lives on
  esac
  lock_before=$(stat -c '%i %F %s %Y' "$ini.lock")
  start_app
  clicked=$EPOCHREALTIME
  quit_app "$what at the lock's name"
  took=$(awk -v a="$clicked" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
  awk -v t="$took" 'BEGIN { exit !(t < 2) }' || fail "$what at the lock's name: the quit took $took s"
  grep -qx 'BUBB=True' "$ini" || fail "$what at the lock's name: not saved: $(cat "$ini" 2>&1)"
  [[ $(stat -c '%i %F %s %Y' "$ini.lock") == "$lock_before" ]] || fail "$what at the lock's name: it was changed"
  [[ -z $(stderr_lines) ]] || fail "$what at the lock's name: unexpected stderr: $(stderr_lines)"
  pass "$what at Kelvora.ini.lock: the quit saves and ends in $took s"
  rm -rf "$ini.lock"
done
[[ $zero == /dev/zero ]] || rm -f "$zero"

# A relative XDG_CONFIG_HOME is no folder to use: the file goes to
# HOME/.config, and nothing is made where the program was started.
new_home
rm -rf "$work/started" && mkdir "$work/started"
cd "$work/started"
XDG_CONFIG_HOME=relcfg start_app
cd - >/dev/null
quit_app "relative XDG_CONFIG_HOME"
[[ -z $(ls -A "$work/started") ]] || fail "relative XDG_CONFIG_HOME: made $(ls -A "$work/started") where it started"
grep -qx 'BUBB=True' "$HOME/.config/Kelvora.ini" || fail "relative XDG_CONFIG_HOME: nothing saved in HOME/.config"
pass "relative XDG_CONFIG_HOME: ignored, the settings go to HOME/.config"

# A folder where the file should be.
new_home
mkdir "$ini"
start_app
still_taps "settings folder"
quit_app "settings folder"
grep -qx "pulsoro: could not save settings to $ini: Is a directory" "$work/app.err" \
  || fail "settings folder: no clear line: $(stderr_lines)"
pass "settings file is a folder: quit says why it cannot save, ends with 0"
rmdir "$ini"

# A FIFO, or a link to one: reading it would wait for a writer that never
# comes. The window shows, the quit leaves the FIFO alone, one line each says why.
for how in FIFO link; do
  new_home
  special=$ini
  why="it is a FIFO, not a regular file"
  if [[ $how == link ]]; then
    special=$work/elsewhere.fifo
    why="it links to a FIFO ($(realpath "$work")/elsewhere.fifo), not a regular file"
  fi
  mkfifo "$special"
  [[ $how == link ]] && ln -s "$special" "$ini"
  start_app
  still_taps "settings $how"
  quit_app "settings $how"
  grep -qxF "pulsoro: could not read settings from $ini: $why" "$work/app.err" \
    || fail "settings $how: no line says why it is not read: $(stderr_lines)"
  grep -qxF "pulsoro: could not save settings to $ini: $why" "$work/app.err" \
    || fail "settings $how: no line says why it is not saved: $(stderr_lines)"
  [[ -p $special ]] || fail "settings $how: the FIFO was replaced"
  [[ $how == FIFO || -L $ini ]] || fail "settings $how: the link was replaced"
  pass "settings file is a ${how/link/link to a FIFO}: the window shows, the quit leaves it, ends with 0"
  rm -f "$ini" "$special"
done

# A link to a device node: the quit leaves the node as it is. As root the
# node is our own copy of /dev/null, so that a failure harms nothing.
new_home
device=/dev/null
if ((EUID == 0)) && mknod "$work/null-device" c 1 3; then
  device=$work/null-device
fi
ln -s "$device" "$ini"
device_before=$(stat -c '%i %F %t:%T' "$device")
start_app
quit_app "settings link to a device"
grep -qxF "pulsoro: could not save settings to $ini: it links to a character device ($(realpath "$device")), not a regular file" \
  "$work/app.err" || fail "settings link to a device: no clear line: $(stderr_lines)"
[[ $(stat -c '%i %F %t:%T' "$device") == "$device_before" ]] || fail "settings link to a device: $device was replaced"
[[ -L $ini ]] || fail "settings link to a device: the link was replaced"
pass "settings file links to a device: the quit leaves the device and says so, ends with 0"
rm -f "$ini"
[[ $device == /dev/null ]] || rm -f "$device"

# A big file on a nearly full file system: 40 049 bytes,
# another program's section full of control bytes. With 64 KiB free the
# quit saves, changing the LastPath line only; with less free than the
# file's size it says so, and the old file stays whole.
big_settings_file() {
  python3 - "$ini" <<'EOF'
import sys
body = b"[FoundURL]\nLastPath=/elsewhere\nBUBB=True\n\n[Other]\n"
i = 0
while len(body) < 40000:
    body += b"k%d=%s\n" % (i, b"\x01" * 30)
    i += 1
body += b"end=" + b"x" * (40049 - len(body) - 5) + b"\n"
open(sys.argv[1], "wb").write(body)
EOF
}
if ((EUID == 0)) && mount -t tmpfs -o size=256k tmpfs "$XDG_CONFIG_HOME" 2>/dev/null; then
  mounts+=("$XDG_CONFIG_HOME")
  for free_kib in 64 32; do
    rm -rf "${XDG_CONFIG_HOME:?}"/* "$XDG_CONFIG_HOME"/.[!.]* 2>/dev/null || true
    big_settings_file
    cp "$ini" "$work/ini.before"
    avail=$(($(stat -f -c '%a * %S' "$XDG_CONFIG_HOME")))
    head -c $((avail - free_kib * 1024)) /dev/zero >"$XDG_CONFIG_HOME/filler"
    start_app
    choose "$work/music/long.wav"
    quit_app "nearly full disk, $free_kib KiB free"
    if ((free_kib == 64)); then
      LC_ALL=C sed "s|^LastPath=.*|LastPath=$work/music|" "$work/ini.before" >"$work/ini.expected"
      cmp -s "$ini" "$work/ini.expected" || fail "nearly full disk: not saved as it should be: $(head -c 200 "$ini" | cat -v)"
      grep -q '^pulsoro: could not save settings' "$work/app.err" && fail "nearly full disk: $(stderr_lines)"
      pass "settings on a nearly full file system (64 KiB free, a 40 049-byte file): saved, only our line changed"
    else
      grep -qx "pulsoro: could not save settings to $ini: No space left on device" "$work/app.err" \
        || fail "full disk: no clear line: $(stderr_lines)"
      cmp -s "$ini" "$work/ini.before" || fail "full disk: the old settings were damaged: $(head -c 200 "$ini" | cat -v)"
      pass "settings on a full file system: quit says so, the old file is whole, ends with 0"
    fi
  done
  umount "$XDG_CONFIG_HOME" && mounts=()

  # Read-only: the quit has a value to change (a flag in another letter
  # case is written back as "False"), and says why it cannot.
  new_home
  printf '[FoundURL]\nLastPath=%s\nBUBB=false\n' "$work/music" >"$ini"
  cp "$ini" "$work/ini.before"
  mount --bind "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME" && mounts+=("$XDG_CONFIG_HOME")
  mount -o remount,bind,ro "$XDG_CONFIG_HOME" || fail "cannot make the bind mount read-only"
  start_app
  quit_app "read-only"
  grep -qx "pulsoro: could not save settings to $ini: Read-only file system" "$work/app.err" \
    || fail "read-only: no clear line: $(stderr_lines)"
  cmp -s "$ini" "$work/ini.before" || fail "read-only: the file changed"
  pass "settings on a read-only file system: quit says so, ends with 0"
  umount "$XDG_CONFIG_HOME" && mounts=()
else
  echo "skip: nearly full and read-only file systems (they need root and mount)"
fi

# Unreadable: no values can be read, so the defaults hold; the quit cannot
# keep what it cannot read, so it writes nothing and says why. The stored folder
# would let a bare name be found; with the default it is not. Root reads
# anything, so as root this part runs as nobody.
unreadable() {
  new_home
  stored
  chmod 0 "$ini"
  start_app
  choose "long.wav"
  wait_for 10 xdotool search --onlyvisible --name '^Error !$' || fail "unreadable settings: the stored folder was used"
  dismiss_error_box "unreadable settings"
  quit_app "unreadable settings"
  grep -qx "pulsoro: could not save settings to $ini: Permission denied" "$work/app.err" \
    || fail "unreadable settings: no clear line: $(stderr_lines)"
  pass "unreadable settings file: defaults used, quit says why it cannot save, ends with 0"
}
if ((EUID != 0)); then
  unreadable
elif command -v setpriv >/dev/null; then
  saved_bin=$PULSORO
  mkdir -p "$work/nobody-run"
  chmod 755 "$work"
  chmod 700 "$work/nobody-run"
  chown -R nobody: "$work/home" "$work/nobody-run"
  # start_app runs "$PULSORO" as one word.
  printf '#!/bin/sh\nexport XDG_RUNTIME_DIR=%q\nunset PULSE_SERVER\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- %q "$@"\n' \
    "$work/nobody-run" "$saved_bin" >"$work/as-nobody"
  chmod 755 "$work/as-nobody"
  PULSORO=$work/as-nobody
  new_home() { rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"; chown nobody: "$XDG_CONFIG_HOME"; }
  unreadable
  PULSORO=$saved_bin
  new_home() { rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"; }
  chown -R root: "$work/home"
else
  echo "skip: unreadable settings file (root reads every file, and setpriv is missing)"
fi
# No home: HOME and XDG_CONFIG_HOME unset, run as a user the user database
# does not know. One line says so; nothing is written; the quit still ends.
if ((EUID == 0)) && command -v setpriv >/dev/null; then
  stranger=54321
  while getent passwd "$stranger" >/dev/null; do stranger=$((stranger + 1)); done
  mkdir -p "$work/stranger-run"
  chmod 755 "$work"
  chown "$stranger" "$work/stranger-run"
  chmod 700 "$work/stranger-run"
  printf '#!/bin/sh\nexport XDG_RUNTIME_DIR=%q\nunset PULSE_SERVER HOME XDG_CONFIG_HOME\nexec setpriv --reuid=%d --regid=%d --clear-groups -- %q "$@"\n' \
    "$work/stranger-run" "$stranger" "$stranger" "$PULSORO" >"$work/as-stranger"
  chmod 755 "$work/as-stranger"
  root_ini_before=$(stat -c %Y /.config/Kelvora.ini 2>/dev/null || echo none)
  saved_bin=$PULSORO
  PULSORO=$work/as-stranger
  start_app
  still_taps "no home"
  quit_app "no home"
  PULSORO=$saved_bin
  (($(grep -c '^pulsoro: settings are neither read nor saved: ' "$work/app.err") == 1)) \
    || fail "no home: not one line says so: $(stderr_lines)"
  [[ $(stat -c %Y /.config/Kelvora.ini 2>/dev/null || echo none) == "$root_ini_before" ]] \
    || fail "no home: settings were written to /.config"
  pass "no home folder: one line says so, nothing is written, the quit ends with 0"
else
  echo "skip: no home folder (needs root to run as a user the user database does not know)"
fi
