#!/usr/bin/env bash
# volra.exe on a console: wine shows a console program in a Unix terminal,
# here a tmux pane of 100 by 30.  One run over a table of four records, the
# first an 80-column line, which fills the window's row:
#   Enter renames the first record's file; the Up arrow and Ctrl-C decline
#   the second and third (any key but Y and Enter does); ESC at the fourth
#   opens the quit question, and Y ends the run.
# Checked: the Japanese labels as glyphs, the prompt lines in yellow, the
# cursor resting on the prompt's Y, the files and the error log afterwards,
# exit status 0, and the console's own colour back after the run.  Given a
# Linux volra too, the same keys are typed to it, in that pane and in one of
# 12 rows, where the window scrolls; both screens must be the same, character
# for character.
#
# Usage: tests/windows/console_under_wine.sh VOLRA.EXE [LINUX_VOLRA]
# Needs tmux and wine (run through cmake/wine_run.sh).  Exits 0 when every
# check passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "console_under_wine: FAIL: $*" >&2; exit 1; }
note() { echo "console_under_wine: $*"; }

[ $# -ge 1 ] || fail "usage: $0 VOLRA.EXE [LINUX_VOLRA]"
exe=$(realpath "$1")
linux=${2:+$(realpath "$2")}
[ -f "$exe" ] || fail "no $exe"
command -v tmux >/dev/null || fail "tmux is not installed"
wine_run=$here/../../cmake/wine_run.sh

scratch=$(mktemp -d)
# A tmux server of its own for each run.
sockets=()
trap 'for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done; rm -rf "$scratch"' EXIT

# The pane's text; with -e also its colours as SGR sequences.
screen() { tmux -L "$socket" capture-pane -p "$@" -t 0; }
# Waits until the pane shows the text (fixed string), at most 60 seconds.
wait_for() {
  local i
  for ((i = 0; i < 300; ++i)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  fail "the pane never showed '$1'; it shows:"$'\n'"$(screen)"
}
keys() {
  tmux -L "$socket" send-keys -t 0 "$@"
  sleep 0.5
}

prompt='Rename ?( Y/N/ESC ) :Y'
label=$(printf '\xe8\xaa\x8d\xe8\xad\x98\xe5\x90\x8d')        # 認識名
declined=$(printf '\xe5\xa4\x89\xe6\x8f\x9b\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x97\xe3\x81\x9f')  # 変換しませんでした

# 80 columns: the echoed line fills the window's row, and its line end adds
# no empty row.
first_record="92/10/05 12:34:56 RECV FOO.LZH $(printf 'x%.0s' {1..49})"

# Runs volra (the command in "$@") in a fresh copy of the fixture in a pane
# of the given height, types the keys and checks what the pane shows; leaves
# the final screen in NAME.out.  The screen's details are checked in a pane
# of 30 rows only, where nothing scrolls away.
run_case() {
  local name=$1 height=$2
  shift 2
  local dir=$scratch/$name
  mkdir -p "$dir"
  printf '%s\r\n' "$first_record" '92/10/05 12:34:57 RECV BAR.LZH' \
    '92/10/05 12:34:58 RECV BAZ.LZH' '92/10/05 12:34:59 RECV QUX.LZH' >"$dir/MIXTURE"
  for n in 6 7 8 9; do echo "file $n" >"$dir/X2A05123.45$n"; done
  socket=volra-console-$$-$name
  sockets+=("$socket")
  local command
  printf -v command '%q ' "$@"
  tmux -L "$socket" new-session -d -x 100 -y "$height" \
    "cd $(printf %q "$dir") && LC_ALL=C.UTF-8 $command; echo EXIT=\$?; sleep 600"

  wait_for "$prompt"
  local text
  text=$(screen)
  if [ "$height" -eq 30 ]; then check_first_prompt "$name" "$text"; fi

  keys Enter
  wait_for "$label : BAR.LZH"
  keys Up
  wait_for "$label : BAZ.LZH"
  keys C-c
  wait_for "$label : QUX.LZH"
  keys Escape
  wait_for 'Quit ?( Y/N ) :Y'
  keys Y
  wait_for 'EXIT='
  text=$(screen)
  screen >"$scratch/$name.out"
  grep -qx 'EXIT=0' <<<"$text" || fail "$name: the run ended with $(grep EXIT= <<<"$text")"
  if [ "$height" -eq 30 ]; then check_last_screen "$name" "$text"; fi

  tmux -L "$socket" kill-server 2>/dev/null || true
  [ "$(cat "$dir/FOO.LZH")" = "file 6" ] || fail "$name: FOO.LZH was not renamed"
  for n in 7 8 9; do [ -f "$dir/X2A05123.45$n" ] || fail "$name: X2A05123.45$n is gone"; done
  local log
  log=$(printf 'No conv. : X2A05123.457\x81\xa8BAR.LZH\r\nNo conv. : X2A05123.458\x81\xa8BAZ.LZH\r\n')
  [ "$(cat "$dir/VOLRA105.ERR")" = "$log" ] || fail "$name: the error log is"$'\n'"$(od -c "$dir/VOLRA105.ERR")"
  note "$name ($height rows): Enter, Up, Ctrl-C, ESC and Y as on a terminal; the files and the log as they should be"
}

check_first_prompt() {
  local name=$1 text=$2
  grep -qxF "$first_record" <<<"$text" || fail "$name: the 80-column line is not one row of its own in"$'\n'"$text"
  grep -A1 -xF "$first_record" <<<"$text" | tail -n 1 | grep -qF "$label : FOO.LZH" ||
    fail "$name: the line end after the full row added a row:"$'\n'"$text"
  grep -qF "$label : FOO.LZH" <<<"$text" || fail "$name: no '$label : FOO.LZH' in"$'\n'"$text"
  # The colour in force where the prompt begins: the last SGR before it.
  local coloured before
  coloured=$(screen -e)
  before=${coloured%%Rename ?*}
  grep -o $'\e\\[[0-9;]*m' <<<"$before" | tail -n 1 | grep -qE $'^\e\\[(33|93|38;5;(3|11))m$' ||
    fail "$name: the prompt is not yellow:"$'\n'"$(cat -v <<<"$coloured" | head -n 8)"
  local row cursor
  row=$(grep -nF "$prompt" <<<"$text" | head -n 1 | cut -d: -f1)
  cursor=$(tmux -L "$socket" display -p -t 0 '#{cursor_x} #{cursor_y}')
  [ "$cursor" = "21 $((row - 1))" ] || fail "$name: the cursor is at '$cursor', not on the Y (21 $((row - 1)))"
  note "$name: Japanese, the prompt in yellow, the cursor on its Y"
}

check_last_screen() {
  local name=$1 text=$2
  [ "$(grep -cF "$declined" <<<"$text")" -eq 2 ] || fail "$name: not two declined renames in"$'\n'"$text"
  local coloured before
  coloured=$(screen -e)
  before=${coloured%%EXIT=*}
  if grep -o $'\e\\[[0-9;]*m' <<<"$before" | tail -n 1 | grep -qE $'^\e\\[(33|93|38;5;(3|11))m$'; then
    fail "$name: the console is still yellow after the run"
  fi
}

run_case windows 30 "$wine_run" "$exe"
if [ -n "$linux" ]; then
  for height in 30 12; do
    [ "$height" -eq 30 ] || run_case "windows-$height" "$height" "$wine_run" "$exe"
    run_case "linux-$height" "$height" "$linux"
    windows=$scratch/windows$([ "$height" -eq 30 ] || echo "-$height").out
    diff "$scratch/linux-$height.out" "$windows" >&2 || fail "the Windows screen of $height rows differs from the Linux one"
    note "the Windows screen of $height rows is the Linux one, character for character"
  done
fi
note "passed"
