#!/bin/bash
# packaging/build-deb.sh [--twice] [OUTDIR]: the Debian source package of
# this clone, and the binary packages built from it by dpkg-buildpackage, in
# a fresh root of this machine's Debian release (tools/debian_root.sh) with
# only the build dependencies installed, as a user who is not root. OUTDIR
# (default build-deb) gets the .dsc, its tarball, the .deb files, .buildinfo,
# .changes and build.log; then lintian checks them all (lint-deb.sh).
# --twice builds the binary packages again from the .dsc into OUTDIR/again,
# in another folder, as another user, later, with another time zone,
# locale, umask and number of jobs, and fails unless every .deb is the same
# byte for byte (the time stamps come from debian/changelog).
# Needs root, debootstrap and the Debian archive of this machine's apt
# sources; lintian and dpkg-dev on this machine.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
twice=""
[ "${1:-}" = --twice ] && { twice=1; shift; }
[ "$(id -u)" = 0 ] || { echo "build-deb: needs root for the clean root (tools/debian_root.sh)" >&2; exit 1; }
for tool in lintian dpkg-parsechangelog debootstrap; do
  command -v $tool >/dev/null || { echo "build-deb: $tool is not installed (tools/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "${1:-$src/build-deb}"
out=$(cd "${1:-$src/build-deb}" && pwd)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || { echo "build-deb: no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }

# The sources as a fresh clone has them: what git knows or does not ignore
# (no build folders), with the changes not yet committed.
rm -rf "$out/source" "$out/again" "$out"/pulsoro_* "$out"/pulsoro-dbgsym_*
mkdir -p "$out/source/pulsoro-$version"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"
  done | tar --null -T - -cf -) | tar -C "$out/source/pulsoro-$version" --no-same-owner -xf -
else
  tar -C "$src" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$out/source/pulsoro-$version" --no-same-owner -xf -
fi

root=$("$src/tools/debian_root.sh" base "$release")
start=$SECONDS
SHARE=$out "$src/tools/debian_root.sh" enter "$root" \
  env DEBIAN_FRONTEND=noninteractive OUT="$out" VERSION="$version" TWICE="$twice" bash -s <<'EOF' >"$out/build.log" 2>&1 ||
set -eu
apt-get update -qq
apt-get build-dep -y -qq --no-install-recommends "$OUT/source/pulsoro-$VERSION" >/dev/null
# Rules-Requires-Root: no, so a plain user builds it, without fakeroot, in
# a folder of its own that holds the FILES (OUTDIR need not be open to it).
build() {
  local user=$1 dir=$2 files=$3
  shift 3
  useradd --create-home "$user"
  install -d -o "$user" "$dir"
  cp -r $files "$dir/" && chown -R "$user:" "$dir"
  runuser -u "$user" -- env "$@" bash -euc "cd '$dir' && $BUILD"
}
echo "=== build 1: $(date -u +%T)"
BUILD="cd pulsoro-$VERSION && dpkg-buildpackage -us -uc" \
  build builder /home/builder/work "$OUT/source/pulsoro-$VERSION" DEB_BUILD_OPTIONS=parallel=8 TZ=UTC LANG=C.UTF-8
find /home/builder/work -maxdepth 1 -type f -exec cp {} "$OUT/" \;
if [ -n "$TWICE" ]; then
  echo "=== build 2: $(date -u +%T)"
  BUILD="umask 002 && dpkg-source -x pulsoro_$VERSION.dsc pulsoro && cd pulsoro && dpkg-buildpackage -b -us -uc" \
    build second /var/tmp/another/build/folder "$OUT/pulsoro_$VERSION.dsc $OUT/pulsoro_$VERSION.tar.xz" \
    DEB_BUILD_OPTIONS=parallel=6 TZ=NZST-12 LC_ALL=C
  mkdir -p "$OUT/again"
  cp /var/tmp/another/build/folder/*.deb "$OUT/again/"
fi
EOF
  { tail -n 40 "$out/build.log" >&2; echo "build-deb: the package did not build in a clean $release root (log: $out/build.log)" >&2; exit 1; }
echo "built in a clean $release root ($((SECONDS - start)) s):"
(cd "$out" && ls pulsoro_*.dsc pulsoro_*.tar.* ./*.deb | sed 's/^\.\///; s/^/  /')
dpkg-deb --field "$out/pulsoro_${version}_$(dpkg --print-architecture).deb" Depends

if [ -n "$twice" ]; then
  differ=0
  for deb in "$out"/*.deb; do
    again=$out/again/$(basename "$deb")
    if [ ! -f "$again" ]; then
      echo "build-deb: the second build made no $(basename "$deb")" >&2; differ=1
    elif cmp -s "$deb" "$again"; then
      echo "reproducible: $(basename "$deb") is the same byte for byte in both builds ($(sha256sum <"$deb" | cut -c1-16))"
    else
      echo "build-deb: $(basename "$deb") differs between the two builds:" >&2
      if command -v diffoscope >/dev/null; then
        diffoscope "$deb" "$again" >&2 || true
      else
        diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") >&2 || true
        echo "(diffoscope shows where the files differ)" >&2
      fi
      differ=1
    fi
  done
  [ $differ = 0 ] || exit 1
fi

"$src/packaging/lint-deb.sh" "$out"/pulsoro_*.changes
