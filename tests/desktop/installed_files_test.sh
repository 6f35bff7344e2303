#!/bin/bash
# installed_files_test.sh BUILD_DIR: installs the build into a temporary root
# and checks what lands there: the program, the desktop entry, the metainfo,
# the seven hicolor icons and the scalable one, the manual page; then runs
# Debian's validators on the installed files, which must pass without a
# single remark beyond infos.
set -u
build=${1:?usage: $0 build-dir}
id=example.kelvora.Pulsoro
root=$(mktemp -d /tmp/pulsoro-install.XXXXXX)
trap 'rm -rf "$root"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

for tool in desktop-file-validate appstreamcli; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing (desktop-file-utils, appstream)" >&2; exit 1; }
done

DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
usr=$root/usr

for f in bin/pulsoro share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/man/man1/pulsoro.1.gz share/doc/pulsoro/copyright; do
  [ -f "$usr/$f" ] || fail "not installed: /usr/$f"
done
[ -x "$usr/bin/pulsoro" ] || fail "/usr/bin/pulsoro is not executable"
# The wave module lies where the program looks: bin/../<libdir>/pulsoro.
modules=$(cd "$usr" && find . -name libpulsoro-wave.so | sed 's|^\./||')
case $modules in
  lib/pulsoro/libpulsoro-wave.so | lib/*/pulsoro/libpulsoro-wave.so) ;;
  *) fail "the wave module is not in lib/pulsoro or lib/<arch>/pulsoro: '${modules}'" ;;
esac
# The file's reader process is started from the module's folder.
[ -x "$usr/$(dirname "$modules")/pulsoro-wave-reader" ] || fail "no executable pulsoro-wave-reader beside the wave module"
[ -x "$usr/$(dirname "$modules")/pulsoro-folder-look" ] || fail "no executable pulsoro-folder-look beside the wave module"

# Each icon is a PNG of the size its folder names.
for n in 16 24 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${n}x$n/apps/$id.png
  [ -f "$icon" ] || { fail "no ${n}x$n icon"; continue; }
  size=$(/usr/bin/python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", head[16:24]))' "$icon") || { fail "$icon is not a PNG"; continue; }
  [ "$size" = "${n}x$n" ] || fail "the ${n}x$n icon is $size"
done

# The scalable icon is an SVG.
svg=$usr/share/icons/hicolor/scalable/apps/$id.svg
if [ -f "$svg" ]; then
  grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "$svg is not an SVG"
else
  fail "no scalable icon"
fi

# The entry names the installed program and icon.
grep -qx "Exec=pulsoro" "$usr/share/applications/$id.desktop" || fail "Exec is not pulsoro"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "Icon is not $id"
# Its keywords say what it does: it measures a tempo and makes no clicks.
keywords=$(sed -n 's/^Keywords=//p' "$usr/share/applications/$id.desktop")
for word in tempo bpm; do
  case ";$keywords" in *";$word;"*) ;; *) fail "Keywords lack $word: $keywords" ;; esac
done
case ";$keywords" in *";metronome;"*) fail "Keywords call it a metronome: $keywords" ;; esac

if out=$(desktop-file-validate "$usr/share/applications/$id.desktop" 2>&1) && [ -z "$out" ]; then
  echo "desktop-file-validate: clean"
else
  fail "desktop-file-validate: $out"
fi

# Infos only: the validator cannot know the reserved example TLD.
out=$(appstreamcli validate --no-net --no-color "$usr/share/metainfo/$id.metainfo.xml" 2>&1) || fail "appstreamcli validate: $out"
echo "$out" | grep -E '^[EW]:' && fail "appstreamcli validate reported errors or warnings"
echo "appstreamcli validate: $(echo "$out" | tail -n1)"
out=$(appstreamcli validate-tree --no-net --no-color "$root" 2>&1) || fail "appstreamcli validate-tree: $out"
echo "appstreamcli validate-tree: $(echo "$out" | tail -n1)"

exit $status
