#!/usr/bin/env bash
# Where the program's tap-to-pixels time beyond the bare Qt widget comes
# from: the bare widget is given the main window's settings one at a time
# (mouse tracking, strong focus, an accessibility interface, a hidden second
# window, the two-picture update, the changing tempo text, then all of them;
# the display repainted with its text unchanged; its rectangle repainted with
# no text) and tapped in turns with a bare widget and the program, as
# bench/run.sh taps its windows.
#
#   bench/tap_tail.sh            250 rounds per group and input
#   TAIL_ROUNDS=N TAIL_GROUPS="tempo text-update;focus" bench/tap_tail.sh
# Each group is tapped with its own bare widget and a Pulsoro.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${TAIL_ROUNDS:-250}
long_seconds=0
# shellcheck source=bench/session.sh
source bench/session.sh
say "results in $out"

# Five windows a group, in a row; the program in the middle of the screen.
IFS=";" read -r -a groups <<<"${TAIL_GROUPS:-tracking focus accessible;second-window two-pictures tempo all;region-update text-update}"
for g in "${!groups[@]}"; do
  x=20
  names=()
  "${qt_cmd[@]}" --title "bare-$g" "$x" 20 >/dev/null 2>&1 & pids+=($!)
  names+=("bare-$g")
  for v in ${groups[$g]}; do
    x=$((x + 250))
    if [[ $v == all ]]; then
      flags=(--tracking --focus --accessible --second-window --two-pictures --tempo)
    else
      flags=("--$v")
    fi
    "${qt_cmd[@]}" "${flags[@]}" --title "$v" "$x" 20 >/dev/null 2>&1 & pids+=($!)
    names+=("$v")
  done
  start_pulsoro "$out/tail-pulsoro-$g.err"
  targets=()
  for n in "${names[@]}"; do targets+=("$(target "$n")"); done
  targets+=("$(target "$win")")
  names+=(pulsoro)
  for input in mouse space; do
    "${rt[@]}" "$xp" tappixels "$input" "$rounds" $((17 + g)) 15 "${targets[@]}" >"$out/tail-$g-$input.txt"
  done
  echo "${names[*]}" >"$out/tail-$g.names"
  stop_all
  say "group $g done"
done

python3 - "$out" "${#groups[@]}" <<'PY'
import os, sys
out = sys.argv[1]
def q(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))] if v else float('nan')
print(f'{"window":14} {"input":6} {"n":>4} {"lost":>4} {"median":>7} {"p90":>7} {"p99":>7} {"max":>7}  press ms; ratio to bare')
for g in range(int(sys.argv[2])):
    names = open(os.path.join(out, f'tail-{g}.names')).read().split()
    for inp in ('mouse', 'space'):
        rows = [l.split() for l in open(os.path.join(out, f'tail-{g}-{inp}.txt')) if l.strip()]
        by = {i: [int(r[3]) / 1000 for r in rows if int(r[0]) == i and int(r[3]) >= 0] for i in range(len(names))}
        lost = {i: sum(1 for r in rows if int(r[0]) == i and int(r[3]) < 0) for i in range(len(names))}
        bm, b99 = q(by[0], 0.5), q(by[0], 0.99)
        for i, n in enumerate(names):
            v = by[i]
            print(f'{n:14} {inp:6} {len(v):4} {lost[i]:4} {q(v, .5):7.3f} {q(v, .9):7.3f} {q(v, .99):7.3f} '
                  f'{max(v, default=float("nan")):7.3f}  {q(v, .5) / bm:.2f}x {q(v, .99) / b99:.2f}x')
        print()
PY
