#!/usr/bin/env bash
# Lists each test that a ctest run skipped, with its reason: the tests come
# from ctest's summary ("The following tests did not run:", each marked
# "(Skipped)"), the reasons from their output in ctest's LastTest.log, the
# message GoogleTest prints between a test's "Skipped" line and its
# "[  SKIPPED ]" line.  Prints nothing when no test was skipped.
# Usage: skip_reasons.sh CTEST_OUTPUT LAST_TEST_LOG
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 CTEST_OUTPUT LAST_TEST_LOG" >&2; exit 2; }
skipped=$(sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)$/\1/p' "$1")
[ -n "$skipped" ] || exit 0
echo
echo "Skipped tests and their reasons:"
awk -v names="$skipped" '
  BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
  # A test'\''s block in LastTest.log starts with "N/M Test: NAME".
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); grab = 0; next }
  !(name in wanted) { next }
  /^\[  SKIPPED \]/ { grab = 0; next }
  grab { line = $0; sub(/^[ \t]+/, "", line); reason[name] = reason[name] (reason[name] == "" ? "" : "; ") line; next }
  /: Skipped$/ { grab = 1 }
  END {
    # A parameterised test'\''s name ends in "  # GetParam() = ...", which
    # repeats its last part.
    for (i = 1; i <= n; i++) {
      shown = list[i]
      sub(/  # GetParam\(\) = .*$/, "", shown)
      printf "  %s: %s\n", shown, (list[i] in reason && reason[list[i]] != "") ? reason[list[i]] : "(no reason given)"
    }
  }' "$2"
