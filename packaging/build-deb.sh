#!/bin/bash
# packaging/build-deb.sh [OUTDIR]: a release build of Pulsoro packed as a
# Debian package, OUTDIR/pulsoro_<version>_<arch>.deb (OUTDIR: build-deb),
# checked with lintian; an error or a warning of lintian fails the build.
# Needs dpkg-dev (dpkg-shlibdeps) and lintian besides the build packages.
set -eu
command -v lintian >/dev/null || { echo "build-deb: lintian is not installed (tools/setup.sh installs it)" >&2; exit 1; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:-$src/build-deb}"
out=$(cd "${1:-$src/build-deb}" && pwd)
build=$out/build
# Debian's hardening flags, all of them (fortify, relro, bindnow, ...).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Prefix /usr, so that the wave module goes to Debian's multiarch folder
# (/usr/lib/<arch>/pulsoro), where a private module belongs.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULSORO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DPULSORO_DEB_DIR="$out" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$out"/pulsoro_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/pulsoro_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends
"$src/packaging/lint-deb.sh" "$deb"
