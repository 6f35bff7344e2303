#!/bin/bash
# packaging/check-clean-root.sh [DEB]: installs the package DEB (default
# build-deb/pulsoro_*.deb) into a clean root of this machine's Debian release
# (a bare debootstrap root, tools/debian_root.sh, with a throwaway layer over
# it), starts the installed program there under Xvfb at scale 1 and 2, checks
# that its window appears and saves clean-root-screenshot.png and
# clean-root-screenshot@2x.png beside DEB. A package is built on the release
# it is for: one built on Debian 13 depends on its t64 libraries.
# Run packaging/build-deb.sh first. Needs root, debootstrap and the Debian
# archive of this machine's apt sources.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-$(ls "$src"/build-deb/pulsoro_*.deb 2>/dev/null | head -n1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "no package: run packaging/build-deb.sh first" >&2; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
out=$(dirname "$deb")
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }
root=$("$src/tools/debian_root.sh" base "$release")

# Only the package and the tools that look at it: Xvfb, xdotool, a screenshot.
# The package's folder is seen at the same path inside.
SHARE=$out "$src/tools/debian_root.sh" enter "$root" env DEBIAN_FRONTEND=noninteractive DEB="$deb" OUT="$out" bash -s <<'EOF'
set -eu
apt-get update -qq
apt-get install -y -qq xvfb xdotool x11-apps x11-utils imagemagick >/dev/null
apt-get install -y -qq "$DEB" >/dev/null
dpkg -s pulsoro | sed -n "s/^Version: /installed pulsoro /p"
# The wave module is loaded only when a file is chosen: its libraries must
# be there all the same.
module=$(dpkg -L pulsoro | grep "/libpulsoro-wave\.so\$")
[ -n "$module" ] || { echo "the package has no wave module" >&2; exit 1; }
if ldd "$module" | grep "not found"; then echo "the wave module misses libraries" >&2; exit 1; fi
echo "wave module $module: every library found"
reader=$(dirname "$module")/pulsoro-wave-reader
[ -x "$reader" ] || { echo "the package has no $reader" >&2; exit 1; }
if ldd "$reader" | grep "not found"; then echo "the wave reader misses libraries" >&2; exit 1; fi
echo "wave reader $reader: every library found"

# Once at scale 1 and once at scale 2, as on a HiDPI screen.
mkdir -p -m 700 /tmp/home /tmp/run
for scale in 1 2; do
  Xvfb :71 -screen 0 640x480x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do DISPLAY=:71 xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  env -i PATH=/usr/bin:/bin HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run DISPLAY=:71 QT_SCALE_FACTOR=$scale \
    pulsoro >/tmp/pulsoro.log 2>&1 &
  app=$!
  found=""
  for _ in $(seq 100); do
    found=$(DISPLAY=:71 xdotool search --name '^Pulsoro!$' 2>/dev/null | head -n1) && [ -n "$found" ] && break
    sleep 0.1
  done
  status=0
  if [ -n "$found" ]; then
    sleep 0.5
    echo "scale $scale: window $found: $(DISPLAY=:71 xdotool getwindowgeometry "$found" | tr -s ' \n' ' ')"
    DISPLAY=:71 xwd -root -silent | convert xwd:- png:/tmp/screenshot.png
  else
    echo "FAIL: no window named Pulsoro!" >&2
    sed "s/^/  pulsoro: /" /tmp/pulsoro.log >&2
    status=1
  fi
  kill $app 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  [ $status = 0 ] || exit 1
  suffix=$([ $scale = 1 ] && echo "" || echo "@${scale}x")
  cp /tmp/screenshot.png "$OUT/clean-root-screenshot$suffix.png"
  echo "screenshot: $OUT/clean-root-screenshot$suffix.png"
done
EOF
