#!/bin/bash
# packaging/build-deb.sh: a release build of Pulsoro packed as a Debian
# package, build-deb/pulsoro_<version>_<arch>.deb, checked with lintian.
# Needs dpkg-dev (dpkg-shlibdeps) and lintian besides the build packages.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/build-deb
build=$out/build
# Debian's hardening flags, all of them (fortify, relro, bindnow, ...).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Prefix /usr, so that the wave module goes to Debian's multiarch folder
# (/usr/lib/<arch>/pulsoro), where a private module belongs.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULSORO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$out"/pulsoro_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/pulsoro_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends
if command -v lintian >/dev/null; then
  lintian --info --pedantic "$deb" || true
fi
