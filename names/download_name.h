#pragma once
// The download name: the name "X#######.###" under which the communication
// program stored a received file, rebuilt from the date and time words of its
// record.

#include <cstdint>
#include <string_view>

#include "text/sjis_text.h"

namespace volra {

// "X", year digit (date byte 2), month as one hex digit (date bytes 4-5 read
// as a number), day (date bytes 7-8), hour (time bytes 1-2), tens of minute
// (time byte 4), ".", units of minute (time byte 5), seconds (time bytes 7-8).
// Cuts are byte-wise and clip at the end of a short word.
// downloadName("92/10/05", "12:34:56") == "X2A05123.456".
[[nodiscard]] SjisText downloadName(std::string_view dateWord, std::string_view timeWord);

// A month field read as a decimal number: blanks, TABs, CRs and LFs ignored
// (also between digits), an optional sign, digits and an optional decimal
// point up to the first byte that cannot continue the number, full-width
// digits as their digits, no number reading as 0; rounded half to even.
// A field beginning with "&" reads as 0.
[[nodiscard]] std::int32_t readMonth(const SjisText& field);

// Upper-case hexadecimal digits without leading zeros; 0 gives "0"; a
// negative n as its 32-bit two's complement ("FFFFFFFF" for -1).
[[nodiscard]] SjisText hexText(std::int32_t n);

}  // namespace volra
