# The benchmark's cases on FUSE media: exFAT (exfat-fuse), FAT (fusefat) and
# NTFS (ntfs-3g), each on a loop device over an image that the case makes,
# fills and mounts itself.  Sourced by run_bench.sh, whose $src, $work,
# $volra, $measure, $safe_loop and $have_strace it uses, and measure_into and
# median; it adds media_case and media_cleanup.
#
# A case makes a directory of 3,000 records and 6,000 files with
# bench_dir.py, puts it on a new volume once (exFAT and NTFS through their
# driver, FAT offline with mtools), and then, VOLRA_BENCH_MEDIA_ROUNDS times
# (default 3), in alternating order, runs each of three programs on a fresh
# copy of the image, attached and mounted for that run alone: volra
# (`volra -N -M BENCH.LOG`, keys from `yes ''`), volra_bench_safe_loop (one
# read of the directory's notices and the rename's calls per pair: `plain`
# renameat on exFAT and FAT, `link` linkat and unlinkat on NTFS) and
# lstat_rename.py (os.lstat of the new name, then os.rename).  Mounting and
# unmounting are not timed.  In the first round the directories volra and the
# C loop left must be the same.  When they are not, or a program fails, the
# case stops with one line saying so and run_bench.sh fails after the other
# cases (the figures themselves never make it fail).  One more volra run, on
# a fresh copy and not timed, under `strace -c -f`, gives the system calls
# per record (all, and the status calls) and the refused calls.
#
# Without root, without /dev/fuse or without a driver or tool, a case prints
# one line saying why it is skipped.  media_cleanup, run from the EXIT trap,
# unmounts what the cases mounted, waits for the drivers to end and detaches
# the loop devices they attached: none other is touched.
# shellcheck shell=bash
# shellcheck disable=SC2154 # src, work, volra, safe_loop, have_strace: run_bench.sh's

media_rounds="${VOLRA_BENCH_MEDIA_ROUNDS:-3}"
media_size=128M
media_header_done=no
declare -A media_drivers=() # mount point -> the driver's process ids
declare -A media_images=()  # loop device -> the image attached to it
media_device=""             # the device media_attach attached last
media_failure=""            # why media_run's program failed, or nothing

# media_why_not KIND: prints why the case cannot run here, or nothing.
media_why_not() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "making and mounting volumes needs root"
    return
  fi
  local needs
  case "$1" in
    exfat) needs="mkfs.exfat:exfatprogs mount.exfat-fuse:exfat-fuse" ;;
    fat) needs="mkfs.vfat:dosfstools fusefat:fusefat mcopy:mtools" ;;
    ntfs) needs="mkntfs:ntfs-3g ntfs-3g:ntfs-3g" ;;
  esac
  [ "$1" != fat ] || command -v mcopy >/dev/null ||
    bash "$src/scripts/ensure_packages.sh" --for "the benchmark's fat case" mtools >&2 || true
  local need
  for need in $needs losetup:mount; do
    if ! PATH="$PATH:/usr/sbin:/sbin" command -v "${need%%:*}" >/dev/null; then
      echo "${need%%:*} is not installed (Debian package ${need#*:})"
      return
    fi
  done
  if [ ! -c /dev/fuse ] || ! { : <>/dev/fuse; } 2>/dev/null; then echo "no FUSE here: /dev/fuse cannot be opened"; fi
}

# media_sequence KIND: the calls of the safe rename on the medium, the C
# loop's MODE: plain renameat on all three, the sequence volra makes there
# in a still directory (a link on NTFS, or a placeholder, only for a
# directory's first rename and where another program is at work).
media_sequence() {
  echo plain
}

# media_quietly COMMAND...: runs it with its output kept in
# $work/media/driver.txt, shown only when it fails.
media_quietly() {
  "$@" >"$work/media/driver.txt" 2>&1 && return
  echo "$1 failed:" >&2
  tail -n 5 "$work/media/driver.txt" >&2
  return 1
}

