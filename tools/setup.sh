#!/usr/bin/env bash
# Installs the Debian packages Pulsoro needs, on Debian 12, 13 and testing,
# skipping those already there. Uses sudo when not run as root.
#   tools/setup.sh run     what building and running the program need (tools/run.sh)
#   tools/setup.sh test    that and what the tests need (tools/test.sh); also
#                          without an argument
#   tools/setup.sh --list [run|test]   prints the names it would install
set -euo pipefail

# Building and running.
run_packages=(
  # build
  cmake g++ ninja-build pkg-config
  qt6-base-dev libsndfile1-dev libpulse-dev libxcb1-dev libxcb-xkb-dev libdbus-1-dev
  # run: a face for "Arial", the about panel's links, Qt's Wayland platform
  # plugin and Qt's own translations (the file chooser's texts)
  fonts-liberation xdg-utils qt6-wayland qt6-translations-l10n
)

# The tests, besides.
test_packages=(
  # the unit tests; a clean copy of the clone
  libgtest-dev git
  # virtual display, input injection, screenshots, sound server and its client
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox imagemagick
  pulseaudio pulseaudio-utils sox python3 libxtst6 procps
  # a file system whose reads stall, for the hardening tests
  fuse3 python3-pyfuse3
  # benchmarks: XTest for the measuring client; fuzzing: clang's libFuzzer
  libxtst-dev clang libclang-rt-dev
  # desktop checks: validators, accessibility bus and client
  desktop-file-utils appstream at-spi2-core dbus python3-pyatspi
  # the scalable icon, drawn by a real SVG renderer
  librsvg2-bin
  # the package: its library dependencies and Debian's checks of it
  dpkg-dev lintian
  # the audio tier again on PipeWire (its servers want a D-Bus session)
  pipewire wireplumber pipewire-pulse dbus-daemon
  # the desktops tier: GNOME's and KDE's compositors, headless, with XWayland
  mutter kwin-wayland kwin-style-breeze xwayland
  # CI: fresh Debian roots for the runs of the tests on other releases (tools/debian_root.sh)
  debootstrap
)

# The tests' whole desktops, without their recommends (gdm3,
# gnome-control-center, Plasma's applications): the tests start only the
# shells. GNOME Shell (its Wayland and X11 sessions), Plasma's shell and
# panel (plasma-desktop) with kwin_x11; the same names on 12, 13 and testing.
test_bare_packages=(
  gnome-shell plasma-desktop kwin-x11
)

group=test list=""
for arg in "$@"; do
  case $arg in
    run | test) group=$arg ;;
    --list) list=1 ;;
    *) echo "usage: $0 [run|test] [--list]" >&2; exit 2 ;;
  esac
done
packages=("${run_packages[@]}") bare=()
[[ $group == run ]] || { packages+=("${test_packages[@]}"); bare=("${test_bare_packages[@]}"); }

# Every name above is Debian's on 12, 13 and testing alike: where they
# differ (the clang runtime is libclang-rt-14-dev on 12, libclang-rt-19-dev
# on 13) the meta-package all have is named. Testing has no VERSION_ID; its
# /etc/debian_version reads "<codename>/sid". Another system gets the same
# names.
release=unknown
[[ -r /etc/os-release ]] && release=$(. /etc/os-release && echo "${PRETTY_NAME:-${ID:-unknown} ${VERSION_ID:-}}")
case $(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_ID:-}") in
  debian:12 | debian:13) ;;
  debian:) [[ $(cat /etc/debian_version 2>/dev/null) == */sid ]] ||
    echo "setup: $release is neither Debian 12, 13 nor testing; trying Debian's names" >&2 ;;
  *) echo "setup: $release is neither Debian 12, 13 nor testing; trying Debian's names" >&2 ;;
esac

if [[ -n $list ]]; then
  printf '%s\n' "${packages[@]}" "${bare[@]}"
  exit 0
fi

# Installed, also when not yet configured (unpacked, half configured,
# triggers pending): the apt or dpkg run that put it there finishes it, and
# installing it again would only wait for that run.
installed() {
  case $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true) in
    "install ok installed" | "install ok unpacked" | "install ok half-configured" | \
      "install ok triggers-awaited" | "install ok triggers-pending") return 0 ;;
  esac
  return 1
}
missing=() missing_bare=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${bare[@]}"; do installed "$p" || missing_bare+=("$p"); done
[[ ${#missing[@]} -eq 0 && ${#missing_bare[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null ||
    { echo "setup: missing packages and no sudo; as root run: apt-get install ${missing[*]} ${missing_bare[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
# Another apt or dpkg (an unattended upgrade, a second set-up) may hold the
# package locks: each step waits for them, up to this long in all. apt's
# progress goes straight to stdout; its stderr is kept to tell a held lock
# from another failure.
lock_wait=${PULSORO_APT_LOCK_WAIT:-300}
deadline=$((SECONDS + lock_wait))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
locked() { grep -Eq 'Could not get lock|Unable to (lock|acquire)' "$log"; }
apt_step() {
  local status said=""
  while :; do
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@" \
      2>"$log" && { cat "$log" >&2; return 0; } || status=$?
    locked && ((SECONDS < deadline)) || { cat "$log" >&2; break; }
    [[ -n $said ]] || echo "setup: another apt or dpkg holds the package lock; waiting up to ${lock_wait} s" >&2
    said=1
    sleep 2
  done
  locked && echo "setup: another apt or dpkg still holds the package lock after ${lock_wait} s; run tools/setup.sh again once it is done" >&2
  exit "$status"
}
echo "Installing: ${missing[*]} ${missing_bare[*]}"
apt_step update
((${#missing[@]} == 0)) || apt_step install -y "${missing[@]}"
((${#missing_bare[@]} == 0)) || apt_step install -y --no-install-recommends "${missing_bare[@]}"
