#!/bin/bash
# Builds the Debian package in a configured build tree and checks it without
# installing anything: the man page lints, the package's fields
# (dpkg-deb --field) and file list (dpkg-deb --contents), then, from a copy
# extracted into a temporary directory (dpkg-deb -x), the packed volra's -H
# output, the packed English and Japanese man pages as man renders them, and
# which of the two man finds for a Japanese locale and for any other, the
# copyright file and the changelog; last, lintian --pedantic, which must
# report no error (E:) and no warning (W:).
# Nothing on the system changes and nothing is taken from PATH, so another
# volra installed there (from source, say) makes no difference.
# As root it first installs the Debian packages it needs when they are missing.
#
# Usage: packaging/check_package.sh BUILD_DIR
# Exits 0 when every check passed; any problem stops it with "FAIL" and a
# non-zero status.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check_package: FAIL: $*" >&2; exit 1; }
note() { echo "check_package: $*"; }

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
build=$(cd "$1" 2>/dev/null && pwd) || fail "no build directory $1"
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build tree (run cmake -S . -B $1 first)"
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake"

# --- Tools -----------------------------------------------------------------
# dpkg-shlibdeps (dpkg-dev) makes the Depends field, groff lints the man
# pages and man renders them; mandoc adds its own lint where it can be
# installed, and the locale sources (locales) let the check build a
# ja_JP.UTF-8 locale of its own; lintian judges the package as Debian does.
packages=(dpkg-dev groff-base man-db)
[ "$(id -u)" -ne 0 ] || packages+=(mandoc locales lintian)
bash "$here/../scripts/ensure_packages.sh" --for "the package check" "${packages[@]}" ||
  fail "the Debian packages it needs are missing"
for tool in cmake cpack dpkg dpkg-deb dpkg-parsechangelog dpkg-shlibdeps groff man lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not available"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)

# --- Man pages ---------------------------------------------------------------
bash "$here/lint_man_page.sh" "$here/volra.1" "$version" || fail "the man page lint failed"
bash "$here/lint_man_page.sh" --japanese "$here/ja/volra.1" "$version" ||
  fail "the Japanese man page lint failed"

# --- Build and pack ------------------------------------------------------------
cmake --build "$build" --target volra -j"$(nproc)" >/dev/null || fail "building volra failed"
out=$build/deb
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out") || fail "cpack -G DEB failed"
deb=$out/volra_${version}_${arch}.deb
[ -f "$deb" ] || fail "cpack made no $deb; $out holds: $(ls "$out")"
note "built $deb"

# --- Fields ------------------------------------------------------------------
dpkg-deb --info "$deb" || fail "dpkg-deb --info cannot read $deb"
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
  local got
  got=$(field "$1")
  [ "$got" = "$2" ] || fail "field $1 is '$got', not '$2'"
}
expect_field Package volra
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section utils
expect_field Priority optional
maintainer=$(field Maintainer)
[[ $maintainer =~ ^[^\<\>]+\ \<[^@\<\>\ ]+@[^@\<\>\ ]+\>$ ]] ||
  fail "field Maintainer is '$maintainer', not 'Name <address>'"
