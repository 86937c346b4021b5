#!/usr/bin/env bash
# Builds volra and runs every test: bash /path/to/volra/test.sh
# With VOLRA_SANITIZE=1 the build and the tests run under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build tree of their own; the tests on real
# file systems (label "filesystems") run only in the normal build.
# Each test that was skipped is listed at the end with its reason.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$src/scripts/ensure_packages.sh" --for "the tests" cmake g++ make libgtest-dev libgmock-dev tmux dash groff-base mandoc \
  man-db dpkg-dev e2fsprogs xfsprogs btrfs-progs exfatprogs exfat-fuse dosfstools fusefat ntfs-3g bindfs
if [ "${VOLRA_SANITIZE:-0}" = 1 ]; then
  build="$src/build-sanitize"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DVOLRA_SANITIZE=ON)
  skip='bench|filesystems'
else
  build="$src/build-tests"
  flags=(-DCMAKE_BUILD_TYPE=Release)
  skip=bench
fi
cmake -S "$src" -B "$build" "${flags[@]}" -DVOLRA_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
status=0
ctest --output-on-failure --no-tests=error -j"$(nproc)" -LE "$skip" | tee ctest-output.log || status=$?
bash "$src/scripts/skip_reasons.sh" ctest-output.log Testing/Temporary/LastTest.log
exit "$status"
