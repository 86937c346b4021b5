#pragma once
// The command tail as DOS builds it from the words typed after a program's
// name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/sjis_text.h"

namespace volra::dos {

// The words (already Shift-JIS) joined by single blanks, cut at the first CR
// or NUL, leading ASCII blanks removed, ASCII a-z upper-cased; the second
// byte of a double-byte character is never a letter.
// commandTail({"-n", "table.txt"}) == "-N TABLE.TXT".
[[nodiscard]] SjisText commandTail(const std::vector<std::string>& sjisWords);

// Which word each word of tail (each run between ASCII blanks) came from:
// for the words of commandTail(sjisWords), the entry of argumentOf (one for
// each of sjisWords) of the word it starts in.  Words are stepped through by
// characters, as the word splitter steps, so a lead byte takes even a blank
// after it.
[[nodiscard]] std::vector<std::size_t> tailWordSources(const std::vector<std::string>& sjisWords,
                                                       const std::vector<std::size_t>& argumentOf,
                                                       std::string_view tail);

// The host's own words, whole and in lower case, which stay out of the tail.
// "--table-encoding=" is one of them whatever follows it (tableEncodingNamed
// reads the rest).
enum class HostWord { none, help, version, dryRun, tableEncoding };
[[nodiscard]] HostWord hostWordOf(std::string_view word);
inline constexpr std::string_view kTableEncodingWord = "--table-encoding=";

}  // namespace volra::dos
