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
# Linux volra too, the same keys are typed to it, in that pane and in ones of
# 25 and 12 rows, where the window scrolls; both screens must be the same,
# character for character, the pane's last row kept free by both.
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
  last_row_free "$name"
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

# The pane's last row is never written: the window is the rows above it.
last_row_free() {
  [ -z "$(screen | tail -n 1 | tr -d ' ')" ] || fail "$1: the pane's last row is written:"$'\n'"$(screen)"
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

# ESC typed while a -N run goes through its records, started straight from
# the Unix shell: the quit question comes at the next record.
esc_during_records() {
  local dir=$scratch/esc i
  mkdir -p "$dir"
  for ((i = 0; i < 400; ++i)); do
    printf '92/10/05 12:%02d:%02d RECV F%04d.LZH\r\n' $((i / 60)) $((i % 60)) "$i" >>"$dir/T.TXT"
    echo "file $i" >"$dir/$(printf 'X2A0512%d.%d%02d' $((i / 600)) $((i / 60 % 10)) $((i % 60)))"
  done
  socket=volra-console-$$-esc
  sockets+=("$socket")
  tmux -L "$socket" new-session -d -x 100 -y 30 \
    "cd $(printf %q "$dir") && LC_ALL=C.UTF-8 $(printf %q "$wine_run") $(printf %q "$exe") -N -M T.TXT; echo EXIT=\$?; sleep 600"
  wait_for 'RECV F0'
  keys Escape
  wait_for 'Quit ?( Y/N ) :Y'
  keys Y
  wait_for 'EXIT='
  grep -qx 'EXIT=0' <<<"$(screen)" || fail "esc: the run ended with $(screen | grep EXIT=)"
  [ -f "$dir/X2A05120.639" ] || fail "esc: the run went on to the last record after ESC"
  tmux -L "$socket" kill-server 2>/dev/null || true
  note "ESC during a -N run started from the shell: the quit question at the next record"
}

# Wine's own faults, shown by console_probe (beside volra.exe, when built):
# the same console calls without volra.  Each is told, not failed on, so
# that a wine that mends one shows it; the probe must run.
wine_faults() {
  local probe=$(dirname "$exe")/console_probe.exe text
  [ -f "$probe" ] || { note "no console_probe.exe beside volra.exe: wine's faults not shown"; return 0; }
  probe_case() {
    socket=volra-console-$$-probe-$1
    sockets+=("$socket")
    tmux -L "$socket" new-session -d -x 100 -y 30 \
      "$(printf %q "$wine_run") $(printf %q "$probe") $1; echo EXIT=\$?; sleep 600"
    tmux -L "$socket" pipe-pane -o -t 0 "cat >$(printf %q "$scratch/probe-$1.raw")"
  }
  probe_case bell
  wait_for 'EXIT='
  grep -qx 'EXIT=0' <<<"$(screen)" || fail "console_probe bell did not run"
  note "wine: $(tr -cd '\a' <"$scratch/probe-bell.raw" | wc -c) of 3 bells written with WriteConsoleW reach the terminal"
  probe_case up
  wait_for 'EXIT='
  if grep -q '^HOME' <<<"$(screen | head -n 1)"; then
    note "wine: CSI 3 A goes up three rows"
  else
    note "wine: CSI 3 A moves nothing; HOME is on row $(screen | grep -n HOME | cut -d: -f1), not row 1"
  fi
  probe_case edge
  wait_for 'EXIT='
  if grep -A1 '^92/10/05' <<<"$(screen)" | tail -n 1 | grep -qx 'next'; then
    note "wine: an 80-column row with characters of uncertain width stays one row"
  else
    note "wine: ECH and CHA count as cells of the row; the 80-column row is broken at the pane's width"
  fi
  probe_case keys
  sleep 3
  keys a
  keys 'C-\'
  sleep 4
  text=$(screen)
  if grep -q '^key 97' <<<"$text"; then
    note "wine: a key polled for is seen"
  else
    note "wine: a key is not seen by GetNumberOfConsoleInputEvents (the terminal echoes it)"
  fi
  if grep -q '^key 28' <<<"$text"; then
    note "wine: Ctrl-\\ is a key"
  else
    note "wine: Ctrl-\\ ends the program with $(grep -o 'EXIT=[0-9]*' <<<"$text")"
  fi
}

run_case windows 30 "$wine_run" "$exe"
esc_during_records
wine_faults
if [ -n "$linux" ]; then
  for height in 30 25 12; do
    [ "$height" -eq 30 ] || run_case "windows-$height" "$height" "$wine_run" "$exe"
    run_case "linux-$height" "$height" "$linux"
    windows=$scratch/windows$([ "$height" -eq 30 ] || echo "-$height").out
    diff "$scratch/linux-$height.out" "$windows" >&2 || fail "the Windows screen of $height rows differs from the Linux one"
    note "the Windows screen of $height rows is the Linux one, character for character"
  done
fi
note "passed"
