#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/).

Each seed is a readable case laid out as its target reads its bytes; see the
comment at the top of each <target>_fuzz.cpp.  Run it again after changing a
layout: python3 fuzz/make_seeds.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def sjis(text):
    return text.encode("cp932")


def short(b):
    assert len(b) < 256
    return bytes([len(b)]) + b


def text_seed(n, start, delimiter_choice, find, s):
    return struct.pack("<hhB", n, start, delimiter_choice) + short(find) + s


def names_seed(date, time, next_word, word, find=b"*", replacement=b"_"):
    return short(date) + short(time) + short(next_word) + find.ljust(2)[:2] + replacement.ljust(2)[:2] + word


def run_seed(modes, keys, table):
    assert len(keys) < 16
    return bytes([modes | len(keys) << 4]) + b"".join(keys) + table


def keys_seed(charset, waits, typed, gaps=b""):
    """Typed bytes; charset 0 UTF-8, 1 EUC-JP, 2 Shift-JIS; gaps in ms before the first bytes."""
    return bytes([charset, waits]) + short(gaps) + typed


def typed_keys_seed(charset, waits, *keys):
    """Keys typed apart from each other; each key is (kind, a, more bytes)."""
    return bytes([0x80 | charset, waits]) + b"".join(bytes([kind, a]) + more for kind, a, more in keys)


def screen_seed(columns, rows, flags, *operations):
    return bytes([columns, rows, flags]) + b"".join(operations)


def write(text):
    return b"\x00" + short(text)


LINE_END, CLEAR, SHOW_AGAIN = b"\x03", b"\x04", b"\x07"


def ink(yellow):
    return b"\x05" + bytes([yellow])


def resize(columns, rows):
    return b"\x06" + bytes([columns, rows])


def crlf(*lines):
    return b"".join(sjis(line) + b"\r\n" for line in lines)


