#!/bin/bash
# Packs the ZIP of a configured Windows build tree (cpack -G ZIP) and checks
# it without installing anything: the file list, volra.exe a PE program that
# needs no DLL but the system's own (objdump -p), both man pages rendered with
# their NAME lines, Japanese labels and WINDOWS sections, the READMEs, the
# Windows READMEs (UTF-8, the Japanese one with a byte-order mark, CR LF) with
# what they must tell, the example tables, demo.cmd and LICENSE.txt, and,
# where wine is installed, the packed volra.exe -H run from an extracted copy
# (the banner and usage text, Shift-JIS with CR LF, exit status 0) and the
# packed examples\demo.cmd -N, which must leave the example files renamed.
#
# Usage: packaging/check_windows_zip.sh BUILD_DIR
# Exits 0 when every check passed; any problem stops it with "FAIL".
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check_windows_zip: FAIL: $*" >&2; exit 1; }
note() { echo "check_windows_zip: $*"; }

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
build=$(cd "$1" 2>/dev/null && pwd) || fail "no build directory $1"
grep -q '^CMAKE_SYSTEM_NAME:.*=Windows$\|^CMAKE_TOOLCHAIN_FILE:.*mingw' "$build/CMakeCache.txt" ||
  fail "$build is not a Windows build tree"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || fail "$objdump is not available"

cmake --build "$build" --target volra volra_man_page -j"$(nproc)" >/dev/null || fail "building volra.exe failed"
out=$build/zip
rm -rf "$out"
(cd "$build" && cpack -G ZIP -B "$out" >/dev/null) || fail "cpack -G ZIP failed"
zip=$out/volra-$version-win64.zip
[ -f "$zip" ] || fail "cpack made no $zip; $out holds: $(ls "$out")"
note "built $zip"

top=volra-$version-win64
listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
page=$(grep -oE "^$top/volra\.(html|txt)$" <<<"$listing") || fail "the ZIP holds no rendered man page"
suffix=${page##*.}
expected=$(printf "$top/%s\n" volra.exe README-windows.txt README-windows.ja.txt README.md README.ja.md \
  "volra.$suffix" "volra.ja.$suffix" LICENSE.txt \
  examples/MIXTURE examples/TABLE.LOG examples/downloads.txt examples/demo.cmd | sort)
[ "$listing" = "$expected" ] || fail "the ZIP holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"
note "the ZIP holds"$'\n'"$listing"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cmake -E tar xf "$zip") || fail "the ZIP cannot be extracted"
root=$scratch/$top
exe=$root/volra.exe

[ "$(head -c 2 "$exe")" = MZ ] || fail "the packed volra.exe is no Windows program"
"$objdump" -f "$exe" | grep -q 'pei-x86-64' || fail "the packed volra.exe is not a 64-bit program"
dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ntdll.dll | ws2_32.dll) ;;
    *) fail "the packed volra.exe needs $dll, which is not the system's" ;;
  esac
done
note "volra.exe: a 64-bit Windows program needing only ${dlls//$'\n'/ }"

# The rendered pages as text on one line, each run of blanks one space:
# mandoc writes each non-ASCII character as a character reference, and
# breaks its lines anywhere.
as_text() {
  perl -CS -0777 -pe 's/<[^>]*>//g; s/&#x([0-9A-Fa-f]+);/chr(hex($1))/ge;
    s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/&/g; s/[\s\x{A0}]+/ /g' "$1"
}
shown=$(as_text "$root/volra.$suffix")
shown_ja=$(as_text "$root/volra.ja.$suffix")
grep -qF 'volra - give downloaded X#######.### files back their own' <<<"$shown" ||
  fail "the rendered man page has no NAME line"
grep -qF 'volra - ダウンロードしたファイル X#######.### に元の名前を付け直す' <<<"$shown_ja" ||
  fail "the rendered Japanese man page has no NAME line"
for text in "$shown" "$shown_ja"; do
  grep -qF '認識名 : FOO.LZH' <<<"$text" || fail "a rendered man page does not show the Japanese prompt label"
  grep -qF ' WINDOWS ' <<<"$text" || fail "a rendered man page has no WINDOWS section"
  for word in '.\volra.exe' '$LASTEXITCODE' 'cmd /c "volra -N < keys.txt > out.txt"' 'chcp 932'; do
    grep -qF -- "$word" <<<"$text" || fail "a rendered man page's WINDOWS section does not mention $word"
  done
done
for readme in README.md README.ja.md; do
  cmp -s "$here/../$readme" "$root/$readme" || fail "the packed $readme differs from the source tree's"
  grep -q '^## .*Windows' "$root/$readme" || fail "$readme has no Windows section"
done
note "volra.$suffix, volra.ja.$suffix, README.md and README.ja.md packed"

