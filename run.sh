#!/usr/bin/env bash
# Builds volra if needed and runs it in the current directory with the
# arguments given: bash /path/to/volra/run.sh [-N|R|M|H] [table-file]
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$src/build"
bash "$src/scripts/ensure_packages.sh" --for "the build" cmake g++ make >&2
log="$(mktemp "${TMPDIR:-/tmp}/volra-build-XXXXXX")"
if ! { [ -f "$build/CMakeCache.txt" ] ||
       cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLRA_BUILD_TESTS=OFF; } >"$log" 2>&1 ||
   ! cmake --build "$build" -j"$(nproc)" --target volra >>"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "volra: the build failed" >&2
  exit 1
fi
rm -f "$log"
exec "$build/volra" "$@"
