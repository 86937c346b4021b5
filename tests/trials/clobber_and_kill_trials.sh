#!/usr/bin/env bash
# Trials of two ways a file could be lost, made on real file systems with
# delays injected into volra's system calls (strace), as root:
#
#   bash tests/trials/clobber_and_kill_trials.sh [VOLRA] [TRIALS]
#
# 1. Another program writes the new name with care (the shell's noclobber)
#    while volra's rename is held up for a second: on bindfs renamed by the
#    user nobody over root's files (the kernel refuses each hard link), and on
#    exFAT through exfat-fuse (no hard links).  What it wrote must never be
#    replaced: either its write is refused, or volra's file takes the next
#    name.
# 2. A forward run killed between the link and the removal of a numbered
#    clash on bindfs, then `volra -R -N`: no file may be left under two names.
#
# Not part of the test run: it takes a few seconds a trial.  It prints each
# set's count of trials that went wrong, and exits 1 when there was any.
set -uo pipefail
volra="$(realpath "${1:-build/volra}")"
trials="${2:-20}"
[ "$(id -u)" = 0 ] || { echo "not root: the trials need mounts; nothing done"; exit 0; }
for tool in strace bindfs setpriv mkfs.exfat mount.exfat-fuse losetup fusermount; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; nothing done"; exit 0; }
done
work="$(mktemp -d)"
cleanup() {
  for m in "$work"/mnt-*; do mountpoint -q "$m" 2>/dev/null && { fusermount -u "$m" 2>/dev/null || umount -l "$m"; }; done
  [ -n "${loop:-}" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

wrong_total=0

# bindfs over a root-owned directory anyone may write in.
mkdir -p "$work/src" "$work/mnt-bindfs"
bindfs "$work/src" "$work/mnt-bindfs"
# exFAT on a loop device, through exfat-fuse.
truncate -s 64M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
loop="$(losetup -f --show "$work/exfat.img")"
mkdir -p "$work/mnt-exfat"
mount.exfat-fuse -o allow_other,umask=0 "$loop" "$work/mnt-exfat" >/dev/null 2>&1 || { echo "exfat-fuse did not mount"; exit 1; }

# clobber_trial DIR AS_NOBODY: 0 when nothing was replaced.
clobber_trial() {
  local dir="$1" nobody="$2"
  rm -rf "$dir" && mkdir "$dir" && chmod 777 "$dir"
  printf '92/10/05 12:34:56 RECV FOO.LZH\r\n' >"$dir/MIXTURE"
  echo "orig download" >"$dir/X2A05123.456"
  local run=(strace -f -o /dev/null -e inject=renameat:delay_enter=1000000)
  [ "$nobody" = yes ] && run+=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  (cd "$dir" && { yes '' | "${run[@]}" "$volra" -N >/dev/null 2>&1; }) &
  local pid=$!
  sleep 0.5
  local wrote=no
  (set -o noclobber; echo "another program's file" >"$dir/FOO.LZH") 2>/dev/null && wrote=yes
  wait "$pid"
  local theirs
  theirs="$(grep -l "another program's file" "$dir"/* 2>/dev/null | wc -l)"
  if [ "$wrote" = yes ] && [ "$theirs" != 1 ]; then return 1; fi
  # The download file is under one name or another, whole.
  [ "$(grep -l "orig download" "$dir"/* 2>/dev/null | wc -l)" = 1 ] || return 1
  return 0
}

for set in "bindfs as nobody:$work/mnt-bindfs/pl:yes" "exFAT:$work/mnt-exfat/pl:no"; do
  IFS=: read -r name dir nobody <<<"$set"
  wrong=0 refused=0
  for ((i = 1; i <= trials; i++)); do
    clobber_trial "$dir" "$nobody" || wrong=$((wrong + 1))
    [ -f "$dir/FOO.000" ] || refused=$((refused + 1))
  done
  printf '%-28s %3d trials, %d replaced or lost (the careful write refused in %d)\n' \
    "noclobber, $name:" "$trials" "$wrong" "$refused"
  wrong_total=$((wrong_total + wrong))
done

# A forward run killed between link and unlink of the numbered clash.  The
# names are counted below bindfs, whose own file status may be old.
wrong=0 caught=0
for ((i = 1; i <= trials * 2; i++)); do
  dir="$work/mnt-bindfs/kill"
  rm -rf "$dir" && mkdir "$dir"
  printf '92/10/05 12:34:56 RECV DUP.LZH\r\n92/10/05 12:34:57 RECV DUP.LZH\r\n' >"$dir/MIXTURE"
  echo "file A" >"$dir/X2A05123.456"
  echo "file B" >"$dir/X2A05123.457"
  (cd "$dir" && { yes '' | strace -f -o /dev/null -e inject=unlinkat:delay_enter=1000000 "$volra" -N >/dev/null 2>&1; }) 2>/dev/null &
  pid=$!
  sleep 1.5
  # volra first: a tracer killed first lets its call go on.
  pkill -9 -f "^$volra -N" 2>/dev/null
  sleep 0.1
  pkill -9 -P "$pid" strace 2>/dev/null
  wait "$pid" 2>/dev/null
  below="$work/src/kill"
  # Only a kill that left the second file under both names is a trial.
  [ -e "$below/DUP.000" ] && [ "$below/DUP.000" -ef "$below/X2A05123.457" ] || continue
  caught=$((caught + 1))
  (cd "$dir" && { yes '' | "$volra" -R -N >/dev/null 2>&1; })
  linked="$(find "$below" -type f -links +1 | wc -l)"
  names="$(cd "$below" && ls | tr '\n' ' ')"
  if [ "$linked" != 0 ] || [ "$names" != "MIXTURE VOLRA105.ERR X2A05123.456 X2A05123.457 " ]; then
    wrong=$((wrong + 1))
    echo "  kill trial $i: left $names(files under two names: $linked)"
  fi
done
printf '%-28s %3d kills left a file under two names; after -R, %d still had one or were not back\n' \
  "kill, then -R, bindfs:" "$caught" "$wrong"
wrong_total=$((wrong_total + wrong))
[ "$wrong_total" = 0 ]
