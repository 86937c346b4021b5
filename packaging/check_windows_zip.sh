#!/bin/bash
# Packs the ZIP of a configured Windows build tree (cpack -G ZIP) and checks
# it without installing anything: the file list, volra.exe a PE program that
# needs no DLL but the system's own (objdump -p), the man page rendered with
# its NAME line and Japanese labels, the README with its Windows section, and,
# where wine is installed, the packed volra.exe -H run from an extracted copy:
# the banner and usage text, Shift-JIS with CR LF, exit status 0.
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
expected=$(printf '%s\n' "$top/README.md" "$top/volra.exe" "$page" | sort)
[ "$listing" = "$expected" ] || fail "the ZIP holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"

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

grep -qF 'volra - give downloaded X#######.### files back their own' "$root/$(basename "$page")" ||
  fail "the rendered man page has no NAME line"
grep -qE '&#x8A8D;&#x8B58;&#x540D;|認識名' "$root/$(basename "$page")" ||
  fail "the rendered man page does not show the Japanese prompt label"
cmp -s "$here/../README.md" "$root/README.md" || fail "the packed README.md differs from the source tree's"
grep -q '^## .*Windows' "$root/README.md" || fail "the README has no Windows section"
note "$(basename "$page") and README.md packed"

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
else
  note "wine is not installed: the packed volra.exe was not run"
fi
note "ZIP checks passed"
