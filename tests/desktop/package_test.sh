#!/bin/bash
# package_test.sh SOURCE_DIR: packaging/build-deb.sh builds the Debian
# package and lintian passes it; the same check fails a package with a
# finding of lintian, an error or a warning, and names the finding. Then the
# package installs into a clean root of this release and shows its window.
set -u
src=${1:?usage: $0 source-dir}
work=$(mktemp -d /tmp/pulsoro-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$src/packaging/build-deb.sh" "$work/out" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; fail "build-deb.sh failed"; }
grep -q '^lintian: no errors or warnings' "$work/build.log" || { cat "$work/build.log" >&2; fail "build-deb.sh did not report lintian's verdict"; }
deb=$(ls "$work"/out/pulsoro_*.deb)
echo "ok: $(basename "$deb") built, lintian finds no error or warning"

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
  faulty=$work/faulty/pulsoro_1.0.0_amd64.deb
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

# The package installs into a clean root of this release and its window
# shows there (packaging/check-clean-root.sh; needs root and the Debian
# archive of this machine's apt sources).
if [ "$(id -u)" != 0 ]; then
  echo "skip: installing into a clean root needs root" >&2
  exit 77
fi
bash "$src/packaging/check-clean-root.sh" "$deb" >"$work/clean-root.log" 2>&1 || { tail -n 40 "$work/clean-root.log" >&2; fail "the package does not install or start in a clean root"; }
if [ -n "${PULSORO_TEST_ARTIFACTS-}" ]; then
  mkdir -p "$PULSORO_TEST_ARTIFACTS" && cp "$work"/out/clean-root-screenshot*.png "$PULSORO_TEST_ARTIFACTS/"
fi
echo "ok: $(grep -E '^installed pulsoro' "$work/clean-root.log"), in a clean $(. /etc/os-release && echo "$PRETTY_NAME") root; $(grep -c '^scale .*: window' "$work/clean-root.log") windows shown (scale 1 and 2)"
