#!/bin/bash
# Checks the man page the way man(1) renders it: plain ASCII source, the
# project's version in its title line, and no warning from groff on the
# devices man uses (UTF-8 and ASCII terminals, PostScript), nor from mandoc's
# linter and man-db's NAME parser where they are installed.
# Usage: lint_man_page.sh MAN_PAGE VERSION
set -euo pipefail

page=$1
version=$2
fail() { echo "lint_man_page: FAIL: $*" >&2; exit 1; }

[ -f "$page" ] || fail "no man page at $page"
command -v groff >/dev/null ||
  fail "groff is not installed (Debian package groff-base; packaging/check_package.sh installs it when run as root)"

# Non-ASCII bytes would need preconv and break on ASCII devices; the Japanese
# messages are \[uXXXX] escapes instead.
stray=$(LC_ALL=C tr -d '\n\t -~' <"$page" | wc -c)
[ "$stray" -eq 0 ] || fail "$page holds $stray bytes outside printable ASCII"

grep -q "^\.TH VOLRA 1 [0-9-]* \"volra $version\" " "$page" ||
  fail "the .TH line of $page does not name version $version"

for device in utf8 ascii ps; do
  warnings=$(groff -ww -mandoc -T"$device" -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff -T$device warns:"$'\n'"$warnings"
done
echo "groff -ww -mandoc -z: clean on utf8, ascii and ps"

if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "$page" || fail "mandoc -T lint reports the problems above"
  echo "mandoc -T lint: clean"
else
  echo "mandoc is not installed: its lint was not run"
fi

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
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