# media_type MOUNT_POINT: the type of what is mounted there (nothing when
# nothing is), from /proc/self/mountinfo.
media_type() {
  awk -v dir="$1" '$5 == dir { for (i = 7; $i != "-"; i++) {} type = $(i + 1) } END { print type }' /proc/self/mountinfo
}

# media_attach IMAGE: attaches IMAGE to a free loop device and sets
# media_device to the device.
media_attach() {
  media_device="$(losetup --find --show "$1")"
  media_images[$media_device]="$1"
}

# media_detach DEVICE: detaches the device while it still shows our image.
media_detach() {
  local backing
  backing="$(cat "/sys/block/${1#/dev/}/loop/backing_file" 2>/dev/null || true)"
  if [ "$backing" = "${media_images[$1]}" ]; then losetup -d "$1"; fi
  unset 'media_images[$1]'
}

# media_mount KIND DEVICE MOUNT_POINT: mounts the device with the medium's
# driver (which goes into the background) and notes the driver's process,
# found by its program and the mount point among its arguments.  Fails
# unless the mount shows, as fuseblk for exFAT and NTFS.
media_mount() {
  local kind="$1" device="$2" dir="$3" driver
  mkdir -p "$dir"
  case "$kind" in
    exfat) driver=mount.exfat-fuse; media_quietly mount.exfat-fuse "$device" "$dir" ;;
    fat) driver=fusefat; media_quietly fusefat -o rw+ "$device" "$dir" ;;
    ntfs) driver=ntfs-3g; media_quietly ntfs-3g "$device" "$dir" ;;
  esac
  local p arg pids="" program
  program="$(readlink -f "$(command -v "$driver")")"
  for p in /proc/[0-9]*; do
    [ "$(readlink -f "$p/exe" 2>/dev/null)" = "$program" ] || continue
    while IFS= read -r -d '' arg; do
      if [ "$arg" = "$dir" ]; then pids="$pids ${p#/proc/}"; fi
    done 2>/dev/null <"$p/cmdline"
  done
  media_drivers[$dir]="$pids"
  if [ -z "$pids" ]; then
    echo "$driver: no process of it has $dir among its arguments" >&2
    return 1
  fi
  local type
  type="$(media_type "$dir")"
  if [ -z "$type" ] || { [ "$kind" != fat ] && [ "$type" != fuseblk ]; }; then
    echo "$driver: $dir mounted as '${type:-nothing}', not as expected" >&2
    return 1
  fi
}

# media_unmount MOUNT_POINT: unmounts it (waiting a little while it is busy,
# at last lazily) and waits until its driver has ended, which writes the last
# of the image as it ends.
media_unmount() {
  local dir="$1" attempt pid
  for ((attempt = 0; attempt < 50; attempt++)); do
    [ -n "$(media_type "$dir")" ] || break
    umount "$dir" 2>/dev/null || sleep 0.1
  done
  [ -z "$(media_type "$dir")" ] || umount -l "$dir"
  for pid in ${media_drivers[$dir]:-}; do
    for ((attempt = 0; attempt < 600; attempt++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "the driver $pid has not ended a minute after the unmount; ending it" >&2
      kill "$pid" 2>/dev/null || true
      while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    fi
  done
  unset 'media_drivers[$dir]'
}

# media_cleanup: what is still mounted or attached by the cases, undone.
media_cleanup() {
  local dir device
  for dir in "${!media_drivers[@]}"; do media_unmount "$dir" || true; done
  for device in "${!media_images[@]}"; do media_detach "$device" || true; done
}

# media_make KIND IMAGE: the case's directory (made in $work/media/KIND.src)
# on a new volume in IMAGE, as BENCH at its root.
media_make() {
  local kind="$1" image="$2"
  truncate -s "$media_size" "$image"
  case "$kind" in
    exfat)
      media_quietly mkfs.exfat "$image"
      media_attach "$image"
      media_mount exfat "$media_device" "$work/media/mnt"
      cp -a "$work/media/$kind.src/BENCH" "$work/media/mnt/"
      media_unmount "$work/media/mnt"
      media_detach "$media_device"
      ;;
    fat)
      media_attach "$image"
      media_quietly mkfs.vfat "$media_device"
      media_detach "$media_device"
      media_quietly mcopy -s -i "$image" "$work/media/$kind.src/BENCH" ::/
      ;;
    ntfs)
      media_attach "$image"
      media_quietly mkntfs -F -Q -q "$media_device"
      media_mount ntfs "$media_device" "$work/media/mnt"
      cp -a "$work/media/$kind.src/BENCH" "$work/media/mnt/"
      media_unmount "$work/media/mnt"
      media_detach "$media_device"
      ;;
  esac
}

