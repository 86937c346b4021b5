#!/usr/bin/env bash
# Shows volra's whole job without touching your files: copies the example
# tables and their download files into a new scratch directory and runs volra
# there with the arguments given (none: the MIXTURE table, asking before each
# rename).  Try also: -N (no questions), TABLE.LOG (the table layout), and
# --dry-run (the plan only).
#
#   bash examples/demo.sh [--keep] [volra's arguments]
#
# Before the run it says which keys answer volra's questions and, on a
# terminal, waits for Enter, since volra clears the screen as it starts; it
# says them again after the run.  The scratch directory is removed when the
# demo ends, however it ends, unless --keep (the first argument) or
# VOLRA_DEMO_KEEP=1 asks to keep it, for a second run with -R there, say.
# VOLRA_BINARY names a built volra to run; without it run.sh builds one.
set -euo pipefail
examples="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
keep="${VOLRA_DEMO_KEEP:-}"
if [ "${1:-}" = "--keep" ]; then
  keep=1
  shift
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/volra-demo-XXXXXX")"
cleanUp() {
  if [ "$keep" = 1 ]; then
    echo "Scratch directory kept: $dir"
  else
    rm -rf "$dir"
  fi
}
trap cleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

keys() {
  echo "Keys at volra's question \"Rename ?( Y/N/ESC )\":"
  echo "  Y or Enter renames the file, any other key leaves it as it is,"
  echo "  ESC asks whether to quit (Y or Enter quits, any other key goes on)."
  echo "  With -N nothing is asked; ESC between records still asks whether to quit."
}

cp "$examples/MIXTURE" "$examples/TABLE.LOG" "$dir/"
grep -v '^#' "$examples/downloads.txt" | while read -r name record; do
  printf 'download file of the record %s\n' "$record" >"$dir/$name"
done
echo "Scratch directory: $dir"
echo "Before: $(cd "$dir" && ls | tr '\n' ' ')"
keys
if [ -t 0 ] && [ -t 1 ]; then
  read -r -p "Press Enter to start volra (it clears the screen)... " _
fi
if [ -n "${VOLRA_BINARY:-}" ]; then
  (cd "$dir" && "$VOLRA_BINARY" "$@") || status=$?
else
  (cd "$dir" && bash "$examples/../run.sh" "$@") || status=$?
fi
echo
echo "After:  $(cd "$dir" && ls | tr '\n' ' ')"
echo "Error log VOLRA105.ERR:"
iconv -f CP932 -t UTF-8 "$dir/VOLRA105.ERR" 2>/dev/null | sed 's/\r$//; s/^/  /' || true
keys
exit "${status:-0}"