# The Windows READMEs as Notepad opens them: UTF-8 (the Japanese one marked
# by a byte-order mark, the English one plain ASCII), CR LF line ends, and
# how to run volra from cmd.exe and from PowerShell.
crlf_text() {
  local file=$root/$1 lines
  lines=$(wc -l <"$file")
  [ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$file")" -eq "$lines" ] || fail "$1 has line ends other than CR LF"
  [ -z "$(tail -c 1 "$file" | tr -d '\n')" ] || fail "$1 does not end with a line end"
}
crlf_text README-windows.txt
crlf_text README-windows.ja.txt
[ "$(LC_ALL=C tr -d '\r\n -~' <"$root/README-windows.txt" | wc -c)" -eq 0 ] ||
  fail "README-windows.txt holds bytes outside printable ASCII"
[ "$(head -c 3 "$root/README-windows.ja.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
  fail "README-windows.ja.txt does not start with a UTF-8 byte-order mark"
iconv -f UTF-8 -t UTF-8 "$root/README-windows.ja.txt" >/dev/null 2>&1 || fail "README-windows.ja.txt is not UTF-8"
grep -qF 'Windows 版 volra' "$root/README-windows.ja.txt" || fail "README-windows.ja.txt has no Japanese title"
for readme in README-windows.txt README-windows.ja.txt; do
  for word in '.\volra.exe' '$LASTEXITCODE' '%ERRORLEVEL%' 'cmd /c "volra -N < keys.txt > out.txt"' \
    'chcp 932' 'type out.txt' "$top\examples\demo.cmd"; do
    grep -qF -- "$word" "$root/$readme" || fail "$readme does not mention $word"
  done
done
note "README-windows.txt and README-windows.ja.txt: UTF-8 (the Japanese one with a byte-order mark), CR LF"

cmp -s <(sed 's/$/\r/' "$here/../LICENSE") "$root/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
for file in MIXTURE TABLE.LOG downloads.txt demo.cmd; do
  cmp -s "$here/../examples/$file" "$root/examples/$file" || fail "the packed examples/$file differs from the source tree's"
done
crlf_text examples/demo.cmd
note "LICENSE.txt, the example tables and demo.cmd packed"

if command -v wine >/dev/null; then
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
  (cd "$run" && bash "$here/../cmake/wine_run.sh" "$exe" -H </dev/null >"$scratch/help") || status=$?
  [ "$status" -eq 0 ] || fail "the packed volra.exe -H exited with status $status under wine"
  cmp -s "$expected_help" "$scratch/help" ||
    fail "the packed volra.exe -H printed other bytes:"$'\n'"$(od -c "$scratch/help" | head -20)"
  [ -z "$(ls -A "$run")" ] || fail "the packed volra.exe -H left files behind: $(ls -A "$run")"
  note "the packed volra.exe -H under wine: banner and usage text, exit status 0"

  # demo.cmd -N from the extracted ZIP, under wine's cmd.exe, with an empty
  # line for each key poll: each example file that MIXTURE names and that is
  # there gets its own name (FOO.LZH, and FOO.000 for the second foo.lzh),
  # and the error log is written.  Its scratch folder is in wine's %TEMP%.
  status=0
  printf '\n%.0s' {1..64} >"$scratch/keys"
  (cd "$scratch" && timeout 300 wine cmd /c "$top\examples\demo.cmd" -N \
    <"$scratch/keys" >"$scratch/demo" 2>"$scratch/demo.err") || status=$?
  demo=$(tr -d '\r' <"$scratch/demo")
  [ "$status" -eq 0 ] || fail "demo.cmd -N exited with status $status under wine:"$'\n'"$demo"
  folder=$(sed -n 's/^Scratch folder: //p' <<<"$demo")
  [ -n "$folder" ] || fail "demo.cmd -N named no scratch folder:"$'\n'"$demo"
  folder=$(wine winepath -u "$folder" 2>/dev/null | tr -d '\r')
  [ -d "$folder" ] || fail "demo.cmd -N made no folder $folder"
  made=$(cd "$folder" && ls | LC_ALL=C sort | tr '\n' ' ')
  for name in FOO.LZH FOO.000 MIXTURE TABLE.LOG VOLRA105.ERR; do
    [ -f "$folder/$name" ] || { rm -rf "$folder"; fail "after demo.cmd -N the folder holds $made, no $name"; }
  done
  [ ! -e "$folder/X2A05123.456" ] || { rm -rf "$folder"; fail "after demo.cmd -N X2A05123.456 is still there: $made"; }
  content=$(tr -d '\r' <"$folder/FOO.LZH")
  rm -rf "$folder"
  [ "$content" = 'download file of the record FOO.LZH' ] ||
    fail "demo.cmd made FOO.LZH's download file with the text '$content'"
  note "the packed demo.cmd -N under wine: $made"
else
  note "wine is not installed: the packed volra.exe was not run"
fi
note "ZIP checks passed"
