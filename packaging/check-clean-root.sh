#!/bin/bash
# packaging/check-clean-root.sh [DEB]: the package DEB (default
# build-deb/pulsoro_*_<arch>.deb, with its .dsc beside it) in a clean root of
# this machine's Debian release (a bare debootstrap root, tools/debian_root.sh,
# with a throwaway layer over it):
#  - an install / remove / purge round leaves no file behind, and the
#    install adds no file but the package's own;
#  - autopkgtest runs debian/tests of the .dsc against the installed
#    package (virt server null: the root is the test bed); its screenshots
#    land beside DEB as clean-root-screenshot.png and
#    clean-root-screenshot@2x.png.
# A package is built on the release it is for (packaging/build-deb.sh).
# Needs root, debootstrap and the Debian archive of this machine's apt
# sources; dpkg-dev on this machine.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-$(ls "$src"/build-deb/pulsoro_*_*.deb 2>/dev/null | head -n1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "no package: run packaging/build-deb.sh first" >&2; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
out=$(dirname "$deb")
version=$(dpkg-deb --field "$deb" Version)
dsc=$out/pulsoro_$version.dsc
[ -f "$dsc" ] || { echo "no $dsc beside the package" >&2; exit 1; }
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }
root=$("$src/tools/debian_root.sh" base "$release")

# The tests as the source package has them.
rm -rf "$out/tested" "$out/autopkgtest" && mkdir "$out/tested"
dpkg-source --no-check -x "$dsc" "$out/tested/pulsoro" >/dev/null

SHARE=$out "$src/tools/debian_root.sh" enter "$root" env DEBIAN_FRONTEND=noninteractive DEB="$deb" OUT="$out" bash -s <<'EOF'
set -eu
apt-get update -qq
# Every path of the root but the kernel's, the package managers' own state
# and caches, logs and temporary files.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/tmp \
      -o -path /var/log -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path "$OUT" \) -prune \
    -o -printf '%p\t%y\n' | LC_ALL=C sort
}
# Its dependencies stay for the round; the package itself goes.
apt-get install -y -qq "$DEB" >/dev/null 2>&1 || apt-get install -y -qq "$DEB"
dpkg --purge pulsoro >/dev/null
snapshot >/tmp/before
dpkg -i "$DEB" >/dev/null
snapshot >/tmp/installed
dpkg -s pulsoro | sed -n "s/^Version: /installed pulsoro /p"
# What the install added is the package's list, nothing more; but for the
# icon cache, which gtk-update-icon-cache's trigger writes for the icons (and
# removes with the last of them).
comm -13 /tmp/before /tmp/installed | cut -f1 | grep -vx '/usr/share/icons/hicolor/icon-theme.cache' |
  LC_ALL=C sort >/tmp/added
dpkg -L pulsoro | grep -vx "/\." | LC_ALL=C sort -u | comm -23 - <(cut -f1 /tmp/before | LC_ALL=C sort) >/tmp/listed
if ! cmp -s /tmp/added /tmp/listed; then
  echo "FAIL: the install adds files that are not the package's, or misses some of its own (< added, > listed):" >&2
  diff /tmp/added /tmp/listed >&2 || true
  exit 1
fi
echo "install: $(wc -l </tmp/added) paths added, each of them in the package's list"
dpkg -r pulsoro >/dev/null
# Without conffiles or scripts dpkg forgets a removed package at once;
# otherwise the purge ends it.
! dpkg-query -W pulsoro >/dev/null 2>&1 || dpkg --purge pulsoro >/dev/null
snapshot >/tmp/purged
if ! cmp -s /tmp/before /tmp/purged; then
  echo "FAIL: remove and purge leave the root changed (< before the install, > after the purge):" >&2
  diff /tmp/before /tmp/purged >&2 || true
  exit 1
fi
left=$(ls /var/lib/dpkg/info/pulsoro.* 2>/dev/null || true)
[ -z "$left" ] || { echo "FAIL: dpkg still keeps $left" >&2; exit 1; }
echo "remove, purge: the root is as before the install ($(wc -l </tmp/before) paths)"

# The installed package's own tests.
apt-get install -y -qq --no-install-recommends autopkgtest >/dev/null 2>&1 || apt-get install -y -qq --no-install-recommends autopkgtest
status=0
autopkgtest --output-dir "$OUT/autopkgtest" "$DEB" "$OUT/tested/pulsoro/" -- null >"$OUT/autopkgtest.log" 2>&1 || status=$?
# Its summary: one line for each test.
awk '/@@@@@@ summary/ { on = 1; next } /^autopkgtest \[/ { on = 0 } on' "$OUT/autopkgtest.log" | sed 's/^/autopkgtest: /'
if [ $status != 0 ]; then
  echo "FAIL: autopkgtest status $status" >&2
  tail -n 40 "$OUT/autopkgtest.log" >&2
  exit 1
fi
EOF
# The screenshots, as PNG where ImageMagick is here (magick from version 7
# on); they are for looking at, not part of the checks.
convert=$(command -v magick || command -v convert || true)
if [ -n "$convert" ]; then
  for scale in 1 2; do
    suffix=$([ $scale = 1 ] && echo "" || echo "@${scale}x")
    shot=$out/autopkgtest/artifacts/window-scale-$scale.xwd
    if [ -f "$shot" ] && "$convert" "xwd:$shot" "png:$out/clean-root-screenshot$suffix.png"; then
      echo "screenshot: $out/clean-root-screenshot$suffix.png"
    else
      echo "no screenshot at scale $scale (the autopkgtest's $shot)" >&2
    fi
  done
fi
exit 0
