#!/usr/bin/env bash
# Measures volra against a baseline of bare renames and prints the figures:
#
#   bash bench/run_bench.sh [REPEAT]
#
# For each case a scratch directory of M files and a table of N records (LOG
# layout) is made by bench_dir.py: plain names (n20k, n40k), one name for
# all (clash2k), twenty names of 32,700 bytes without a "." (long20), and
# Japanese names in a table saved as UTF-8 (utf8-20k).  Then, REPEAT times
# (default 5) and each on a fresh copy of it, `volra -N -M BENCH.LOG` runs
# there with keys from `yes ''`, and volra_bench_baseline makes the same
# renames with nothing but one directory read and renameat2.  Shown are the
# medians of the wall times and the largest peak resident set, and the ratios
# the targets are about.
# Every volra run must leave the directory exactly as the baseline does, or
# the script fails; the figures themselves never make it fail.
#
# The build is Release, in build-bench next to this folder (made when
# missing), or in VOLRA_BUILD_DIR when that is set.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${1:-5}"
build="${VOLRA_BUILD_DIR:-$src/build-bench}"

bash "$src/scripts/ensure_packages.sh" cmake g++ make >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLRA_BUILD_TESTS=OFF >/dev/null
fi
type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ "$type" = Release ] || echo "warning: $build is a $type build; the figures are meant for Release" >&2
cmake --build "$build" -j"$(nproc)" --target volra volra_bench_baseline volra_bench_measure >/dev/null
volra="$build/volra"
baseline="$build/bench/volra_bench_baseline"
measure="$build/bench/volra_bench_measure"

work="$(mktemp -d "${TMPDIR:-/tmp}/volra-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# measure_into VAR DIR COMMAND...: runs COMMAND in DIR with keys that never
# end, and sets VAR to "wall_s maxrss_kib" (fails unless it exits 0).
measure_into() {
  local var="$1" dir="$2"
  shift 2
  (cd "$dir" && { yes '' || true; } | "$measure" "$work/out" "$@") 2>"$work/figures"
  local line
  line="$(tail -n 1 "$work/figures")"
  case "$line" in
    *" exit=0") ;;
    *) echo "run failed in $dir: $line" >&2; tail -n 5 "$work/out" >&2; exit 1 ;;
  esac
  line="${line#wall_s=}"
  printf -v "$var" '%s %s' "${line%% *}" "$(sed 's/.*maxrss_kib=\([0-9]*\).*/\1/' <<<"$line")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -n 1; }

# run_case NAME RECORDS FILES [--same-name]: prints one row of figures and
# keeps "volra_s baseline_s volra_kib baseline_kib" in $work/NAME.result.
run_case() {
  local name="$1" records="$2" files="$3"
  shift 3
  python3 "$src/bench/bench_dir.py" make "$work/$name.dir" "$work/$name.plan" \
    --records "$records" --files "$files" "$@" >"$work/$name.made"
  local vt=() bt=() vm=() bm=() figures i
  for ((i = 1; i <= repeat; i++)); do
    rm -rf "$work/volra" "$work/base"
    cp -a "$work/$name.dir" "$work/base"
    sync -f "$work"  # the copy's writeback is not the measured run's
    measure_into figures "$work/base" "$baseline" "$work/base" "$work/$name.plan"
    bt+=("${figures% *}") bm+=("${figures#* }")
    cp -a "$work/$name.dir" "$work/volra"
    sync -f "$work"
    measure_into figures "$work/volra" "$volra" -N -M BENCH.LOG
    vt+=("${figures% *}") vm+=("${figures#* }")
    python3 "$src/bench/bench_dir.py" compare "$work/volra" "$work/base"
  done
  local v b vk bk
  v="$(printf '%s\n' "${vt[@]}" | median)"
  b="$(printf '%s\n' "${bt[@]}" | median)"
  vk="$(printf '%s\n' "${vm[@]}" | largest)"
  bk="$(printf '%s\n' "${bm[@]}" | largest)"
  echo "$v $b $vk $bk" >"$work/$name.result"
  awk -v n="$name" -v r="$records" -v f="$files" -v v="$v" -v b="$b" -v vk="$vk" -v bk="$bk" \
      -v renames="$(wc -l <"$work/$name.plan")" 'BEGIN {
    printf "%-12s %8d %8d %8d %10.3f %10.3f %7.2f %10.1f %10.1f\n", n, r, f, renames, v, b, v / b, vk / 1024, bk / 1024 }'
}

echo "volra $(git -C "$src" describe --always --dirty 2>/dev/null || echo '?'), $type build, $(nproc) cores," \
  "median of $repeat runs, peak = largest"
printf '%-12s %8s %8s %8s %10s %10s %7s %10s %10s\n' case records files renames "volra s" "base s" ratio \
  "volra MiB" "base MiB"
run_case n20k 20000 40000
run_case n40k 40000 80000
run_case clash2k 2000 4000 --same-name
run_case long20 20 20 --long-names
run_case utf8-20k 20000 40000 --utf8

read -r v20 b20 k20 _ <"$work/n20k.result"
read -r v40 b40 k40 _ <"$work/n40k.result"
read -r _ _ kc _ <"$work/clash2k.result"
read -r vl _ kl _ <"$work/long20.result"
read -r vu bu ku _ <"$work/utf8-20k.result"
awk -v v20="$v20" -v b20="$b20" -v v40="$v40" -v b40="$b40" -v vl="$vl" -v vu="$vu" -v bu="$bu" \
    -v k="$(printf '%s\n' "$k20" "$k40" "$kc" "$kl" "$ku" | largest)" 'BEGIN {
  printf "time against baseline at 20000/40000: %.2f (target at most 1.5) %s\n", v20 / b20, (v20 / b20 <= 1.5 ? "met" : "MISSED")
  printf "growth from 20000/40000 to 40000/80000: %.2f (target at most 2.3) %s; the baseline grew %.2f\n", v40 / v20,
    (v40 / v20 <= 2.3 ? "met" : "MISSED"), b40 / b20
  printf "twenty lines with 32,700-byte names without a dot: %.1f ms (target under 50) %s\n", vl * 1000,
    (vl < 0.05 ? "met" : "MISSED")
  printf "UTF-8 table of 20000 Japanese names: %.2f times the baseline, %.2f times n20k\n", vu / bu, vu / v20
  printf "largest volra peak memory: %.1f MiB (target under 32) %s\n", k / 1024, (k / 1024 < 32 ? "met" : "MISSED")
}'