# media_run KIND WHO [KEEP]: runs WHO (volra, loop, python or strace) on a
# fresh copy of the case's image and, for the timed ones, appends its figures
# ("wall_s user_s maxrss_kib") to $work/media/WHO.times.  With KEEP the
# directory it left is copied to $work/media/KEEP (FAT offline, with mtools,
# after the unmount).  When the program fails, its messages go to standard
# error and media_failure says so (it is empty otherwise): the volume is
# undone all the same.
media_run() {
  local kind="$1" who="$2" keep="${3:-}" run="$work/media/run.img" figures
  local dir="$work/media/mnt/BENCH" program=()
  cp --sparse=always "$work/media/$kind.img" "$run"
  sync -f "$run"
  media_attach "$run"
  media_mount "$kind" "$media_device" "$work/media/mnt"
  case "$who" in
    volra) program=("$volra" -N -M BENCH.LOG) ;;
    loop) program=("$safe_loop" "$(media_sequence "$kind")" "$dir" "$work/media/$kind.plan") ;;
    python) program=(python3 "$src/bench/lstat_rename.py" "$dir" "$work/media/$kind.plan") ;;
  esac
  media_failure=""
  if [ "$who" = strace ]; then
    (cd "$dir" && { yes '' || true; } | strace -c -f -o "$work/media/strace" "$volra" -N -M BENCH.LOG >"$work/out") ||
      { media_failure="volra under strace failed"; tail -n 5 "$work/out" >&2; }
  else
    # measure_into ends the shell it runs in when the program fails: here, a subshell.
    (measure_into figures "$dir" "${program[@]}" && echo "$figures" >>"$work/media/$who.times") ||
      media_failure="$who failed"
  fi
  if [ -n "$keep" ] && [ -z "$media_failure" ] && [ "$kind" != fat ]; then cp -a "$dir" "$work/media/$keep"; fi
  media_unmount "$work/media/mnt"
  media_detach "$media_device"
  if [ -n "$keep" ] && [ -z "$media_failure" ] && [ "$kind" = fat ]; then
    mkdir "$work/media/$keep.out"
    # fusefat leaves the second FAT entry as mtools does not expect it.
    MTOOLS_SKIP_CHECK=1 mcopy -s -i "$run" ::/BENCH "$work/media/$keep.out/"
    mv "$work/media/$keep.out/BENCH" "$work/media/$keep"
    rmdir "$work/media/$keep.out"
  fi
  rm -f "$run"
}

# media_calls RECORDS: from the strace run, "all status linkat renameat2
# renameat mknodat openat": the calls per record, all and the status calls,
# and the refused calls of the five.
media_calls() {
  awk -v r="$1" '$NF == "total" { total = $4 }
    $1 ~ /^[0-9.]+$/ && $NF != "total" { calls[$NF] = $4; errors[$NF] = (NF == 6 ? $5 : 0) }
    END {
      status = calls["newfstatat"] + calls["fstat"] + calls["statx"] + calls["lstat"] + calls["stat"]
      printf "%.2f %.2f %d %d %d %d %d\n", total / r, status / r, errors["linkat"], errors["renameat2"],
        errors["renameat"], errors["mknodat"], errors["openat"]
    }' "$work/media/strace"
}

