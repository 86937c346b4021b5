#!/bin/bash
# Checks that a rendered man page shows volra's prompt lines exactly as
# volra prints them.  Runs VOLRA in a scratch directory on the one record
# "92/10/05 12:34:56 RECV FOO.LZH" with its download file there, declines the
# rename, and looks in RENDERED (the page as man shows it, UTF-8 text) for
# the lines volra printed that start with 認識名, 変換 and 変換しませんでした,
# converted from Shift-JIS, each as a whole line after its indentation.
# Usage: check_prompt_lines.sh VOLRA RENDERED
set -euo pipefail

fail() { echo "check_prompt_lines: FAIL: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: $0 VOLRA RENDERED"
volra=$1
rendered=$2
[ -x "$volra" ] || fail "no executable volra at $volra"
[ -f "$rendered" ] || fail "no rendered page at $rendered"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run=$scratch/run
mkdir "$run"
printf '92/10/05 12:34:56 RECV FOO.LZH\r\n' >"$run/MIXTURE"
: >"$run/X2A05123.456"
# Without a terminal each key is the next input byte: "n" at every key poll
# and at the prompt, which declines the rename.
status=0
printf 'n%.0s' {1..64} >"$scratch/keys"
(cd "$run" && "$volra" <"$scratch/keys" >"$scratch/screen" 2>"$scratch/screen.err") || status=$?
[ "$status" -eq 0 ] || fail "volra exited with status $status; stderr: $(cat "$scratch/screen.err")"
screen=$(iconv -f CP932 -t UTF-8 "$scratch/screen" | tr -d '\r') ||
  fail "volra's screen text is not CP932"
[ -f "$run/X2A05123.456" ] || fail "volra renamed the file although the rename was declined"

page_lines=$(sed 's/^ *//' "$rendered")
for label in 認識名 変換 変換しませんでした; do
  line=$(grep -m 1 "^$label " <<<"$screen") ||
    fail "volra printed no line starting with '$label ':"$'\n'"$screen"
  grep -qxF -- "$line" <<<"$page_lines" ||
    fail "the page does not show the line volra prints: '$line'"
  echo "check_prompt_lines: the page shows '$line'"
done
