#!/bin/bash
# Builds the Debian package in a configured build tree and checks it end to
# end: the man page lint, the package's fields (dpkg-deb -I) and contents
# (dpkg-deb -c), the packed volra's -H output, and, when run as root, an
# install with dpkg -i, `volra -H` from PATH and a clean removal with dpkg -r.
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
is_root=false
[ "$(id -u)" -eq 0 ] && is_root=true

# --- Tools -----------------------------------------------------------------
# command -> the Debian package that provides it.  The first two are needed;
# the other two add mandoc's lint and man-db's checks of the man page.
declare -A needed=([dpkg-shlibdeps]=dpkg-dev [groff]=groff-base)
declare -A wanted=([mandoc]=mandoc [man]=man-db)
missing=()
for tool in "${!needed[@]}"; do
  command -v "$tool" >/dev/null || missing+=("${needed[$tool]}")
done
if $is_root; then
  for tool in "${!wanted[@]}"; do
    command -v "$tool" >/dev/null || missing+=("${wanted[$tool]}")
  done
fi
if [ ${#missing[@]} -gt 0 ]; then
  $is_root || fail "missing Debian packages: ${missing[*]} (install them, or run as root)"
  note "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || fail "apt-get update failed"
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    fail "apt-get install ${missing[*]} failed"
fi
for tool in cmake cpack dpkg dpkg-deb "${!needed[@]}"; do
  command -v "$tool" >/dev/null || fail "$tool is still not available"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)

# --- Man page ----------------------------------------------------------------
bash "$here/lint_man_page.sh" "$here/volra.1" "$version" || fail "the man page lint failed"

# --- Build and pack ------------------------------------------------------------
cmake --build "$build" --target volra -j"$(nproc)" >/dev/null || fail "building volra failed"
out=$build/deb
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out") || fail "cpack -G DEB failed"
deb=$out/volra_${version}_${arch}.deb
[ -f "$deb" ] || fail "cpack made no $deb; $out holds: $(ls "$out")"
note "built $deb"

# --- Fields ------------------------------------------------------------------
dpkg-deb -I "$deb" || fail "dpkg-deb -I cannot read $deb"
field() { dpkg-deb -f "$deb" "$1"; }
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
depends=$(field Depends)
[[ $depends =~ (^|,\ *)libc6\ \(\>=\ [0-9] ]] ||
  fail "field Depends is '$depends': no versioned libc6 from dpkg-shlibdeps"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ "$summary" = "give downloaded X#######.### files back their own names" ] ||
  fail "the description's summary line is '$summary'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "the description has no extended paragraph"
grep -q '^ \.$' <<<"$description" && fail "the description holds more than one paragraph"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE '^(\./)?md5sums$' || fail "the package has no md5sums"

# --- Contents ------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c cannot read $deb"
echo "$listing"
# perms owner/group size date time path
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort -k3)
expected_files='-rwxr-xr-x root/root ./usr/bin/volra
-rw-r--r-- root/root ./usr/share/man/man1/volra.1'
[ "$files" = "$expected_files" ] ||
  fail "the package holds the files"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
dirs=$(awk '$1 ~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort -k3)
expected_dirs='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/'
[ "$dirs" = "$expected_dirs" ] ||
  fail "the package holds the directories"$'\n'"$dirs"$'\n'"instead of"$'\n'"$expected_dirs"

# --- The packed program ----------------------------------------------------------
scratch=$(mktemp -d)
installed=false
cleanup() {
  if $installed; then
    echo "check_package: removing the volra package after a failure" >&2
    dpkg -r volra >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# `volra -H` with redirected output: the banner, an empty line and the usage
# text, Shift-JIS with CR LF line ends, and exit status 0.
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

# check_help LABEL COMMAND...: runs the command in an empty directory.
check_help() {
  local label=$1 status=0 run=$scratch/run
  shift
  rm -rf "$run" && mkdir "$run"
  (cd "$run" && "$@" -H </dev/null >"$scratch/help" 2>"$scratch/help.err") || status=$?
  [ "$status" -eq 0 ] || fail "$label -H exited with status $status; stderr: $(cat "$scratch/help.err")"
  cmp -s "$expected_help" "$scratch/help" ||
    fail "$label -H printed other bytes than the banner and usage text:"$'\n'"$(od -c "$scratch/help" | head -20)"
  [ -z "$(ls -A "$run")" ] || fail "$label -H left files behind: $(ls -A "$run")"
  note "$label -H: banner and usage text, exit status 0"
}

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
cmp -s "$here/volra.1" "$scratch/root/usr/share/man/man1/volra.1" ||
  fail "the packed man page differs from packaging/volra.1"
check_help "the packed volra" "$scratch/root/usr/bin/volra"

# --- Install, run from PATH, remove ------------------------------------------------
if ! $is_root; then
  note "not root: dpkg -i, volra -H from PATH and dpkg -r were NOT checked"
  note "package checks passed (without installing)"
  exit 0
fi

status=$(dpkg-query -W -f='${Status}' volra 2>/dev/null || true)
case $status in
  "" | *not-installed*) ;;
  *) fail "a volra package is already on this machine ($status); remove it first with dpkg -r volra" ;;
esac
other=$(command -v volra || true)
[ -z "$other" ] || fail "another volra is on PATH ($other); it would hide the packaged one"

installed=true
dpkg -i "$deb" || fail "dpkg -i $deb failed"
[ "$(dpkg-query -W -f='${Status} ${Version}' volra)" = "install ok installed $version" ] ||
  fail "dpkg does not list volra $version as installed"
dpkg --verify volra || fail "dpkg --verify finds the installed files changed"
hash -r
[ "$(command -v volra)" = /usr/bin/volra ] || fail "volra on PATH is '$(command -v volra)', not /usr/bin/volra"
check_help "volra from PATH" volra
if [ -f /usr/share/man/man1/volra.1 ]; then
  [ "$(man -w volra)" = /usr/share/man/man1/volra.1 ] || fail "man -w volra finds '$(man -w volra)'"
  note "man -w volra: /usr/share/man/man1/volra.1"
elif grep -qs '^path-exclude=*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  note "this machine's dpkg excludes man pages: the installed man page was not checked"
else
  fail "dpkg -i did not install /usr/share/man/man1/volra.1"
fi

dpkg -r volra || fail "dpkg -r volra failed"
installed=false
status=$(dpkg-query -W -f='${Status}' volra 2>/dev/null || true)
case $status in
  "" | *not-installed*) ;;
  *) fail "after dpkg -r, dpkg still lists volra: $status" ;;
esac
for path in /usr/bin/volra /usr/share/man/man1/volra.1; do
  [ ! -e "$path" ] || fail "dpkg -r left $path behind"
done
hash -r
[ -z "$(command -v volra || true)" ] || fail "volra is still on PATH after dpkg -r"
note "dpkg -i, volra -H from PATH and dpkg -r: clean"
note "package checks passed"
