#!/usr/bin/env bash
# Runs scripts/ensure_packages.sh over fake dpkg-query, id, apt-get and sleep
# commands (first on PATH) and checks which packages it takes for missing,
# what it asks apt-get for, and how it waits for a lock that another apt
# holds.  Nothing on the system is queried or installed.
# Usage: ensure_packages_test.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
script=$here/ensure_packages.sh
fail() { echo "ensure_packages_test: FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir "$bin"
# dpkg-query -W -f='${Status}' PKG prints the status in $scratch/status/PKG,
# or fails as for a package dpkg has never heard of.
cat >"$bin/dpkg-query" <<'FAKE'
#!/bin/bash
file=$FAKE_DIR/status/${!#}
[ -f "$file" ] || { echo "dpkg-query: no packages found matching ${!#}" >&2; exit 1; }
cat "$file"
FAKE
cat >"$bin/id" <<'FAKE'
#!/bin/bash
echo "$FAKE_UID"
FAKE
# apt-get records each call; "update" fails with the message of a held lock
# as many times as $scratch/update_locked says, or with $FAKE_UPDATE_ERROR.
cat >"$bin/apt-get" <<'FAKE'
#!/bin/bash
echo "$*" >>"$FAKE_DIR/apt.log"
if [ "$1" = update ]; then
  if [ -n "${FAKE_UPDATE_ERROR:-}" ]; then echo "E: $FAKE_UPDATE_ERROR" >&2; exit 100; fi
  left=$(cat "$FAKE_DIR/update_locked" 2>/dev/null || echo 0)
  if [ "$left" != 0 ]; then
    [ "$left" = always ] || echo $((left - 1)) >"$FAKE_DIR/update_locked"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    exit 100
  fi
fi
FAKE
cat >"$bin/sleep" <<'FAKE'
#!/bin/bash
echo "$1" >>"$FAKE_DIR/sleep.log"
FAKE
chmod +x "$bin"/*

# run UID PACKAGE... : runs the script, leaving its status in $status and
# its stderr in $scratch/err.
run() {
  local uid=$1
  shift
  rm -f "$scratch/apt.log" "$scratch/sleep.log"
  status=0
  FAKE_DIR=$scratch FAKE_UID=$uid PATH="$bin:$PATH" bash "$script" --for "the check" "$@" \
    >"$scratch/out" 2>"$scratch/err" || status=$?
  [ ! -s "$scratch/out" ] || fail "the script wrote to stdout: $(cat "$scratch/out")"
}

# Each package name is its dpkg status; "unknown" is no package dpkg knows.
mkdir "$scratch/status"
present=(installed triggers-pending triggers-awaited held)
absent=(unpacked half-configured half-installed config-files not-installed unknown)
printf 'install ok installed' >"$scratch/status/installed"
printf 'install ok triggers-pending' >"$scratch/status/triggers-pending"
printf 'install ok triggers-awaited' >"$scratch/status/triggers-awaited"
printf 'hold ok installed' >"$scratch/status/held"
printf 'install ok unpacked' >"$scratch/status/unpacked"
printf 'install ok half-configured' >"$scratch/status/half-configured"
printf 'install reinstreq half-installed' >"$scratch/status/half-installed"
printf 'deinstall ok config-files' >"$scratch/status/config-files"
printf 'unknown ok not-installed' >"$scratch/status/not-installed"

# Nothing missing: silent, status 0, no apt-get, as root or not.
for uid in 0 1000; do
  run "$uid" "${present[@]}"
  [ "$status" -eq 0 ] || fail "uid $uid, every package configured: status $status; stderr: $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "uid $uid, every package configured: stderr $(cat "$scratch/err")"
  [ ! -f "$scratch/apt.log" ] || fail "uid $uid, every package configured: apt-get ran: $(cat "$scratch/apt.log")"
done
echo "ensure_packages_test: ${present[*]}: counted as installed"

# Not root: names exactly the missing ones, installs nothing, fails.
run 1000 "${present[@]}" "${absent[@]}"
[ "$status" -eq 1 ] || fail "not root, packages missing: status $status"
grep -qxF "volra: missing Debian packages: ${absent[*]} (needed by the check)" "$scratch/err" ||
  fail "not root: stderr is $(cat "$scratch/err")"
[ ! -f "$scratch/apt.log" ] || fail "not root: apt-get ran: $(cat "$scratch/apt.log")"
echo "ensure_packages_test: ${absent[*]}: counted as missing"

# Root: one update, then one install of the missing ones that waits for the
# dpkg lock.
run 0 installed unpacked unknown
[ "$status" -eq 0 ] || fail "root: status $status; stderr: $(cat "$scratch/err")"
expected_apt='update -qq
install -y -qq -o DPkg::Lock::Timeout=600 unpacked unknown'
[ "$(cat "$scratch/apt.log")" = "$expected_apt" ] ||
  fail "root: apt-get was called as"$'\n'"$(cat "$scratch/apt.log")"$'\n'"instead of"$'\n'"$expected_apt"
grep -qxF "volra: installing unpacked unknown (needed by the check)" "$scratch/err" ||
  fail "root: stderr is $(cat "$scratch/err")"

# The lists' lock held for three tries: the update is tried again after
# each five seconds, then the install goes on.
echo 3 >"$scratch/update_locked"
run 0 unknown
[ "$status" -eq 0 ] || fail "update lock held three times: status $status; stderr: $(cat "$scratch/err")"
[ "$(grep -c '^update' "$scratch/apt.log")" -eq 4 ] || fail "update lock held three times: $(cat "$scratch/apt.log")"
grep -q '^install .*unknown$' "$scratch/apt.log" || fail "update lock held three times: no install"
[ "$(cat "$scratch/sleep.log")" = $'5\n5\n5' ] || fail "update lock held three times: slept $(cat "$scratch/sleep.log")"

# Held for good: gives up after ten minutes of waiting, with apt's message
# and status 100, and installs nothing.
echo always >"$scratch/update_locked"
run 0 unknown
[ "$status" -eq 100 ] || fail "update lock never free: status $status"
[ "$(wc -l <"$scratch/sleep.log")" -eq 120 ] || fail "update lock never free: slept $(wc -l <"$scratch/sleep.log") times"
grep -q 'Could not get lock' "$scratch/err" || fail "update lock never free: stderr is $(cat "$scratch/err")"
! grep -q '^install' "$scratch/apt.log" || fail "update lock never free: apt-get install ran"
rm "$scratch/update_locked"

# Any other failure of the update is not waited for.
FAKE_UPDATE_ERROR="Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease" run 0 unknown
[ "$status" -eq 100 ] || fail "update fails: status $status"
[ ! -f "$scratch/sleep.log" ] || fail "update fails: the script waited"
grep -q 'Failed to fetch' "$scratch/err" || fail "update fails: stderr is $(cat "$scratch/err")"
! grep -q '^install' "$scratch/apt.log" || fail "update fails: apt-get install ran"
echo "ensure_packages_test: as root: install with DPkg::Lock::Timeout=600, the update tried again while its lock is held"
