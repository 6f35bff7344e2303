#!/usr/bin/env bash
# Installs the Debian 12 packages Pulsoro needs to build, run and test,
# skipping those already there. Uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  cmake g++ ninja-build pkg-config
  qt6-base-dev libsndfile1-dev libpulse-dev libxcb1-dev libxcb-xkb-dev libgtest-dev
  # run: sound output and a face for "Arial"
  pulseaudio-utils fonts-liberation xdg-utils
  # test: virtual display, input injection, screenshots, sound server
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox imagemagick
  pulseaudio sox python3 libxtst6
  # a file system whose reads stall, for the hardening tests
  fuse3 python3-fusepy
  # benchmarks: XTest for the measuring client; fuzzing: clang's libFuzzer
  libxtst-dev clang libclang-rt-14-dev
  # desktop checks: validators, accessibility bus and client, Wayland plugin
  desktop-file-utils appstream at-spi2-core dbus python3-pyatspi qt6-wayland qt6-translations-l10n
  # the scalable icon, drawn by a real SVG renderer
  librsvg2-bin
  # the package: its library dependencies and Debian's checks of it
  dpkg-dev lintian
  # the audio tier again on PipeWire (its servers want a D-Bus session)
  pipewire wireplumber pipewire-pulse dbus-daemon
  # the desktops tier: GNOME's and KDE's compositors, headless, with XWayland
  mutter kwin-wayland xwayland
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
