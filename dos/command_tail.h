#pragma once
// The command tail as DOS builds it from the words typed after a program's
// name.

#include <string>
#include <vector>

#include "text/sjis_text.h"

namespace volra::dos {

// The words (already Shift-JIS) joined by single blanks, cut at the first CR
// or NUL, leading ASCII blanks removed, ASCII a-z upper-cased; the second
// byte of a double-byte character is never a letter.
// commandTail({"-n", "table.txt"}) == "-N TABLE.TXT".
[[nodiscard]] SjisText commandTail(const std::vector<std::string>& sjisWords);

}  // namespace volra::dos
