#!/usr/bin/env python3
"""Scratch directories for the volra benchmark.

  bench_dir.py make DIR PLAN --records N --files M [--same-name | --long-names | --utf8] [--seed S]
      Fills the new directory DIR with M files and the table BENCH.LOG of N
      record lines in the LOG layout ('92/10/05 12:34:56 RECV FOO.LZH'),
      and writes to PLAN the renames a non-stop forward run makes, in order,
      one "SOURCE TARGET" line each (upper-case names).  The M files are the
      download files of the records (a few missing, some in lower case) and
      unrelated files (some in lower case, a few of them holding a record's
      recognised name, so that the run meets clashes).  Every record has a
      date and time of its own; the recognised names are mostly distinct,
      or, with --same-name, all the same.  With --long-names each name word
      is 32,700 bytes without a "." (its first three characters are the
      extension, its first eight the stem).  With --utf8 the names are
      Japanese (katakana) and the table is saved as UTF-8, as Linux tools
      save it.  Each file holds its own original name, so that a later check
      can tell which file went where.

  bench_dir.py compare DIR EXPECTED
      Fails unless DIR holds the same files with the same contents as
      EXPECTED (names compared in upper case; the table and the error log
      are left out).
"""

import argparse
import datetime
import os
import random
import string
import sys

TABLE = "BENCH.LOG"
ERROR_LOG = "VOLRA105.ERR"
EXTENSIONS = ["LZH", "LZH", "LZH", "ZIP", "EXE", "TXT", "DAT", "ARC", "JPG", "COM"]
LAST_COUNTER = 128


