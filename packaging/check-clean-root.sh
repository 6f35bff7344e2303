#!/bin/bash
# packaging/check-clean-root.sh [ROOT]: installs build-deb/pulsoro_*.deb into
# a clean Debian 12 root made with debootstrap (default build-root/, kept
# between runs; delete it for a fresh one), starts the installed program
# there under Xvfb at scale 1 and 2, checks that its window appears and saves
# build-deb/clean-root-screenshot.png and clean-root-screenshot@2x.png.
# Run packaging/build-deb.sh first. Needs root, debootstrap and a Debian
# mirror.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$src/build-root}
# The mirror this machine's apt already uses, unless one is given.
mirror=${DEBIAN_MIRROR:-$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)}
[[ -n $mirror ]] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian$/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
[[ -n $mirror ]] || { echo "no Debian mirror found in apt's sources; set DEBIAN_MIRROR" >&2; exit 1; }
deb=$(ls "$src"/build-deb/pulsoro_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "no package: run packaging/build-deb.sh first" >&2; exit 1; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
  # In a container debootstrap can leave its bind of /dev behind.
  for fs in dev/pts dev proc sys; do
    if mountpoint -q "$root/$fs"; then umount "$root/$fs"; fi
  done
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for fs in proc sys dev; do
  mountpoint -q "$root/$fs" || { mount --bind "/$fs" "$root/$fs"; mounted+=("$root/$fs"); }
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

# Only the package and the tools that look at it: Xvfb, xdotool, a screenshot.
cp "$deb" "$root/tmp/"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash -euc '
  apt-get update -qq
  apt-get install -y -qq xvfb xdotool x11-apps x11-utils imagemagick >/dev/null
  apt-get install -y ./tmp/'"$(basename "$deb")"'
  dpkg -s pulsoro | sed -n "s/^Version: /installed pulsoro /p"
  # The wave module is loaded only when a file is chosen: its libraries must
  # be there all the same.
  module=$(dpkg -L pulsoro | grep "/libpulsoro-wave\.so\$")
  [ -n "$module" ] || { echo "the package has no wave module" >&2; exit 1; }
  if ldd "$module" | grep "not found"; then echo "the wave module misses libraries" >&2; exit 1; fi
  echo "wave module $module: every library found"
'

# Once at scale 1 and once at scale 2, as on a HiDPI screen.
for scale in 1 2; do
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run QT_SCALE_FACTOR=$scale bash -euc '
  mkdir -p -m 700 /tmp/home /tmp/run
  Xvfb :71 -screen 0 640x480x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  export DISPLAY=:71
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  pulsoro >/tmp/pulsoro.log 2>&1 &
  app=$!
  found=""
  for _ in $(seq 100); do
    found=$(xdotool search --name "^Pulsoro!\$" 2>/dev/null | head -n1) && [ -n "$found" ] && break
    sleep 0.1
  done
  status=0
  if [ -n "$found" ]; then
    sleep 0.5
    echo "scale $QT_SCALE_FACTOR: window $found: $(xdotool getwindowgeometry "$found" | tr -s " \n" " ")"
    xwd -root -silent | convert xwd:- png:/tmp/screenshot.png
  else
    echo "FAIL: no window named Pulsoro!" >&2; sed "s/^/  pulsoro: /" /tmp/pulsoro.log >&2; status=1
  fi
  kill $app 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  exit $status
'
suffix=$([ $scale = 1 ] && echo "" || echo "@${scale}x")
cp "$root/tmp/screenshot.png" "$src/build-deb/clean-root-screenshot$suffix.png"
echo "screenshot: $src/build-deb/clean-root-screenshot$suffix.png"
done
