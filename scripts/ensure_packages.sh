#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing,
# when running as root; otherwise says what to install and fails.
# Usage: ensure_packages.sh [--for WHAT] PACKAGE...
# WHAT says what needs them ("the tests"); it goes into the one line printed
# to stderr before anything is installed.  Nothing is printed when every
# package is there.
set -euo pipefail
why="volra"
if [ "${1:-}" = --for ]; then
  why=$2
  shift 2
fi
missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "volra: missing Debian packages: ${missing[*]} (needed by $why)" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "volra: installing ${missing[*]} (needed by $why)" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq "${missing[@]}" >/dev/null
