#!/bin/bash
# install_after_run_test.sh SOURCE_DIR: on a fresh copy of the sources, the
# README's run command (tools/run.sh) and then its install command
# (cmake --install build) work, with nothing built in between. Run without a
# display, the program says so and ends, and the run command with it.
set -u
src=${1:?usage: $0 source-dir}
work=$(mktemp -d /tmp/pulsoro-fresh.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files of a clone: those git knows, and new ones it does not ignore.
mkdir "$work/src"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf -) | tar -xf - -C "$work/src" || fail "cannot copy the sources"
[ ! -e "$work/src/build" ] || fail "the copy has a build folder"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$work/src/tools/run.sh" >"$work/run.log" 2>&1
status=$?
grep -q '^pulsoro: no display' "$work/run.log" || { tail -n 30 "$work/run.log" >&2; fail "tools/run.sh did not start the program (status $status)"; }
echo "ok: tools/run.sh built the program and started it"

root=$work/root
(cd "$work/src" && DESTDIR=$root cmake --install build --prefix /usr/local) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install build --prefix /usr/local failed right after tools/run.sh"; }
for f in bin/pulsoro share/man/man1/pulsoro.1.gz share/doc/pulsoro/changelog.gz \
         share/applications/example.kelvora.Pulsoro.desktop; do
  [ -f "$root/usr/local/$f" ] || fail "not installed: /usr/local/$f"
done
echo "ok: cmake --install build --prefix /usr/local right after it installs $(find "$root" -type f | wc -l) files"
