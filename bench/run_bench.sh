#!/usr/bin/env bash
# Measures volra against the floor and against the script a user would write
# instead, and prints the figures:
#
#   bash bench/run_bench.sh [ROUNDS]
#
# For each case a scratch directory of M files and a table of N records (LOG
# layout) is made by bench_dir.py: plain names (n20k, n40k), one name for
# all (clash2k), 200,000 files and a table of ten records (dir200k), twenty
# names of 32,700 bytes without a "." (long20), and Japanese names in a table
# saved as UTF-8 (utf8-20k).  Then, ROUNDS times (default 5), in alternating
# order and each on a fresh copy synced to disk first, three programs run
# there: the floor, `volra -N -M BENCH.LOG` with keys from `yes ''`, and
# naive_rename.py (one listing into a dict keyed by upper-case name, then
# os.rename per planned pair).  The floor is volra_bench_baseline (one
# directory read and renameat2 per pair), and for dir200k volra_bench_readdir
# (the directory read with readdir, nothing else).
# Shown per case: the rounds, the medians of the wall times and their ratios,
# volra's median user CPU time per record, its system calls per record
# besides the renames (strace -c -f, in one more run that is not timed), and
# its largest peak resident set.
# Every volra run must leave the directory exactly as the baseline does, or
# the script fails; the figures themselves never make it fail.
#
# Then the cases on FUSE media, exfat, fat and ntfs (bench/media.sh, which
# says how they run): 3,000 records and 6,000 files on a volume that each
# makes on a loop image and mounts itself, as root, VOLRA_BENCH_MEDIA_ROUNDS
# rounds (default 3), against a C loop that makes the calls of the medium's
# safe rename (volra_bench_safe_loop) and lstat_rename.py; each prints its row
# and its targets, or one line saying why it is skipped or why it stopped (a
# program failed, or volra left the directory otherwise than the C loop),
# which makes the script fail once the other cases have run.
#
# VOLRA_BENCH_CASES names the cases to run (all nine by default, in the order
# above); the summary of the first six cases' targets is printed only when
# all six ran.
#
# The build is Release, in build-bench next to this folder (made when
# missing), or in VOLRA_BUILD_DIR when that is set.  VOLRA_PROGRAM names
# another volra to measure instead of the one built (an earlier version, for
# figures before and after a change).
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-5}"
build="${VOLRA_BUILD_DIR:-$src/build-bench}"

bash "$src/scripts/ensure_packages.sh" cmake g++ make >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLRA_BUILD_TESTS=OFF >/dev/null
fi
type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ "$type" = Release ] || echo "warning: $build is a $type build; the figures are meant for Release" >&2
cmake --build "$build" -j"$(nproc)" --target volra volra_bench_baseline volra_bench_measure volra_bench_readdir \
  volra_bench_safe_loop >/dev/null
volra="${VOLRA_PROGRAM:-$build/volra}"
baseline="$build/bench/volra_bench_baseline"
measure="$build/bench/volra_bench_measure"
readdir_loop="$build/bench/volra_bench_readdir"
safe_loop="$build/bench/volra_bench_safe_loop"
naive="$src/bench/naive_rename.py"
have_strace=yes
command -v strace >/dev/null || { have_strace=no; echo "strace missing: no system call counts" >&2; }

work="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/volra-bench-XXXXXX")" && pwd -P)"
# shellcheck source=bench/media.sh
. "$src/bench/media.sh"
# What the media cases mounted and attached goes before the scratch files.
trap 'media_cleanup; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# measure_into VAR DIR COMMAND...: runs COMMAND in DIR with keys that never
# end, and sets VAR to "wall_s user_s maxrss_kib" (fails unless it exits 0).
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
  [[ $line =~ wall_s=([0-9.]*)\ user_s=([0-9.]*)\ maxrss_kib=([0-9]*) ]]
  printf -v "$var" '%s %s %s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -n 1; }

