#!/usr/bin/env bash
# The race table: another program changes the directory while `volra -N`
# runs, with real timing, and the trials that end wrong are counted:
#
#   bash bench/race_trials.sh [TRIALS [FILE_SYSTEM...]]
#
# On scratch volumes of ext4, tmpfs, bindfs (FUSE over a tmpfs) and exFAT
# (exfat-fuse), or those named (ext4 tmpfs bindfs exfat), each made and
# mounted for the run and gone after it.  For each row (the other program's
# change) and each delay (50-200 µs, and 1 ms, after volra's first rename of
# a run with 2,000 records to go) TRIALS trials (default 200) run; printed
# per file system and row: how many ended wrong, how many came late (volra
# had touched the record first), the median of the records the change was aimed at (k),
# what the wrong ones held, and a summary.  bench/race_trials.cpp says how a
# trial goes and what counts as wrong.
#
# Making and mounting file systems needs root: without it the script says so
# and exits 0, and so does a file system this machine cannot make (a tool or
# FUSE missing).  The figures never make it fail.
#
# The build is Release, in build-bench next to this folder (made when
# missing), or in VOLRA_BUILD_DIR when that is set.  VOLRA_PROGRAM names
# another volra to try instead of the one built.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "race_trials.sh: not run: the trials make and mount scratch file systems, which needs root"
  exit 0
fi
trials="${1:-200}"
shift $(($# > 0 ? 1 : 0))
build="${VOLRA_BUILD_DIR:-$src/build-bench}"

bash "$src/scripts/ensure_packages.sh" --for "the race trials" cmake g++ make >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLRA_BUILD_TESTS=OFF >/dev/null
fi
type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ "$type" = Release ] || echo "warning: $build is a $type build; the timing is meant for Release" >&2
cmake --build "$build" -j"$(nproc)" --target volra volra_bench_race_trials >/dev/null
volra="${VOLRA_PROGRAM:-$build/volra}"

echo "volra: $volra"
echo "machine: $(nproc) cores, $(uname -sr)"
echo
"$build/bench/volra_bench_race_trials" "$volra" "$trials" "$@"
