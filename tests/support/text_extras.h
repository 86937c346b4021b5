#pragma once
// Operations on Shift-JIS text that only the tests and the fuzz targets call,
// made of the program's own (text/sjis_text.h): the program has no use for
// them.  They keep the rules of the operations there: positions are 1-based,
// 0 means "not found", and the errors named below end the run with "Illegal
// function call" (a thrown RunFailure).

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::testing {

[[noreturn]] inline void illegalFunctionCall() { throw RunFailure{"Illegal function call"}; }

// The last n bytes (all of s when n exceeds its length); n < 0 is an error.
// byteRight("0007", 3) == "007".
[[nodiscard]] inline SjisText byteRight(const SjisText& s, int n) {
  if (n < 0) illegalFunctionCall();
  const std::size_t keep = std::min(static_cast<std::size_t>(n), s.view().size());
  return SjisText(s.view().substr(s.view().size() - keep));
}

// Byte position of the first occurrence of find at or after start, else 0.
// An empty find gives start when start lies within s; an empty s gives 0.
// start < 1 is an error.  byteFind("ＡＢ.LZH", ".") == 5, where charFind
// gives 3.
[[nodiscard]] inline int byteFind(const SjisText& s, const SjisText& find, int start = 1) {
  if (start < 1) illegalFunctionCall();
  const std::string_view text = s.view();
  const auto from = static_cast<std::size_t>(start - 1);
  if (text.empty() || from >= text.size()) return 0;
  if (find.empty()) return start;
  const std::size_t at = text.find(find.view(), from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// At most the first n bytes of s in whole characters (wholeCharBytes): a
// double-byte character that would straddle byte n is left out with all after
// it.  n < 0 is an error.  byteLeftWhole("AＢＣ", 4) == "AＢ", where byteLeft
// gives 4 bytes.
[[nodiscard]] inline SjisText byteLeftWhole(const SjisText& s, int n) {
  if (n < 0) illegalFunctionCall();
  return SjisText(s.view().substr(0, wholeCharBytes(s.view(), static_cast<std::size_t>(n))));
}

// Without leading blanks (ASCII 0x20 and the full-width 0x81 0x40).  A 0x81
// before any other byte is no blank.  trimLeft("　 A B") == "A B".
[[nodiscard]] inline SjisText trimLeft(const SjisText& s) {
  const std::string_view text = s.view();
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      i += 1;
    } else if (text.substr(i, 2) == "\x81\x40") {
      i += 2;
    } else {
      break;
    }
  }
  return SjisText(text.substr(i));
}

}  // namespace volra::testing
