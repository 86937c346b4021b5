#!/bin/bash
# `cmake --install` into a fresh prefix puts exactly bin/volra and
# share/man/man1/volra.1 there, with their modes, and nothing else.
# Usage: install_test.sh CMAKE BUILD_DIR MAN_PAGE [CONFIG]
set -euo pipefail

cmake=$1
build=$2
page=$3
config=${4:-}
fail() { echo "install_test: FAIL: $*" >&2; exit 1; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

args=(--install "$build" --prefix "$prefix")
[ -z "$config" ] || args+=(--config "$config")
env -u DESTDIR "$cmake" "${args[@]}" >/dev/null || fail "cmake --install failed (is volra built?)"

entries=$(cd "$prefix" && find . -mindepth 1 | sort)
expected='./bin
./bin/volra
./share
./share/man
./share/man/man1
./share/man/man1/volra.1'
[ "$entries" = "$expected" ] ||
  fail "the install holds"$'\n'"$entries"$'\n'"instead of"$'\n'"$expected"

exe=$prefix/bin/volra
man=$prefix/share/man/man1/volra.1
{ [ -f "$exe" ] && [ ! -L "$exe" ]; } || fail "bin/volra is not a regular file"
{ [ -f "$man" ] && [ ! -L "$man" ]; } || fail "share/man/man1/volra.1 is not a regular file"
[ "$(stat -c %a "$exe")" = 755 ] || fail "bin/volra has mode $(stat -c %a "$exe"), not 755"
[ "$(stat -c %a "$man")" = 644 ] || fail "volra.1 has mode $(stat -c %a "$man"), not 644"
[ "$(head -c 4 "$exe" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || fail "bin/volra is not an ELF executable"
cmp -s "$page" "$man" || fail "the installed man page differs from $page"
echo "install into a fresh prefix: bin/volra and share/man/man1/volra.1, nothing else"