# fresh COPY NAME: a new copy of the case's directory, its writeback done.
fresh() {
  rm -rf "${work:?}/$1"
  cp -a "$work/$2.dir" "$work/$1"
  sync -f "$work"
}

# syscalls_per_record NAME RECORDS: volra's system calls besides the renames,
# per record, in a run under strace on a fresh copy.
syscalls_per_record() {
  [ "$have_strace" = yes ] || { echo "-"; return; }
  fresh volra "$1"
  (cd "$work/volra" && { yes '' || true; } | strace -c -f -o "$work/strace" "$volra" -N -M BENCH.LOG >/dev/null)
  awk -v r="$2" '$NF ~ /^(renameat2|renameat|rename|linkat|unlinkat)$/ { renames += $4 }
    $NF == "total" { total = $4 } END { printf "%.2f", (total - renames) / r }' "$work/strace"
}

# run_case NAME RECORDS FILES [bench_dir.py options]: prints one row of
# figures (after the table's head, for the first) and keeps
# "volra_s floor_s script_s volra_kib user_s calls" in $work/NAME.result.
header_done=no
run_case() {
  local name="$1" records="$2" files="$3"
  shift 3
  if [ "$header_done" = no ]; then
    printf '%-9s %7s %7s %6s %9s %9s %9s %7s %7s %8s %8s %7s\n' case records files rounds "volra s" "floor s" \
      "script s" "v/floor" "v/scr" "user us" "sys/rec" "peak MiB"
    header_done=yes
  fi
  python3 "$src/bench/bench_dir.py" make "$work/$name.dir" "$work/$name.plan" \
    --records "$records" --files "$files" "$@" >"$work/$name.made"
  local vt=() vu=() vm=() ft=() st=() figures i
  for ((i = 1; i <= rounds; i++)); do
    # Alternating order: the floor, volra and the script take turns at going first.
    local order
    case $((i % 3)) in
      1) order="floor volra script" ;;
      2) order="volra script floor" ;;
      0) order="script floor volra" ;;
    esac
    local who
    for who in $order; do
      case "$who" in
        floor)
          if [ "$name" = dir200k ]; then
            measure_into figures "$work/$name.dir" "$readdir_loop" "$work/$name.dir"
          else
            fresh base "$name"
            measure_into figures "$work/base" "$baseline" "$work/base" "$work/$name.plan"
          fi
          ft+=("${figures%% *}") ;;
        volra)
          fresh volra "$name"
          measure_into figures "$work/volra" "$volra" -N -M BENCH.LOG
          read -r t u m <<<"$figures"
          vt+=("$t") vu+=("$u") vm+=("$m") ;;
        script)
          fresh script "$name"
          measure_into figures "$work/script" python3 "$naive" "$work/script" "$work/$name.plan"
          st+=("${figures%% *}") ;;
      esac
    done
    if [ "$name" = dir200k ]; then fresh base "$name"; "$baseline" "$work/base" "$work/$name.plan" >/dev/null; fi
    python3 "$src/bench/bench_dir.py" compare "$work/volra" "$work/base"
  done
  local v f sc u vk calls
  v="$(printf '%s\n' "${vt[@]}" | median)"
  f="$(printf '%s\n' "${ft[@]}" | median)"
  sc="$(printf '%s\n' "${st[@]}" | median)"
  u="$(printf '%s\n' "${vu[@]}" | median)"
  vk="$(printf '%s\n' "${vm[@]}" | largest)"
  calls="$(syscalls_per_record "$name" "$records")"
  rm -rf "$work/volra" "$work/base" "$work/script"
  echo "$v $f $sc $vk $u $calls" >"$work/$name.result"
  awk -v n="$name" -v r="$records" -v f="$files" -v k="$rounds" -v v="$v" -v b="$f" -v s="$sc" -v vk="$vk" -v u="$u" \
      -v c="$calls" 'BEGIN {
    printf "%-9s %7d %7d %6d %9.3f %9.3f %9.3f %7.2f %7.2f %8.2f %8s %7.1f\n", n, r, f, k, v, b, s, v / b, v / s,
      u * 1e6 / r, c, vk / 1024 }'
}