# media_stop KIND WHY: ends a case that went wrong, with one line saying why;
# media_failed tells run_bench.sh to fail once the other cases have run.
media_failed=no
media_stop() {
  echo "$1: stopped: $2"
  # shellcheck disable=SC2034 # run_bench.sh reads it
  media_failed=yes
  rm -rf "${work:?}/media"
}

# media_case KIND: prints the case's row and its targets, or why it is skipped
# or stopped.
media_case() {
  local kind="$1" records=3000 files=6000 why
  why="$(media_why_not "$kind")"
  if [ -n "$why" ]; then
    echo "$kind: skipped: $why"
    return
  fi
  rm -rf "${work:?}/media"
  mkdir -p "$work/media/$kind.src"
  python3 "$src/bench/bench_dir.py" make "$work/media/$kind.src/BENCH" "$work/media/$kind.plan" \
    --records "$records" --files "$files" >"$work/media/$kind.made"
  media_make "$kind" "$work/media/$kind.img"
  local i who order
  for ((i = 1; i <= media_rounds; i++)); do
    case $((i % 3)) in
      1) order="loop volra python" ;;
      2) order="volra python loop" ;;
      0) order="python loop volra" ;;
    esac
    for who in $order; do
      if [ "$i" -eq 1 ] && [ "$who" != python ]; then media_run "$kind" "$who" "$who.left"; else media_run "$kind" "$who"; fi
      if [ -n "$media_failure" ]; then
        media_stop "$kind" "$media_failure in round $i (its messages are above)"
        return
      fi
    done
    if [ "$i" -eq 1 ]; then
      if ! python3 "$src/bench/bench_dir.py" compare "$work/media/volra.left" "$work/media/loop.left"; then
        media_stop "$kind" "volra left the directory otherwise than the C loop did (the names are above)"
        return
      fi
      rm -rf "$work/media/volra.left" "$work/media/loop.left"
    fi
  done
  local v c p calls="- - - - - - -"
  v="$(cut -d' ' -f1 "$work/media/volra.times" | median)"
  c="$(cut -d' ' -f1 "$work/media/loop.times" | median)"
  p="$(cut -d' ' -f1 "$work/media/python.times" | median)"
  if [ "$have_strace" = yes ]; then
    media_run "$kind" strace
    if [ -n "$media_failure" ]; then
      media_stop "$kind" "$media_failure (its messages are above)"
      return
    fi
    calls="$(media_calls "$records")"
  fi
  local seq
  seq="$(media_sequence "$kind")"
  if [ "$media_header_done" = no ]; then
    printf '%-9s %7s %7s %6s %-5s %9s %9s %9s %7s %7s %9s %8s  %s\n' medium records files rounds loop "volra s" \
      "loop s" "python s" "v/loop" "v/py" "calls/rec" "stat/rec" "refused: linkat renameat2 renameat mknodat openat"
    media_header_done=yes
  fi
  awk -v n="$kind" -v r="$records" -v f="$files" -v k="$media_rounds" -v seq="$seq" -v v="$v" -v c="$c" -v p="$p" \
      -v calls="$calls" 'BEGIN {
    split(calls, s, " ")
    printf "%-9s %7d %7d %6d %-5s %9.3f %9.3f %9.3f %7.2f %7.2f %9s %8s  %15s %9s %8s %7s %6s\n", n, r, f, k, seq,
      v, c, p, v / c, v / p, s[1], s[2], s[3], s[4], s[5], s[6], s[7]
    say(n ": volra at most 1.1 times the C loop", v / c, 1.1)
    say(n ": volra at most 1.2 times the Python loop", v / p, 1.2)
    if (s[1] == "-") exit
    say(n ": system calls per record, the rename included, at most 3", s[1], 3)
    refused = (s[3] <= 1 && s[4] <= 1)
    printf "%-62s %11s %s\n", n ": refused linkat, renameat2, at most 1 each", s[3] " and " s[4], (refused ? "met" : "MISSED")
  }
  function say(what, value, most) { printf "%-62s %8.2f    %s\n", what, value, (value <= most ? "met" : "MISSED") }'
  rm -rf "${work:?}/media"
}
