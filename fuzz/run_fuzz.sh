#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS, all at the same time:
#
#   bash fuzz/run_fuzz.sh [SECONDS] [TARGET...]     (default 60; all targets)
#
# Targets: text, names, table, whole_run, keys, screen, command_line.  Each grows its corpus in
# fuzz/corpus-work/TARGET (kept between runs, not in git), starting from the
# seeds in fuzz/corpus/TARGET; its log is fuzz/corpus-work/TARGET.log, and an
# input that fails is saved as fuzz/corpus-work/TARGET-crashes/crash-*.  At
# the end one line per target gives its executions and what it found; the
# script fails when any target found a fault.  Replay a saved input with
#   build-fuzz/fuzz/volra_fuzz_TARGET FILE
# and keep it as a regression in fuzz/regressions/TARGET/.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text names table whole_run keys screen command_line)
build="${VOLRA_FUZZ_BUILD_DIR:-$src/build-fuzz}"

bash "$src/scripts/ensure_packages.sh" cmake make clang >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVOLRA_FUZZ=ON -DVOLRA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/volra_fuzz_}" >/dev/null

work="$src/fuzz/corpus-work"
declare -A maxLen=([text]=40000 [names]=4096 [table]=40000 [whole_run]=40000 [keys]=4096 [screen]=8192 [command_line]=4096)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t" "$work/$t-crashes"
  "$build/fuzz/volra_fuzz_$t" -max_total_time="$seconds" -max_len="${maxLen[$t]:-4096}" -timeout=20 \
    -rss_limit_mb=2048 -dict="$src/fuzz/volra.dict" -print_final_stats=1 \
    -artifact_prefix="$work/$t-crashes/" "$work/$t" "$src/fuzz/corpus/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  wait "${pids[$i]}" || true
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -n 1)"
  corpus="$(find "$work/$t" -type f | wc -l)"
  crashes="$(find "$work/$t-crashes" -type f | wc -l)"
  printf '%-10s %12s executions in %ss, corpus %s inputs, %s failing inputs\n' "$t" "${runs:-?}" "$seconds" \
    "$corpus" "$crashes"
  if [ "$crashes" -gt 0 ] || grep -q -E '^==[0-9]+==ERROR|check failed|runtime error' "$work/$t.log"; then
    status=1
    grep -m 3 -E '^==[0-9]+==ERROR|check failed|runtime error|SUMMARY' "$work/$t.log" | sed 's/^/    /'
  fi
done
exit "$status"
