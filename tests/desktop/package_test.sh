#!/bin/bash
# package_test.sh SOURCE_DIR: packaging/build-deb.sh --twice builds the
# Debian source package and its binary packages in a clean root, twice, and
# they come out the same byte for byte; lintian passes them; the package
# holds what an install does, hardened. The same lintian check fails a
# package with a finding, an error or a warning, and names it. Then the
# package goes through an install / remove / purge round in a clean root and
# its autopkgtest passes there (packaging/check-clean-root.sh). Needs root.
set -u
src=${1:?usage: $0 source-dir}
work=$(mktemp -d /tmp/pulsoro-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ]; then
  echo "skip: the package is built and installed in clean roots, which needs root" >&2
  exit 77
fi

bash "$src/packaging/build-deb.sh" --twice "$work/out" >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; fail "build-deb.sh failed"; }
grep -q '^lintian .*: no errors or warnings' "$work/build.log" || { cat "$work/build.log" >&2; fail "build-deb.sh did not report lintian's verdict"; }
deb=$(ls "$work"/out/pulsoro_*_*.deb)
debs=$(ls "$work"/out/*.deb | wc -l)
same=$(grep -c '^reproducible: .* same byte for byte' "$work/build.log")
[ "$same" = "$debs" ] && [ "$debs" -ge 2 ] || { cat "$work/build.log" >&2; fail "$same of $debs packages reported the same in both builds"; }
echo "ok: $(basename "$deb") and its source package built in a clean root; lintian finds no error or warning"
echo "ok: built twice, elsewhere and later, all $debs .deb files the same byte for byte"

# What the package ships: what "cmake --install" puts in place, and no more.
id=example.kelvora.Pulsoro
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected=$(for f in usr/bin/pulsoro usr/lib/$multiarch/pulsoro/libpulsoro-wave.so usr/lib/$multiarch/pulsoro/pulsoro-wave-reader \
    usr/lib/$multiarch/pulsoro/pulsoro-folder-look usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml usr/share/man/man1/pulsoro.1.gz \
    usr/share/doc/pulsoro/copyright usr/share/doc/pulsoro/changelog.gz usr/share/icons/hicolor/scalable/apps/$id.svg \
    usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$id.png; do echo "./$f"; done | LC_ALL=C sort)
shipped=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
[ "$shipped" = "$expected" ] || fail "the package's files differ from the install's (< shipped, > expected): $(diff <(echo "$shipped") <(echo "$expected"))"
echo "ok: $(wc -l <<<"$shipped") files: the program, the wave module and reader, the folder look, desktop entry, metainfo, manual page, icons, copyright, changelog"

# Hardened as dpkg-buildflags' hardening=+all has it: the programs are PIE,
# and all four are read-only after relocation with every symbol bound at
# the start (bindnow, only in +all).
dpkg-deb -x "$deb" "$work/files"
for f in usr/bin/pulsoro usr/lib/$multiarch/pulsoro/pulsoro-wave-reader usr/lib/$multiarch/pulsoro/pulsoro-folder-look \
    usr/lib/$multiarch/pulsoro/libpulsoro-wave.so; do
  elf=$work/files/$f
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$f has no RELRO segment"
  readelf -dW "$elf" | grep -Eq 'BIND_NOW|\(FLAGS_1\).* NOW( |$)' || fail "$f is not linked with -z now"
  case $f in
    *.so) ;;
    *) readelf -hW "$elf" | grep -q 'Type:.*DYN' || fail "$f is not a position-independent executable" ;;
  esac
done
echo "ok: the programs are PIE, all four RELRO with BIND_NOW"

# The long description as Debian's policy has it: each line one blank in,
# " ." between paragraphs; a line two blanks in would show verbatim.
description=$(dpkg-deb --field "$deb" Description)
extended=$(tail -n +2 <<<"$description")
[ -n "$extended" ] || fail "the package has no long description"
bad=$(grep -vxE ' [^ ].*| \.' <<<"$extended")
[ -z "$bad" ] || fail "description lines not one blank in, or empty: $(cat -A <<<"$bad")"
echo "ok: description: $(head -n1 <<<"$description"), $(wc -l <<<"$extended") lines each one blank in"
# Loaded at run time, so dpkg-shlibdeps cannot name them: the font, and
# the Wayland plugin and Qt's translations the advice and the chooser need.
depends=$(dpkg-deb --field "$deb" Depends) recommends=$(dpkg-deb --field "$deb" Recommends)
for want in "Depends|fonts-liberation" "Recommends|qt6-wayland" "Recommends|qt6-translations-l10n"; do
  field=${want%%|*} package=${want##*|}
  [ "$field" = Depends ] && list=$depends || list=$recommends
  grep -Eq "(^|, )$package( |,|\$)" <<<"$list" || fail "$field does not name $package: $list"
done
echo "ok: Recommends: $recommends"

# The package again with one fault each, and the tag lintian must give.
cases=(
  "usr/share/doc/pulsoro/copyright|no-copyright-file"  # an error
  "usr/share/man/man1/pulsoro.1.gz|no-manual-page"    # a warning
)
for row in "${cases[@]}"; do
  removed=${row%%|*} tag=${row##*|}
  rm -rf "$work/tree" && dpkg-deb -R "$deb" "$work/tree" || fail "cannot unpack $deb"
  rm "$work/tree/$removed" || fail "$removed is not in the package"
  # md5sums names each file without its leading slash.
  grep -v "  ${removed}\$" "$work/tree/DEBIAN/md5sums" >"$work/md5sums" && mv "$work/md5sums" "$work/tree/DEBIAN/md5sums"
  faulty=$work/faulty/$(basename "$deb")
  mkdir -p "$(dirname "$faulty")" && rm -f "$faulty"
  dpkg-deb --root-owner-group -Zxz --build "$work/tree" "$faulty" >/dev/null || fail "cannot pack the package without $removed"
  if out=$(bash "$src/packaging/lint-deb.sh" "$faulty" 2>&1); then
    echo "$out" >&2
    fail "the check passed a package without /$removed"
  fi
  grep -Eq "^[EW]: pulsoro: $tag" <<<"$out" || { echo "$out" >&2; fail "lintian did not name $tag"; }
  others=$(grep -E '^[EW]: ' <<<"$out" | grep -v ": $tag")
  [ -z "$others" ] || fail "the package without /$removed has other findings too: $others"
  echo "ok: without /$removed the check fails: $(grep -E "^[EW]: pulsoro: $tag" <<<"$out" | head -n1)"
done

# An install / remove / purge round in a clean root leaves nothing behind,
# and the installed package passes its autopkgtest there.
bash "$src/packaging/check-clean-root.sh" "$deb" >"$work/clean-root.log" 2>&1 || { tail -n 60 "$work/clean-root.log" >&2; fail "the package's clean-root checks failed"; }
grep -q '^remove, purge: the root is as before' "$work/clean-root.log" && grep -q '^autopkgtest: window-and-sound *PASS' "$work/clean-root.log" ||
  { cat "$work/clean-root.log" >&2; fail "check-clean-root.sh did not report the purge round and the autopkgtest"; }
if [ -n "${PULSORO_TEST_ARTIFACTS-}" ]; then
  mkdir -p "$PULSORO_TEST_ARTIFACTS" && cp "$work"/out/clean-root-screenshot*.png "$PULSORO_TEST_ARTIFACTS/" 2>/dev/null
fi
echo "ok: $(grep -E '^installed pulsoro' "$work/clean-root.log") in a clean $(. /etc/os-release && echo "$PRETTY_NAME") root; $(grep -E '^install: ' "$work/clean-root.log" | sed 's/^install: //')"
echo "ok: $(grep -E '^remove, purge: ' "$work/clean-root.log")"
echo "ok: autopkgtest: $(grep -E '^autopkgtest: ' "$work/clean-root.log" | sed 's/^autopkgtest: //' | tr -s ' ' | paste -sd, -)"
