#!/usr/bin/env bash
# Counts the host file calls volra.exe makes per record under wine, against a
# bare loop of renames, and prints the figures:
#
#   bash bench/windows_calls.sh VOLRA.EXE CROSS_BUILD_DIR [RECORDS [OPTION...]]
#
# bench_dir.py makes a scratch directory of twice RECORDS files (default
# 5,000 records, 10,000 files) with the table BENCH.LOG and the plan of the
# renames; the OPTIONs go to it too (--same-name: one name for all).  On one fresh copy `volra.exe -N -M BENCH.LOG` runs with keys from
# `yes ''`, on another the bare loop (volra_bench_move_loop.exe of the cross
# build: one MoveFileExW a planned pair, nothing else), each under wine's
# relay restricted to calls from the program itself (RelayFromInclude), and
# relay_calls.py counts the calls that touch the file system by name, and the
# console's calls apart.  Both copies must end as the plan says (volra's
# compared with the loop's by bench_dir.py compare), or the script fails.
# Each program then runs once more on a fresh copy without the relay, for its
# wall time under wine, which is printed only: wine's time says little of
# Windows'.
#
# The wine prefix is the script's own, calls-wineprefix in the cross build
# (made at the first run, as cmake/wine_run.sh makes one), since the relay
# settings go into its registry.  Without wine, python3 or the cross build it
# says why and exits 0: it is a benchmark, not a test.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: bash bench/windows_calls.sh VOLRA.EXE CROSS_BUILD_DIR [RECORDS [OPTION...]]" >&2
  exit 2
fi
volra_exe="$1" build="$2" records="${3:-5000}"
shift $(($# < 3 ? $# : 3))
files=$((2 * records))

skip() {
  echo "windows_calls.sh: $*; nothing counted" >&2
  exit 0
}
command -v wine >/dev/null || skip "wine is not installed"
command -v wineserver >/dev/null || skip "wineserver is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"
[ -f "$volra_exe" ] || skip "$volra_exe is missing"
loop_exe="$build/volra_bench_move_loop.exe"
[ -f "$loop_exe" ] || skip "$loop_exe is missing: no cross build in $build"

export WINEPREFIX="$(cd "$build" && pwd)/calls-wineprefix"
export WINEDEBUG=-all
bash "$src/cmake/wine_run.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/volra-wincalls-XXXXXX")"
# The wine server of this prefix stays up between the runs, and goes with
# the script.
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# Under names of their own, which the relay settings name.
cp "$volra_exe" "$work/volra.exe"
cp "$loop_exe" "$work/move_loop.exe"
# Wine's default RelayFromExclude would make it ignore RelayFromInclude.
cat >"$work/relay.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Debug]
"RelayFromInclude"="volra.exe;move_loop.exe"
"RelayFromExclude"=-
EOF
wine reg import "$(winepath -w "$work/relay.reg")" >/dev/null 2>&1

python3 "$src/bench/bench_dir.py" make "$work/case.dir" "$work/case.plan" --records "$records" --files "$files" "$@" \
  >"$work/case.made"
planned="$(wc -l <"$work/case.plan")"

fresh() {
  rm -rf "$work/$1"
  cp -a "$work/case.dir" "$work/$1"
}

# run_in NAME DEBUG PROGRAM ARGUMENT...: runs the program under wine in a
# fresh copy named NAME, with keys that never end, standard output to
# NAME.out and standard error to NAME.err; fails unless it exits 0.
run_in() {
  local name="$1" debug="$2"
  shift 2
  fresh "$name"
  local status=0
  (cd "$work/$name" && { yes '' || true; } | WINEDEBUG="$debug" wine "$@" >"$work/$name.out" 2>"$work/$name.err") ||
    status=$?
  if [ "$status" -ne 0 ]; then
    echo "windows_calls.sh: $* exited $status in $name" >&2
    grep -v ':Call \|:Ret  \|:trace:' "$work/$name.err" | tail -n 5 >&2 || true
    exit 1
  fi
}

# counted NAME PROGRAM ARGUMENT...: the calls of one relayed run, into
# NAME.calls.
counted() {
  local name="$1" program="$2"
  shift 2
  run_in "$name" +pid,+relay,+loaddll "$work/$program" "$@"
  python3 "$src/bench/relay_calls.py" "$work/$program" "$records" <"$work/$name.err" >"$work/$name.calls"
  rm -f "$work/$name.err"
}

# timed NAME PROGRAM ARGUMENT...: the wall seconds of one run without the
# relay, into NAME.wall.
timed() {
  local name="$1" program="$2" start end
  shift 2
  start="$(date +%s.%N)"
  run_in "$name" -all "$work/$program" "$@"
  end="$(date +%s.%N)"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f\n", e - s }' >"$work/$name.wall"
}

plan_w="$(winepath -w "$work/case.plan")"
counted volra volra.exe -N -M BENCH.LOG
counted loop move_loop.exe . "$plan_w"
python3 "$src/bench/bench_dir.py" compare "$work/volra" "$work/loop"
timed volra-timed volra.exe -N -M BENCH.LOG
timed loop-timed move_loop.exe . "$plan_w"
python3 "$src/bench/bench_dir.py" compare "$work/volra-timed" "$work/loop-timed"

total() { awk -v g="$2" '$1 == g && $2 == "(total)" { print $3 }' "$work/$1.calls"; }
calls_of() { awk -v f="$2" '$1 == "file" && $2 == f { n = $3 } END { print n + 0 }' "$work/$1.calls"; }

echo "volra.exe under wine ($(wine --version)): $(cat "$work/case.made")"
printf '%-10s %11s %10s %13s %10s %9s\n' program "file calls" "per rec" "console calls" "per rec" "wall s"
for who in volra loop; do
  awk -v w="$who" -v f="$(total "$who" file)" -v c="$(total "$who" console)" -v r="$records" \
    -v t="$(cat "$work/$who-timed.wall")" \
    'BEGIN { printf "%-10s %11d %10.3f %13d %10.3f %9.2f\n", w, f, f / r, c, c / r, t }'
done
for who in volra loop; do
  echo "$who, by name (calls, per record):"
  awk '$2 != "(total)" { printf "  %-8s %-32s %8d %8.3f\n", $1, $2, $3, $4 }' "$work/$who.calls"
done
# The relay misses no rename: each program made one MoveFileExW a planned
# pair, and the run left the directory as the plan says.
for who in volra loop; do
  moves="$(calls_of "$who" MoveFileExW)"
  if [ "$moves" -ne "$planned" ]; then
    echo "windows_calls.sh: the relay saw $moves MoveFileExW calls of $who for $planned planned renames" >&2
  fi
done