# six_summary: the targets of the first six cases, from their results.
six_summary() {
  awk -v work="$work" 'BEGIN {
    split("n20k n40k clash2k dir200k long20 utf8-20k", cases, " ")
    for (i = 1; i <= 6; i++) {
      getline line < (work "/" cases[i] ".result")
      split(line, f, " ")
      v[cases[i]] = f[1]; b[cases[i]] = f[2]; s[cases[i]] = f[3]; k[cases[i]] = f[4]; c[cases[i]] = f[6]
      u[cases[i]] = f[5]
      if (f[4] > peak) peak = f[4]
      if (!(f[1] < f[3])) slower = slower " " cases[i]
    }
    say("at most 1.2 times the floor at n20k", v["n20k"] / b["n20k"], 1.2)
    say("at most 1.2 times the floor at n40k", v["n40k"] / b["n40k"], 1.2)
    say("user us per record at n20k, at most 3", u["n20k"] * 1e6 / 20000, 3)
    say("user us per record at n40k, at most 3", u["n40k"] * 1e6 / 40000, 3)
    if (c["n20k"] != "-") say("system calls per record besides the renames at n20k, at most 1", c["n20k"], 1)
    if (c["n40k"] != "-") say("system calls per record besides the renames at n40k, at most 1", c["n40k"], 1)
    printf "%-62s %8.1f ms  %s\n", "clash2k under 30 ms", v["clash2k"] * 1000, (v["clash2k"] < 0.03 ? "met" : "MISSED")
    say("dir200k at most 1.5 times the readdir loop", v["dir200k"] / b["dir200k"], 1.5)
    printf "%-62s %8.1f MiB %s\n", "largest volra peak memory, under 32 MiB", peak / 1024, (peak / 1024 < 32 ? "met" : "MISSED")
    printf "%-62s %11s %s\n", "volra faster than the script in every case", (slower == "" ? "all" : "not:" slower), (slower == "" ? "met" : "MISSED")
  }
  function say(what, value, most) { printf "%-62s %8.2f    %s\n", what, value, (value <= most ? "met" : "MISSED") }'
}

echo "volra $(git -C "$src" describe --always --dirty 2>/dev/null || echo '?'), $type build, $(nproc) cores," \
  "medians of $rounds rounds ($media_rounds on the media) in alternating order, peak = largest"
six_cases="n20k n40k clash2k dir200k long20 utf8-20k"
all_cases="$six_cases exfat fat ntfs"
cases="${VOLRA_BENCH_CASES:-$all_cases}"
for name in $cases; do
  case " $all_cases " in
    *" $name "*) ;;
    *) echo "unknown case: $name (the cases: $all_cases)" >&2; exit 2 ;;
  esac
done
summed=no
for name in $cases; do
  case "$name" in
    n20k) run_case n20k 20000 40000 ;;
    n40k) run_case n40k 40000 80000 ;;
    clash2k) run_case clash2k 2000 4000 --same-name ;;
    dir200k) run_case dir200k 10 200000 ;;
    long20) run_case long20 20 20 --long-names ;;
    utf8-20k) run_case utf8-20k 20000 40000 --utf8 ;;
    exfat | fat | ntfs) media_case "$name" ;;
  esac
  # The first six cases' targets, as soon as all six have run.
  ran_all=yes
  for six in $six_cases; do [ -f "$work/$six.result" ] || ran_all=no; done
  if [ "$ran_all" = yes ] && [ "$summed" = no ]; then
    six_summary
    summed=yes
  fi
done
# A media case that went wrong said so in its line.
[ "$media_failed" = no ] || exit 1