SEEDS = {
    "text": [
        text_seed(3, 2, 1, b".", sjis("ＡＢ.LZH")),
        text_seed(2, 1, 1, b"CD", b"  AB  CD "),
        text_seed(0, 1, 0, sjis("　"), sjis("AB　CD")),
        text_seed(-1, 0, 1, b"", sjis("ABC　 ")),
        text_seed(1, 3, 1, b"\x81", b"AB\x81"),
        text_seed(4, 1, 1, b"o", sjis("ｆｏｏ.lzh") + b"\x83\x61"),
        text_seed(-5, -3, 1, b"\x83\x61", b"\x83\x61a\x82\x81 \xa1\xdf"),
        text_seed(32767, 32767, 1, b" ", b"A B " * 64),
    ],
    "names": [
        names_seed(b"92/10/05", b"12:34:56", b"", b"FOO.LZH"),
        names_seed(b"99/01/31", b"23:59:07", b"", b"(123)FOOBAR.LZH"),
        names_seed(b"92-10-05", b"12:34", b"", b"[DL]LONGERNAME.ZIP"),
        names_seed(b"92/00/05", b"12:34:56", b".LZH", b"FOO"),
        names_seed(b"92/ 7/05", b"1", b"", b"+FOO.LZH"),
        names_seed(b"92/AB/05", b"", b"", sjis("ＡＢＣＤＥＦＧＨＩ.LZH")),
        names_seed(b"92/&7/05", b"12:34:56", b"", b"[FOO].LZH"),
        names_seed(b"92/-1/05", b"12:34:56", b"", b"A*B?C*.TXT", b"?", b"\x82\x60"),
        names_seed(b"92/1.5/05", b"12:34:56", b"", b"SUB\\FOO.C"),
        names_seed(sjis("92/１２/05"), b"12:34:56", b"", b"README."),
    ],
    # First byte: 0xN1 puts the rest just across the reader's first block
    # boundary, starting N bytes before it.
    "table": [
        b"\x00" + crlf("92/10/05 12:34:56 RECV FOO.LZH", "", "*** CONNECT ***", "99/01/31 23:59:07 RECV BAR.ZIP")
        + b"\x1a",
        b"\x00" + b"92/10/05 12:34:56 RECV FOO.LZH\n99/01/31 23:59:07 RECV BAR.ZIP\n",
        b"\x00" + b"A\0B\r\0\nC\n\rD\r\n\r\nE\rF",
        b"\x00" + b"\x1aNEVER READ\r\n",
        b"\x00" + b"LINE\n\r\n\rSTILL THE SAME LINE\r",
        b"\x00" + sjis("92/10/05 12:34:56 受信 ファイル.LZH\r\n"),
        b"\x11" + b"\r\n\r\nX",
        b"\x21" + b"AB\rCD\n\rEF\x1a",
        b"\xf1" + crlf("92/10/05 12:34:56 RECV FOO.LZH") * 4,
        # A UTF-8 table, as Linux tools save it, with a character CP932 lacks.
        b"\x00" + "92/10/05 12:34:56 RECV ゲーム.LZH\n92/10/05 12:34:57 RECV café.TXT\n".encode("utf-8"),
        b"\x00" + b"\xef\xbb\xbf" + "ｱｲｳ\r\n\x1a\xff".encode("utf-8"),
        # UTF-8 lines whose Shift-JIS form is just as long as a text can be, and a byte longer.
        b"\x00" + b"A" * 32765 + "あ\n".encode("utf-8") + "ｱ".encode("utf-8") * 10,
        b"\x00" + b"B" * 32766 + "あ\r\n".encode("utf-8"),
    ],
    "keys": [
        keys_seed(0, 0x00, b"\x1b[A\x1b[1;5C\x1bOB\x1b\x1b[DY\r"),
        keys_seed(0, 0x00, "あ認ｱ".encode("utf-8") + b"\xf0\x9f\x98\x80\xff\x80Y\xe3\x81", b"\x00\x14\x14\x3c"),
        keys_seed(0, 0x55, b"\x1b[15~\x1b[[A\x1bOP\x1b[2~N", b"\x00\x00\x00\x00\x33"),
        keys_seed(0, 0x0f, b"\x1bx\x1b[\x1bO", b"\x00\x00\x64\x00\x64"),
        keys_seed(1, 0x00, b"\xa4\xa2\x8e\xb1\xad\xa1\x8f\xb0\xa1\xc7\xa7\xa4Y\x1b[A", b"\x00" * 10 + b"\x14"),
        keys_seed(2, 0x00, b"\x82\xa0\xb1\x94\x46\x1b[A\x81", b"\x00\x00\x00\x0a\x3c"),
        keys_seed(2, 0xaa, b"\x03\x1a\x1c\x11\x13\r\x7f\x82\x0d"),
        typed_keys_seed(0, 0x00, (0, ord("Y"), b""), (1, 0, b""), (2, 2, b"\x03" + b"1;5"), (3, 0, b""),
                        (4, 7, b"\x00\x02" + b"15"), (5, 1, b"\x60"), (6, 0x63, b"\x01\x81")),
        typed_keys_seed(1, 0x33, (5, 3, b"\x20"), (4, 2, b"\x02"), (7, 0x0f, b"\x02\x21\x21"), (0, 13, b"")),
        typed_keys_seed(2, 0xf0, (5, 0x20, b"\x10"), (7, 0x02, b"\x01\x41"), (0, ord("n"), b"")),
    ],
    "screen": [
        screen_seed(80, 24, 0, write(b"Hello\tworld\r\n" + sjis("ファイル名") + b"\x83\x9f\x84\xa0"), LINE_END,
                    ink(1), write(b"Y" * 80), LINE_END, write(b"\x1d\x1dN\x07"), ink(0)),
        screen_seed(60, 20, 0, write(b"A" * 70 + sjis("受信")), resize(40, 10), write(b"\x1e\x1f\x0b\x1c\x1d"),
                    resize(100, 30), SHOW_AGAIN),
        screen_seed(40, 10, 1, write(b"\x83\x9f" * 25 + b"\t\t"), write(b"\r" * 12 + b"\x1e" * 5),
                    resize(39, 9), write(b"X" * 39 + b"\x82\xa0"), CLEAR),
        screen_seed(10, 5, 0, write(b"ABCDEFGHI" + sjis("あいうえお") + b"]"), write(b"\x1d" * 12 + b"\x1c" * 3)),
        screen_seed(200, 60, 1, write(b"\x00\x01\x1b\x7f\x81\x0d\xfd\xfe\xff"), SHOW_AGAIN, write(b"\x1f" * 30)),
        screen_seed(0, 0, 0, write(b"Z" * 81), LINE_END, LINE_END, resize(1, 1), write(sjis("漢字") + b"\x0c")),
        screen_seed(2, 3, 0, write(sjis("漢") + b"ab\x1e"), resize(80, 24), write(b"\x1f" * 3), SHOW_AGAIN),
    ],
    # Byte 0: which arguments name host files (bit 7: LOG.TXT is a DOS file too).
    "command_line": [
        b"\x00" + b"\0".join([b"-n", b"table.txt"]),
        b"\x02" + b"\0".join([b"--dry-run", "../表/log.txt".encode("utf-8")]),
        b"\x81" + b"\0".join([b"my table.txt", b"-M", b"--help"]),
        b"\x01" + "ｆｏｏ.txt".encode("utf-8"),
        b"\x01" + b"\x82\x61b\x81",
        b"\x00" + b"\0".join([b"", b"  ", b"log.txt", b" ", b"--version", b"--HELP"]),
        b"\x01" + b"C:\\LOG.TXT",
        b"\x01" + b"averylongname.text\r-r",
        # Arguments with blanks: one that names no file is read as DOS reads it.
        b"\x80" + b"-n log.txt",
        b"\x00" + b"\0".join([b"-N", b"/tmp/My Table.txt"]),
        b"\x01" + b"\0".join([b"/tmp/My Table.txt", b"old -r notes", b"-m"]),
        b"\x82" + b"\0".join([b"-r", "表 1.txt".encode("utf-8"), b"my table"]),
    ],
    "whole_run": [
        run_seed(0x05, [], crlf("92/10/05 12:34:56 RECV FOO.LZH", "99/01/31 23:59:07 RECV bar.zip",
                                "92/10/05 12:34:57 RECV SUB\\NEW.LZH", "92/10/05 12:34:59 RECV GONE.LZH",
                                "92/10/05 12:35:00 LOGOUT")),
        run_seed(0x01, [], crlf("92/10/05 92-10-05 12:34:56 RECV FOO.LZH",
                                "92/10/05 92/10/05 12:34:56 RECV FOO.LZH", "XX/10/05 12:34:56 RECV A.LZH")),
        run_seed(0x08, [b"Y", b"\r", b"n"], crlf("92/10/05 12:34:56 RECV NEW1.LZH", "99/01/31 23:59:07 RECV NEW2.ZIP",
                                                 "92/10/05 12:34:57 RECV NEW3.TXT")),
        run_seed(0x08, [b"\x1b", b"N", b"\x1b", b"Y"], crlf("92/10/05 12:34:56 RECV NEW1.LZH",
                                                            "92/10/05 12:34:57 RECV NEW3.TXT")),
        run_seed(0x08, [b"\x82\xa0", b"y"], crlf("92/10/05 12:34:56 RECV NEW1.LZH")),
        run_seed(0x07, [], crlf("92/10/05 12:34:56 RECV FOO.LZH", "92/10/06 12:34:56 RECV BAR.ZIP",
                                "92/10/06 12:34:56 RECV NONE.LZH", "92/10/06 12:34:56 RECV .")),
        run_seed(0x06, [b"Y"], crlf("92/10/06 12:34:56 RECV BAR.ZIP")),
        run_seed(0x05, [], crlf("92/10/05 12:34:56 RECV [FOO].LZH", "92/10/05 12:34:57 RECV NEW.LZH")),
        run_seed(0x05, [], crlf("92/16/05 12:34:56 RECV FOO.LZH")),
        run_seed(0x05, [], sjis("92/10/05 12:34:56 RECV ファイル名.LZH\r\n") + b"92/10/05 12:34:57 RECV \x81.LZH\r\n"),
        # An LF after a lead byte of the name still ends the line.
        run_seed(0x07, [], b"92/10/05 12:34:56 RECV FOO+\xc9\xf5\n90.LZH\r\n"),
        run_seed(0x05, [], "92/10/05 12:34:56 RECV ゲーム.LZH\n92/10/05 12:34:57 RECV Aあいうえ.TXT\n".encode("utf-8")),
    ],
}


def main():
    for target, seeds in SEEDS.items():
        directory = os.path.join(HERE, "corpus", target)
        os.makedirs(directory, exist_ok=True)
        for old in os.listdir(directory):
            os.remove(os.path.join(directory, old))
        for i, seed in enumerate(seeds, 1):
            with open(os.path.join(directory, "seed-%02d" % i), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
