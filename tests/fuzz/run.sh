#!/bin/bash
# Builds the fuzzers with clang and runs them.
#
#   tests/fuzz/run.sh          every fuzzer to 10 million executions (or $FUZZ_RUNS);
#                              the real player, slow, to 200 000 ($FUZZ_PLAYER_RUNS)
#   tests/fuzz/run.sh quick    a few seconds each, on the stored corpora
#   tests/fuzz/run.sh full fuzz_player    one fuzzer only
#
# Full runs add what they find to tests/fuzz/corpus/<name>/ (minimised at the
# end); quick runs leave the corpora alone. The build goes to build-fuzz/
# ($PULSORO_FUZZ_BUILD to change it). Ends non-zero on any finding.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=${1:-full}
shift || true
fuzzers=("$@")
((${#fuzzers[@]})) || fuzzers=(fuzz_file_exists fuzz_player fuzz_ini_text)
build=${PULSORO_FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-6}
runs=${FUZZ_RUNS:-10000000}

command -v clang++ >/dev/null || { echo "clang++ is not installed (Debian: clang libclang-rt-dev)" >&2; exit 1; }

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPULSORO_TESTS=OFF -DPULSORO_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" --target "${fuzzers[@]}" >"$build.build.log" 2>&1 || { cat "$build.build.log" >&2; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for name in "${fuzzers[@]}"; do
  bin=$build/fuzz/$name
  corpus=$here/corpus/$name
  mkdir -p "$corpus"
  logs=$build/logs/$name
  rm -rf "$logs" && mkdir -p "$logs" "$build/artifacts"
  rm -f "$build/artifacts/$name-"*
  # The fuzzers make their sandbox folders under TMPDIR.
  sandbox=$build/sandbox/$name
  rm -rf "$sandbox" && mkdir -p "$sandbox"
  export TMPDIR=$sandbox
  if [[ $mode == quick ]]; then
    # New units go to a scratch folder, so the stored corpus stays as it is.
    scratch=$(mktemp -d "$build/scratch.XXXXXX")
    if "$bin" -max_total_time="${FUZZ_SECONDS:-3}" -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$scratch" "$corpus" >"$logs/quick.log" 2>&1; then :; else status=1; fi
    rm -rf "$scratch"
  else
    # jobs processes share the corpus folder; each runs its share.
    total=$runs
    [[ $name == fuzz_player ]] && total=${FUZZ_PLAYER_RUNS:-200000}
    (cd "$logs" && "$bin" -jobs="$jobs" -workers="$jobs" -runs=$(((total + jobs - 1) / jobs)) -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$logs/main.log" 2>&1) || status=1
    # Keep the corpus small: only the units that add coverage.
    merged=$(mktemp -d "$build/merged.XXXXXX")
    if "$bin" -merge=1 "$merged" "$corpus" >"$logs/merge.log" 2>&1; then
      rm -rf "$corpus" && mv "$merged" "$corpus" && chmod 755 "$corpus"
    else
      rm -rf "$merged"
    fi
  fi
  # Each job writes fuzz-<n>.log; main.log repeats them.
  if [[ $mode == quick ]]; then stats=("$logs/quick.log"); else stats=("$logs"/fuzz-*.log); fi
  execs=$(cat "${stats[@]}" | awk '/^stat::number_of_executed_units:/ {n += $2} END {print n + 0}')
  rm -rf "$sandbox"
  found=$(find "$build/artifacts" -name "$name-*" | wc -l)
  grep -q -E '^==[0-9]+==ERROR|deadly signal|^SUMMARY' "$logs"/*.log && found=$((found > 0 ? found : 1))
  echo "$name: ${execs:-0} executions, $found findings, corpus $(ls "$corpus" | wc -l) units"
  ((found == 0)) || { status=1; grep -h -B2 -A25 -E '==ERROR|deadly signal|fuzz_[a-z_]*: ' "$logs"/*.log | awk 'NR <= 60' >&2; }
done
exit $status
