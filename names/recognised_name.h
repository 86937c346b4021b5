#pragma once
// The recognised name: the file's own name recovered from the name word of
// its record, cleaned for the file system, or the empty text when the record
// names no file of interest (an extension outside the list).

#include <string_view>

#include "text/sjis_text.h"

namespace volra {

// nameWord is the (upper-cased) name word and nextWord the word after it on
// the line, which counts only when the name word holds no ".": the two are
// then read as one name ("FOO" and ".LZH" give "FOO.LZH").
// recognisedName("[DL]LONGERNAME.ZIP", "") == "NGERNAME.ZIP".
[[nodiscard]] SjisText recognisedName(std::string_view nameWord, std::string_view nextWord);

// Replaces every occurrence of find in target, searching on from the match
// position plus the length of find (exact for a replacement of find's length).
void replaceAll(SjisText& target, const SjisText& find, const SjisText& replacement);

}  // namespace volra
