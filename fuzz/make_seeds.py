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
