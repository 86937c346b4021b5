#!/usr/bin/env bash
# Builds volra if needed and runs it in the current directory with the
# arguments given: bash /path/to/volra/run.sh [-N|R|M|H] [table-file]
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build"
bash "$src/scripts/ensure_packages.sh" cmake g++ make >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLRA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target volra >/dev/null
exec "$build/volra" "$@"
