#!/usr/bin/env bash
# Runs scripts/skip_reasons.sh over a small ctest summary and LastTest.log
# of the shape ctest writes for GoogleTest programs: two skipped tests (one
# with a message of two lines, one parameterised with none), a passed test whose output
# holds a "Skipped" line of its own, and a failed one.
# Usage: skip_reasons_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "skip_reasons_test: FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# block N NAME OUTPUT RESULT: one test's entry in LastTest.log.
block() {
  printf '%s/4 Testing: %s\n%s/4 Test: %s\nCommand: "prog" "--gtest_filter=%s"\n' "$1" "$2" "$1" "$2" "$2"
  printf 'Output:\n----------------------------------------------------------\n%s\n<end of output>\n' "$3"
  printf 'Test time =   0.01 sec\n----------------------------------------------------------\n%s\n\n' "$4"
}
{
  block 1 Suite.Passed $'[ RUN      ] Suite.Passed\nprinted by the test: Skipped\n[       OK ] Suite.Passed (0 ms)' 'Test Passed.'
  block 2 BadTable.Unreadable $'[ RUN      ] BadTable.Unreadable\nt.cpp:149: Skipped\nroot reads every file,\n    so a table cannot be made unreadable\n[  SKIPPED ] BadTable.Unreadable (1 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] BadTable.Unreadable' ''
  block 3 Suite.Failed $'[ RUN      ] Suite.Failed\nt.cpp:9: Failure\n[  FAILED  ] Suite.Failed (0 ms)' 'Test Failed.'
  block 4 'Volumes/Fs.NoReason/Ext4  # GetParam() = Ext4' $'[ RUN      ] Fs.NoReason\nf.cpp:20: Skipped\n\n[  SKIPPED ] Fs.NoReason (0 ms)' ''
} >"$scratch/LastTest.log"
cat >"$scratch/ctest.out" <<'OUT'
 1/4 Test #1: Suite.Passed .....................   Passed    0.01 sec
 2/4 Test #2: BadTable.Unreadable ..............***Skipped   0.01 sec
 3/4 Test #3: Suite.Failed .....................***Failed    0.01 sec
 4/4 Test #4: Volumes/Fs.NoReason/Ext4  # GetParam() = Ext4 ***Skipped   0.01 sec

75% tests passed, 1 tests failed out of 4

The following tests did not run:
	  2 - BadTable.Unreadable (Skipped)
	  4 - Volumes/Fs.NoReason/Ext4  # GetParam() = Ext4 (Skipped)

The following tests FAILED:
	  3 - Suite.Failed (Failed)
OUT
got=$(bash "$here/skip_reasons.sh" "$scratch/ctest.out" "$scratch/LastTest.log")
expected='
Skipped tests and their reasons:
  BadTable.Unreadable: root reads every file,; so a table cannot be made unreadable
  Volumes/Fs.NoReason/Ext4: (no reason given)'
[ "$got" = "$expected" ] || fail "the list is"$'\n'"$got"$'\n'"instead of"$'\n'"$expected"

# No test skipped: nothing printed.
sed -i '/(Skipped)$/d' "$scratch/ctest.out"
got=$(bash "$here/skip_reasons.sh" "$scratch/ctest.out" "$scratch/LastTest.log")
[ -z "$got" ] || fail "with no skipped test it prints"$'\n'"$got"
echo "skip_reasons_test: the skipped tests listed with their reasons, nothing when none was skipped"
