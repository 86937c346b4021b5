#!/usr/bin/env bash
# Runs a Windows program under wine, quietly and in a wine prefix of its own:
# cmake/wine_run.sh PROGRAM.exe [ARGUMENT...]
# The prefix is $WINEPREFIX, or ~/.cache/volra-wine; it is made at the first
# run (once, even when several runs start together), or by a run without a
# program, which makes it and returns.  Exit status and standard input and
# output are the program's.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/volra-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine converts the arguments and the host file names by the locale's
# character set; UTF-8 keeps every name.
if ! locale charmap 2>/dev/null | grep -qi 'utf-\?8'; then export LC_ALL=C.UTF-8; fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; } >/dev/null 2>&1 || true
  ) 9>"$WINEPREFIX.lock"
fi
[ $# -gt 0 ] || exit 0
exec wine "$@"
