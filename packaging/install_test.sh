#!/bin/bash
# `cmake --install` into a fresh prefix puts exactly bin/volra,
# share/man/man1/volra.1 and share/man/ja/man1/volra.1 there, with their
# modes, and nothing else.  Where man is installed, it finds the Japanese
# page for Japanese (man -L ja) and the English one otherwise, and shows the
# Japanese page without a warning, with volra's prompt lines as the installed
# volra prints them.
# Usage: install_test.sh CMAKE BUILD_DIR MAN_PAGE JA_MAN_PAGE [CONFIG]
set -euo pipefail

cmake=$1
build=$2
page=$3
ja_page=$4
config=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "install_test: FAIL: $*" >&2; exit 1; }

prefix=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$prefix" "$scratch"' EXIT

args=(--install "$build" --prefix "$prefix")
[ -z "$config" ] || args+=(--config "$config")
env -u DESTDIR "$cmake" "${args[@]}" >/dev/null || fail "cmake --install failed (is volra built?)"

entries=$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort)
expected='./bin
./bin/volra
./share
./share/man
./share/man/ja
./share/man/ja/man1
./share/man/ja/man1/volra.1
./share/man/man1
./share/man/man1/volra.1'
[ "$entries" = "$expected" ] ||
  fail "the install holds"$'\n'"$entries"$'\n'"instead of"$'\n'"$expected"

exe=$prefix/bin/volra
{ [ -f "$exe" ] && [ ! -L "$exe" ]; } || fail "bin/volra is not a regular file"
[ "$(stat -c %a "$exe")" = 755 ] || fail "bin/volra has mode $(stat -c %a "$exe"), not 755"
[ "$(head -c 4 "$exe" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || fail "bin/volra is not an ELF executable"
for installed in "man1/volra.1 $page" "ja/man1/volra.1 $ja_page"; do
  read -r name source <<<"$installed"
  man=$prefix/share/man/$name
  { [ -f "$man" ] && [ ! -L "$man" ]; } || fail "share/man/$name is not a regular file"
  [ "$(stat -c %a "$man")" = 644 ] || fail "share/man/$name has mode $(stat -c %a "$man"), not 644"
  cmp -s "$source" "$man" || fail "the installed share/man/$name differs from $source"
done
echo "install into a fresh prefix: bin/volra, share/man/man1/volra.1 and share/man/ja/man1/volra.1, nothing else"

if ! command -v man >/dev/null; then
  echo "man is not installed: the installed pages were not looked up or shown"
  exit 0
fi
export MANPATH=$prefix/share/man
found=$(LC_ALL=C.UTF-8 man -L ja -w volra) || fail "man -L ja -w volra finds nothing in the install"
[ "$found" = "$prefix/share/man/ja/man1/volra.1" ] || fail "man -L ja -w volra finds $found"
found=$(LC_ALL=C.UTF-8 man -w volra) || fail "man -w volra finds nothing in the install"
[ "$found" = "$prefix/share/man/man1/volra.1" ] || fail "man -w volra finds $found"
rendered=$scratch/man.txt
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -L ja volra \
  >"$rendered" 2>"$scratch/man.err" || fail "man -L ja volra failed: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man -L ja volra warns:"$'\n'"$(cat "$scratch/man.err")"
head -n 1 "$rendered" | grep -qE '^VOLRA\(1\) +ユーザーコマンド +VOLRA\(1\)$' ||
  fail "man -L ja volra shows the title line '$(head -n 1 "$rendered")'"
grep -qxF '       volra - ダウンロードしたファイル X#######.### に元の名前を付け直す' "$rendered" ||
  fail "man -L ja volra shows no Japanese NAME line"
bash "$here/check_prompt_lines.sh" "$exe" "$rendered" >/dev/null ||
  fail "the installed Japanese page does not show volra's prompt lines"
echo "man finds the Japanese page with -L ja and the English one without; the Japanese page shows volra's prompt lines"
