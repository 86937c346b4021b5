#!/bin/bash
# Checks a man page the way man(1) renders it: the project's version in its
# title line, and no warning from groff, nor from mandoc's linter and man-db's
# NAME parser where they are installed.
#
# The English page is plain ASCII and is checked on the devices man uses
# (UTF-8 and ASCII terminals, PostScript).  The Japanese page (--japanese) is
# UTF-8 and is checked as man renders a page installed under man/ja/: through
# preconv and with groff's ja.tmac, on UTF-8 terminals, the one device with
# Japanese glyphs, at every width from 40 columns (volra's narrowest
# terminal) to 120 and at a few wider ones; it must also convert to EUC-JP,
# which man turns it into on a ja_JP.eucJP terminal.
# Usage: lint_man_page.sh [--japanese] MAN_PAGE VERSION
set -euo pipefail

japanese=0
if [ "${1:-}" = --japanese ]; then
  japanese=1
  shift
fi
fail() { echo "lint_man_page: FAIL: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: $0 [--japanese] MAN_PAGE VERSION"
page=$1
version=$2

[ -f "$page" ] || fail "no man page at $page"
command -v groff >/dev/null ||
  fail "groff is not installed (Debian package groff-base; packaging/check_package.sh installs it when run as root)"

if [ "$japanese" -eq 0 ]; then
  # Non-ASCII bytes would need preconv and break on ASCII devices; the
  # Japanese messages are \[uXXXX] escapes instead.
  stray=$(LC_ALL=C tr -d '\n\t -~' <"$page" | wc -c)
  [ "$stray" -eq 0 ] || fail "$page holds $stray bytes outside printable ASCII"
  groff_args=(-mandoc)
  devices=(utf8 ascii ps)
else
  # preconv and man take the encoding from the first line; a byte-order mark
  # would hide it.
  coding_line="'\\\" -*- coding: UTF-8 -*-"
  [ "$(head -n 1 "$page")" = "$coding_line" ] ||
    fail "the first line of $page is not $coding_line"
  iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || fail "$page is not valid UTF-8"
  controls=$(LC_ALL=C tr -d '\n\t -~\200-\377' <"$page" | wc -c)
  [ "$controls" -eq 0 ] || fail "$page holds $controls control bytes"
  iconv -f UTF-8 -t EUC-JP "$page" >/dev/null 2>&1 ||
    fail "$page holds characters that EUC-JP lacks: $(iconv -f UTF-8 -t EUC-JP "$page" 2>&1 >/dev/null)"
  groff_args=(-k -mja -mandoc)
  devices=(utf8)
fi

grep -q "^\.TH VOLRA 1 [0-9-]* \"volra $version\" " "$page" ||
  fail "the .TH line of $page does not name version $version"

for device in "${devices[@]}"; do
  warnings=$(timeout 20 groff -ww "${groff_args[@]}" -T"$device" -z "$page" 2>&1) ||
    fail "groff -T$device failed (status 124: did not finish):"$'\n'"$warnings"
  [ -z "$warnings" ] || fail "groff -T$device warns:"$'\n'"$warnings"
done
echo "groff -ww ${groff_args[*]} -z: clean on ${devices[*]}"

if [ "$japanese" -eq 1 ]; then
  # A Japanese line breaks only where the text allows it, so each width is
  # a check of its own.  groff 1.22.4 can also loop for ever on such text:
  # timeout ends it and all its processes, and the first problem ends the
  # sweep (xargs stops at status 255).
  widths=$(seq 40 120; printf '%s\n' 132 160 200)
  problems=$(xargs -P "$(nproc)" -I{} bash -c '
      out=$(set -o pipefail; timeout 10 groff -ww -k -mja -mandoc -Tutf8 -rLL="$1"n -z "$2" 2>&1 | head -n 5) ||
        out="status $?${out:+: $out}"
      [ -z "$out" ] || { printf "%s columns: %s\n" "$1" "$out"; exit 255; }' _ {} "$page" <<<"$widths" 2>/dev/null) || true
  [ -z "$problems" ] ||
    fail "groff -Tutf8 warns or fails (status 124: did not finish) at some widths:"$'\n'"$(sort -n <<<"$problems")"
  echo "groff -ww -k -mja -Tutf8 -z: clean at $(wc -l <<<"$widths") widths, 40 to 200 columns"
fi

if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "$page" || fail "mandoc -T lint reports the problems above"
  echo "mandoc -T lint: clean"
else
  echo "mandoc is not installed: its lint was not run"
fi

if command -v man >/dev/null; then
  shown=$page
  if [ "$japanese" -eq 1 ]; then
    # man loads ja.tmac for a page whose path holds man/ja/.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/man/ja/man1"
    shown=$scratch/man/ja/man1/volra.1
    cp "$page" "$shown"
  fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 timeout 30 man --warnings -l "$shown" 2>&1 >/dev/null) ||
    fail "man -l failed:"$'\n'"$warnings"
  [ -z "$warnings" ] || fail "man -l warns:"$'\n'"$warnings"
  echo "man --warnings -l: clean"
fi

# whatis and apropos find the page through its NAME line.
if command -v lexgrog >/dev/null; then
  name=$(lexgrog "$page") || fail "lexgrog cannot parse the NAME section of $page"
  case $name in
    *": \"volra - "*) echo "lexgrog: $name" ;;
    *) fail "lexgrog reads an unexpected NAME line: $name" ;;
  esac
fi
