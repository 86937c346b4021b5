#!/usr/bin/env bash
# Shows volra's whole job without touching your files: copies the example
# tables and their download files into a new scratch directory and runs volra
# there with the arguments given (none: the MIXTURE table, asking before each
# rename).  Try also: -N (no questions), TABLE.LOG (the table layout), and a
# second run with -R to turn the names back.
set -euo pipefail
examples="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$(mktemp -d "${TMPDIR:-/tmp}/volra-demo-XXXXXX")"
cp "$examples/MIXTURE" "$examples/TABLE.LOG" "$dir/"
grep -v '^#' "$examples/downloads.txt" | while read -r name record; do
  printf 'download file of the record %s\n' "$record" >"$dir/$name"
done
echo "Scratch directory: $dir"
echo "Before: $(cd "$dir" && ls | tr '\n' ' ')"
(cd "$dir" && bash "$examples/../run.sh" "$@") || status=$?
echo
echo "After:  $(cd "$dir" && ls | tr '\n' ' ')"
echo "Error log VOLRA105.ERR:"
iconv -f CP932 -t UTF-8 "$dir/VOLRA105.ERR" 2>/dev/null | sed 's/\r$//; s/^/  /' || true
exit "${status:-0}"
