#!/usr/bin/env bash
# Installs the Debian packages Pulsoro needs to build, run and test, on
# Debian 12 and 13, skipping those already there. Uses sudo when not run as
# root. "tools/setup.sh --list" prints the names it would install.
set -euo pipefail

packages=(
  # build
  cmake g++ ninja-build pkg-config git
  qt6-base-dev libsndfile1-dev libpulse-dev libxcb1-dev libxcb-xkb-dev libgtest-dev libdbus-1-dev
  # run: sound output and a face for "Arial"
  pulseaudio-utils fonts-liberation xdg-utils
  # test: virtual display, input injection, screenshots, sound server
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox imagemagick
  pulseaudio sox python3 libxtst6 procps
  # a file system whose reads stall, for the hardening tests
  fuse3 python3-fusepy
  # benchmarks: XTest for the measuring client; fuzzing: clang's libFuzzer
  libxtst-dev clang libclang-rt-dev
  # desktop checks: validators, accessibility bus and client, Wayland plugin
  desktop-file-utils appstream at-spi2-core dbus python3-pyatspi qt6-wayland qt6-translations-l10n
  # the scalable icon, drawn by a real SVG renderer
  librsvg2-bin
  # the package: its library dependencies and Debian's checks of it
  dpkg-dev lintian
  # the audio tier again on PipeWire (its servers want a D-Bus session)
  pipewire wireplumber pipewire-pulse dbus-daemon
  # the desktops tier: GNOME's and KDE's compositors, headless, with XWayland
  mutter kwin-wayland kwin-style-breeze xwayland
  # the desktops tier's whole desktops: GNOME Shell (its Wayland and X11
  # sessions), Plasma's shell and panel (plasma-desktop) with kwin_x11; the
  # same names on 12, 13 and testing. Wanted without their recommends
  # (gdm3, gnome-control-center, Plasma's applications): the tests start
  # only the shells
  gnome-shell plasma-desktop kwin-x11
  # CI: a fresh Debian root for the second run of the tests (tools/debian_root.sh)
  debootstrap
)

# Every name above is Debian's on 12 and 13 alike: where the two differ
# (the clang runtime is libclang-rt-14-dev on 12, libclang-rt-19-dev on 13)
# the meta-package both have is named. Another system gets the same names.
release=unknown
[[ -r /etc/os-release ]] && release=$(. /etc/os-release && echo "${PRETTY_NAME:-${ID:-unknown} ${VERSION_ID:-}}")
case $(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_ID:-}") in
  debian:12 | debian:13) ;;
  *) echo "setup: $release is neither Debian 12 nor 13; trying Debian's names: ${packages[*]}" >&2 ;;
esac

if [[ ${1:-} == --list ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# Installed, also when not yet configured (unpacked, half configured,
# triggers pending): the apt or dpkg run that put it there finishes it, and
# installing it again would only wait for that run.
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case $status in
    "install ok installed" | "install ok unpacked" | "install ok half-configured" | \
      "install ok triggers-awaited" | "install ok triggers-pending") ;;
    *) missing+=("$p") ;;
  esac
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
# Another apt or dpkg (an unattended upgrade, a second set-up) may hold the
# package locks: each step waits for them, up to this long in all.
lock_wait=${PULSORO_APT_LOCK_WAIT:-300}
deadline=$((SECONDS + lock_wait))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
locked() { grep -Eq 'Could not get lock|Unable to (lock|acquire)' "$log"; }
apt_step() {
  local status said=""
  while :; do
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@" \
      >"$log" 2>&1 && { cat "$log"; return 0; } || status=$?
    locked && ((SECONDS < deadline)) || { cat "$log" >&2; break; }
    [[ -n $said ]] || echo "setup: another apt or dpkg holds the package lock; waiting up to ${lock_wait} s" >&2
    said=1
    sleep 2
  done
  locked && echo "setup: another apt or dpkg still holds the package lock after ${lock_wait} s; run tools/setup.sh again once it is done" >&2
  exit "$status"
}
echo "Installing: ${missing[*]}"
apt_step update -qq
apt_step install -y -qq "${missing[@]}"