def download_name(t):
    """X, year digit, month in hex, day, hour, minute tens, '.', minute units, seconds."""
    return "X%d%X%02d%02d%d.%d%02d" % (
        t.year % 10, t.month, t.day, t.hour, t.minute // 10, t.minute % 10, t.second)


def free_name(name, taken):
    """The name a forward run gives the file, or None when all 129 numbers are taken."""
    if name not in taken:
        return name
    base = name.split(".", 1)[0]
    for k in range(LAST_COUNTER + 1):
        candidate = "%s.%03d" % (base, k)
        if candidate not in taken:
            return candidate
    return None


def random_base(rng):
    alphabet = string.ascii_uppercase + string.digits
    return rng.choice(string.ascii_uppercase) + "".join(
        rng.choice(alphabet) for _ in range(rng.randint(3, 7)))


KATAKANA = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンガギグゲゴー"
LONG_WORD = 32700


def random_kana_base(rng):
    """Two to four katakana: at most eight bytes in Shift-JIS."""
    return "".join(rng.choice(KATAKANA) for _ in range(rng.randint(2, 4)))


def long_word(rng, ext):
    """A name word without a '.', and the recognised name it gives."""
    head = ext + "".join(rng.choice(string.ascii_uppercase + string.digits) for _ in range(5))
    return head + "X" * (LONG_WORD - len(head)), "%s.%s" % (head, ext)


def name_word(rng, name):
    """How a log writes the name: plain, with a mark or a prefix, or in lower case."""
    r = rng.random()
    if r < 0.08:
        return "+" + name
    if r < 0.14:
        return "(%d)%s" % (rng.randint(1, 999), name)
    if r < 0.20:
        return name.lower()
    return name


def write_file(directory, host_name):
    with open(os.path.join(directory, host_name), "w", encoding="utf-8") as f:
        f.write(host_name.upper() + "\n")


def make(args):
    rng = random.Random(args.seed)
    os.makedirs(args.dir)
    if args.files < args.records:
        sys.exit("bench_dir.py: --files must be at least --records")

    # One record a few minutes after the other: every date and time differs.
    t = datetime.datetime(1992, 10, 5, 12, 34, 56)
    times = []
    for _ in range(args.records):
        times.append(t)
        t += datetime.timedelta(seconds=rng.randint(1, 900))
    downloads = [download_name(t) for t in times]

    words = None  # the name words of the table, when they are not made from the names
    if args.same_name:
        names = ["SAMENAME.LZH"] * args.records
    elif args.long_names:
        pairs = [long_word(rng, rng.choice(EXTENSIONS)) for _ in range(args.records)]
        words = [word for word, _ in pairs]
        names = [name for _, name in pairs]
    else:
        names, seen = [], set()
        for i in range(args.records):
            if names and rng.random() < 0.03:
                names.append(rng.choice(names))  # a file received twice
                continue
            while True:
                base = random_kana_base(rng) if args.utf8 else random_base(rng)
                name = "%s.%s" % (base, rng.choice(EXTENSIONS))
                if name not in seen:
                    break
            seen.add(name)
            names.append(name)

    files = {}  # upper-case name -> host name
    missing = set()
    for i, name in enumerate(downloads):
        if rng.random() < 0.01:
            missing.add(i)  # deleted since the log was written
            continue
        files[name] = name.lower() if rng.random() < 0.1 else name

    # Unrelated files; a few hold a record's recognised name already.
    unrelated = args.files - len(files)
    distinct_names = sorted(set(names))
    clashing = set(rng.sample(distinct_names, min(len(distinct_names), unrelated // 100))) \
        if not args.same_name else set()
    for name in clashing:
        files[name] = name.lower() if rng.random() < 0.2 else name
    serial = 0
    while len(files) < args.files:
        serial += 1
        stem, ext = rng.choice([("MEMO", "TXT"), ("IMG", "JPG"), ("DATA", "DAT"), ("LOG", "TXT"), ("PIC", "MAG")])
        name = "%s%04d.%s" % (stem, serial, ext)
        if name in files:
            continue
        files[name] = name.lower() if rng.random() < 0.2 else name

    for host in files.values():
        write_file(args.dir, host)

    # The table: the records in order, with the lines a log holds between them.
    lines = []
    for i, (when, name) in enumerate(zip(times, names)):
        stamp = when.strftime("%y/%m/%d %H:%M:%S")
        if rng.random() < 0.05:
            lines.append("*** CONNECT 9600/ARQ ***")
        if rng.random() < 0.03:
            lines.append("%s LOGIN" % stamp)  # a record line without a name
        word = words[i] if words else name_word(rng, name)
        lines.append("%s RECV %s %d" % (stamp, word, rng.randint(1000, 900000)))
    with open(os.path.join(args.dir, TABLE), "wb") as f:
        if args.utf8:  # as a Linux editor saves it: LF line ends, no end mark
            f.write("".join(line + "\n" for line in lines).encode("utf-8"))
        else:
            f.write("".join(line + "\r\n" for line in lines).encode("ascii") + b"\x1a")

    # What a non-stop forward run does, record by record.
    taken = set(files) | {TABLE, ERROR_LOG}
    renames = []
    for i, (source, name) in enumerate(zip(downloads, names)):
        if i in missing:
            continue
        target = free_name(name, taken)
        if target is None:
            continue
        taken.discard(source)
        taken.add(target)
        renames.append((source, target))
    with open(args.plan, "w", encoding="utf-8") as f:
        f.writelines("%s %s\n" % r for r in renames)
    print("%d files, %d records, %d renames, %d download files missing" %
          (len(files), args.records, len(renames), len(missing)))


def contents(directory):
    found = {}
    for host in os.listdir(directory):
        name = host.upper()
        if name in (TABLE, ERROR_LOG):
            continue
        if name in found:
            sys.exit("bench_dir.py: %s holds %s twice" % (directory, name))
        with open(os.path.join(directory, host), "rb") as f:
            found[name] = f.read()
    return found


def compare(args):
    got, expected = contents(args.dir), contents(args.expected)
    if got == expected:
        return
    wrong = sorted(n for n in set(got) | set(expected) if got.get(n) != expected.get(n))
    for name in wrong[:10]:
        print("  %s: %r, expected %r" % (name, got.get(name), expected.get(name)), file=sys.stderr)
    sys.exit("bench_dir.py: %s differs from %s in %d names" % (args.dir, args.expected, len(wrong)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("make")
    p.add_argument("dir")
    p.add_argument("plan")
    p.add_argument("--records", type=int, required=True)
    p.add_argument("--files", type=int, required=True)
    kind = p.add_mutually_exclusive_group()
    kind.add_argument("--same-name", action="store_true")
    kind.add_argument("--long-names", action="store_true")
    kind.add_argument("--utf8", action="store_true")
    p.add_argument("--seed", type=int, default=1992)
    p.set_defaults(run=make)
    p = sub.add_parser("compare")
    p.add_argument("dir")
    p.add_argument("expected")
    p.set_defaults(run=compare)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
