#!/usr/bin/env bash
# --help (or -h) and --version answer on stdout and end with 0 before the
# program looks for a display; any other argument is refused only once Qt
# has taken its own, so without a display the program says it has none.
# (With a display: tests/hardening/start_refusals_test.sh.)
set -u
PULSORO=${1:?usage: $0 path/to/pulsoro version}
VERSION=${2:?usage: $0 path/to/pulsoro version}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" "$PULSORO" "$@" 2>"$home/err"; }

cases=(
  "--help|Usage: pulsoro [-h | --help | --version]"
  "-h|Usage: pulsoro [-h | --help | --version]"
  "--version|pulsoro $VERSION"
  "-style fusion --version|pulsoro $VERSION"
  "--help --version|Usage: pulsoro"
)
for row in "${cases[@]}"; do
  args=${row%%|*} want=${row#*|}
  # shellcheck disable=SC2086 # the arguments are split on purpose
  out=$(run $args)
  status=$?
  [[ $status == 0 ]] || fail "'$args' ended with $status: $(cat "$home/err")"
  [[ $(head -n1 <<<"$out") == "$want"* ]] || fail "'$args' printed: $out"
  [[ ! -s $home/err ]] || fail "'$args' wrote on stderr: $(cat "$home/err")"
  echo "ok: '$args': $(head -n1 <<<"$out")"
done
[[ $(run --version) == "pulsoro $VERSION" ]] || fail "--version printed more than the version"

for args in "--frobnicate" "help" "-version"; do
  out=$(run "$args")
  status=$?
  [[ $status == 1 && -z $out ]] && grep -q "no display" "$home/err" ||
    fail "'$args' met no display check: status $status, out '$out', err $(cat "$home/err")"
  echo "ok: '$args' without a display: $(head -n1 "$home/err")"
done
