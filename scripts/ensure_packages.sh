#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing,
# when running as root; otherwise says what to install and fails.
# Usage: ensure_packages.sh [--for WHAT] PACKAGE...
# WHAT says what needs them ("the tests"); it goes into the one line printed
# to stderr before anything is installed.  Nothing is printed when every
# package is there.
#
# A package counts as there when dpkg has it configured: "installed", or
# waiting only for triggers ("triggers-pending", "triggers-awaited"), whatever
# its selection (install, hold).  While another apt or dpkg holds the lock,
# apt-get waits for it, up to ten minutes, instead of failing.
set -euo pipefail
why="volra"
if [ "${1:-}" = --for ]; then
  why=$2
  shift 2
fi
lock_wait=600
missing=()
for pkg in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) || status=
  case $status in
    *' ok installed' | *' ok triggers-pending' | *' ok triggers-awaited') ;;
    *) missing+=("$pkg") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "volra: missing Debian packages: ${missing[*]} (needed by $why)" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "volra: installing ${missing[*]} (needed by $why)" >&2
export DEBIAN_FRONTEND=noninteractive
# apt-get update takes the package lists' lock, which DPkg::Lock::Timeout
# does not cover: while another update holds it, try again every few seconds.
waited=0
until log=$(apt-get update -qq 2>&1 >/dev/null); do
  if ! grep -q 'Could not get lock' <<<"$log" || [ "$waited" -ge "$lock_wait" ]; then
    echo "$log" >&2
    exit 100
  fi
  sleep 5
  waited=$((waited + 5))
done
apt-get install -y -qq -o DPkg::Lock::Timeout="$lock_wait" "${missing[@]}" >/dev/null