# The C and C++ runtime, each with the lowest version dpkg-shlibdeps found.
depends=$(field Depends)
for runtime in libc6 libstdc++6; do
  [[ ",$depends" =~ ,\ *${runtime//+/\\+}\ \(\>=\ [0-9][^\)]*\)(,|$) ]] ||
    fail "field Depends is '$depends': no versioned $runtime from dpkg-shlibdeps"
done
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ "$summary" = "give downloaded X#######.### files back their own names" ] ||
  fail "the description's summary line is '$summary'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "the description has no extended paragraph"
grep -q '^ \.$' <<<"$description" && fail "the description holds more than one paragraph"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE '^(\./)?md5sums$' || fail "the package has no md5sums"
note "fields: Package volra, Version $version, Architecture $arch, Section utils, Depends $depends"

# --- Contents ------------------------------------------------------------------
listing=$(dpkg-deb --contents "$deb") || fail "dpkg-deb --contents cannot read $deb"
echo "$listing"
# perms owner/group size date time path
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | LC_ALL=C sort -k3)
expected_files='-rwxr-xr-x root/root ./usr/bin/volra
-rw-r--r-- root/root ./usr/share/doc/volra/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/volra/copyright
-rw-r--r-- root/root ./usr/share/man/ja/man1/volra.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/volra.1.gz'
[ "$files" = "$expected_files" ] ||
  fail "the package holds the files"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
dirs=$(awk '$1 ~ /^d/ { print $1, $2, $6 }' <<<"$listing" | LC_ALL=C sort -k3)
expected_dirs='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/volra/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/ja/
drwxr-xr-x root/root ./usr/share/man/ja/man1/
drwxr-xr-x root/root ./usr/share/man/man1/'
[ "$dirs" = "$expected_dirs" ] ||
  fail "the package holds the directories"$'\n'"$dirs"$'\n'"instead of"$'\n'"$expected_dirs"

# --- The packed files, extracted ---------------------------------------------------
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
exe=$root/usr/bin/volra
page=$root/usr/share/man/man1/volra.1.gz
ja_page=$root/usr/share/man/ja/man1/volra.1.gz
{ [ -f "$exe" ] && [ ! -L "$exe" ] && [ -x "$exe" ]; } || fail "the extracted usr/bin/volra is no executable file"
[ "$(head -c 4 "$exe" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || fail "the packed volra is not an ELF executable"
# Each page gzipped with -9n: no name or time stamp, so the same bytes from
# the same page.
for packed in "$page volra.1" "$ja_page ja/volra.1"; do
  read -r gz source <<<"$packed"
  gzip -t "$gz" 2>/dev/null || fail "the packed ${gz#"$root"} is not gzip data"
  cmp -s "$here/$source" <(gzip -dc "$gz") || fail "the packed ${gz#"$root"} differs from packaging/$source"
  cmp -s "$gz" <(gzip -9nc "$here/$source") || fail "the packed ${gz#"$root"} is not gzip -9n of packaging/$source"
done

# The copyright file in the machine-readable format, with the terms of
# LICENSE, and the changelog of this version.
doc=$root/usr/share/doc/volra
copyright=$doc/copyright
head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qxF 'Copyright: 2026 the volra authors' "$copyright" || fail "the copyright file names no copyright holder"
terms=$(sed -n '/^License: Expat$/,$ { /^License:/d; s/^ //; s/^\.$//; p }' "$copyright" | tail -n +2)
[ "$terms" = "$(tail -n +5 "$here/../LICENSE")" ] || fail "the copyright file's licence is not the terms of LICENSE"
changelog=$scratch/changelog
gzip -dc "$doc/changelog.gz" >"$changelog" || fail "usr/share/doc/volra/changelog.gz is not gzip data"
changed=$(dpkg-parsechangelog -l "$changelog" -S Version) || fail "dpkg-parsechangelog cannot read the changelog"
[ "$changed" = "$version" ] || fail "the changelog's last entry is for version $changed, not $version"
note "usr/share/doc/volra: the copyright file (Expat, the terms of LICENSE) and the changelog of $version"

# `volra -H` with redirected output, run by its path in an empty directory:
# the banner, an empty line and the usage text, Shift-JIS with CR LF line
# ends, exit status 0, and no file made.
expected_help=$scratch/expected_help
printf '%s' \
  $'VOLRA ver1.07 Nimbal Binary_file convertor (X*.* \x81\xa9\x81\xa8 filename)\r\n' \
  $'\r\n' \
  $'\r\n' \
  $'using  >VOLRA.EXE [-N|R|M|H] Table_filename(def.MIXTURE)\r\n' \
  $'\r\n' \
  $'option :[ -N ] Non_stop conv.\r\n' \
  $'option :[ -R ] Reverse conv.  (filename \x81\xa8X#######.###)\r\n' \
  $'option :[ -M ] Use LOG file type as mixture\r\n' \
  $'option :[ -H ] Help\r\n' \
  $'\r\n' \
  $'(Def.)   Conv. X#######.### to Filename  with use a MIXTURE(host file) .\r\n' \
  >"$expected_help"
run=$scratch/run
mkdir "$run"
status=0
(cd "$run" && "$exe" -H </dev/null >"$scratch/help" 2>"$scratch/help.err") || status=$?
[ "$status" -eq 0 ] || fail "the packed volra -H exited with status $status; stderr: $(cat "$scratch/help.err")"
[ ! -s "$scratch/help.err" ] || fail "the packed volra -H wrote to stderr: $(cat "$scratch/help.err")"
cmp -s "$expected_help" "$scratch/help" ||
  fail "the packed volra -H printed other bytes than the banner and usage text:"$'\n'"$(od -c "$scratch/help" | head -20)"
[ -z "$(ls -A "$run")" ] || fail "the packed volra -H left files behind: $(ls -A "$run")"
note "the packed volra -H: banner and usage text, exit status 0"

# The packed man page as man shows it on an 80-column UTF-8 terminal: no
# warning, the title and NAME lines, the Japanese labels as glyphs, and the
# version in the footer.
status=0
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" \
  >"$scratch/man.txt" 2>"$scratch/man.err" || status=$?
[ "$status" -eq 0 ] || fail "man -l of the packed page exited with status $status: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man -l of the packed page warns:"$'\n'"$(cat "$scratch/man.err")"
rendered=$scratch/man.txt
head -n 1 "$rendered" | grep -qE '^VOLRA\(1\) +User Commands +VOLRA\(1\)$' ||
  fail "man -l shows the title line '$(head -n 1 "$rendered")'"
grep -qxF '       volra - give downloaded X#######.### files back their own names' "$rendered" ||
  fail "man -l shows no NAME line for volra"
grep -qF "$(printf '\xe8\xaa\x8d\xe8\xad\x98\xe5\x90\x8d') : FOO.LZH" "$rendered" ||
  fail "man -l does not show the Japanese prompt label"
tail -n 1 "$rendered" | grep -qE "^volra $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +VOLRA\(1\)$" ||
  fail "man -l shows the footer '$(tail -n 1 "$rendered")'"
note "man -l of the packed page: $(wc -l <"$rendered") lines, no warning"

# The packed Japanese page as man shows it on an 80-column UTF-8 terminal
# (from its place under man/ja/, with groff's Japanese line breaking): no
# warning, the title and NAME lines, the footer, and volra's prompt lines as
# the packed volra prints them.
status=0
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$ja_page" \
  >"$scratch/man-ja.txt" 2>"$scratch/man-ja.err" || status=$?
[ "$status" -eq 0 ] || fail "man -l of the packed Japanese page exited with status $status: $(cat "$scratch/man-ja.err")"
[ ! -s "$scratch/man-ja.err" ] || fail "man -l of the packed Japanese page warns:"$'\n'"$(cat "$scratch/man-ja.err")"
rendered=$scratch/man-ja.txt
head -n 1 "$rendered" | grep -qE '^VOLRA\(1\) +ユーザーコマンド +VOLRA\(1\)$' ||
  fail "man -l shows the Japanese title line '$(head -n 1 "$rendered")'"
grep -qxF '       volra - ダウンロードしたファイル X#######.### に元の名前を付け直す' "$rendered" ||
  fail "man -l shows no Japanese NAME line for volra"
tail -n 1 "$rendered" | grep -qE "^volra $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +VOLRA\(1\)$" ||
  fail "man -l shows the Japanese footer '$(tail -n 1 "$rendered")'"
bash "$here/check_prompt_lines.sh" "$exe" "$rendered" || fail "the packed Japanese page does not show volra's prompt lines"
note "man -l of the packed Japanese page: $(wc -l <"$rendered") lines, no warning"

# Which page man finds in the extracted tree: the Japanese one for Japanese,
# asked for with -L ja and with LANG=ja_JP.UTF-8 (which needs that locale:
# the system's, or one built into the scratch directory), the English one
# otherwise.
man_in_root() { env -u LC_ALL -u LC_MESSAGES -u LANGUAGE MANPATH="$root/usr/share/man" "$@" man -w volra; }
found=$(man_in_root LANG=C.UTF-8) || fail "man -w volra finds nothing in the package"
[ "$found" = "$page" ] || fail "man -w volra finds $found, not the English page"
found=$(LC_ALL=C.UTF-8 MANPATH="$root/usr/share/man" man -L ja -w volra) || fail "man -L ja -w volra finds nothing in the package"
[ "$found" = "$ja_page" ] || fail "man -L ja -w volra finds $found, not the Japanese page"
locale_env=()
if locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$'; then
  locale_env=(LANG=ja_JP.UTF-8)
elif command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/ja_JP ]; then
  mkdir "$scratch/locale"
  localedef -i ja_JP -f UTF-8 "$scratch/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
  [ -f "$scratch/locale/ja_JP.UTF-8/LC_CTYPE" ] || fail "localedef could not build a ja_JP.UTF-8 locale"
  locale_env=(LOCPATH="$scratch/locale" LANG=ja_JP.UTF-8)
fi
if [ ${#locale_env[@]} -gt 0 ]; then
  found=$(man_in_root "${locale_env[@]}") || fail "LANG=ja_JP.UTF-8 man -w volra finds nothing in the package"
  [ "$found" = "$ja_page" ] || fail "LANG=ja_JP.UTF-8 man -w volra finds $found, not the Japanese page"
  note "man finds the Japanese page for -L ja and LANG=ja_JP.UTF-8, the English one for LANG=C.UTF-8"
else
  note "man finds the Japanese page for -L ja and the English one for LANG=C.UTF-8; no ja_JP.UTF-8 locale and no locale sources (Debian package locales), so LANG=ja_JP.UTF-8 was not tried"
fi
# lintian: every tag it prints is shown; an error or a warning fails.
lintian_args=(--pedantic --display-info)
[ "$(id -u)" -ne 0 ] || lintian_args+=(--allow-root)
status=0
tags=$(lintian "${lintian_args[@]}" "$deb" 2>&1) || status=$?
[ -z "$tags" ] || echo "$tags"
grep -qE '^[EW]: ' <<<"$tags" && fail "lintian reports errors or warnings"
[ "$status" -eq 0 ] || fail "lintian failed with status $status"
note "lintian --pedantic: no error or warning${tags:+ (the other tags are above)}"
note "package checks passed (nothing installed)"
