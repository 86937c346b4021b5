#pragma once
// The program's one splitter of delimiter-separated words.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/sjis_text.h"

namespace volra {

class WordSplitter {
 public:
  // The next word of `text`, or, when text is empty, of the text given last.
  // A non-empty text restarts the split.  The delimiter is one byte, in
  // practice the ASCII blank, and counts wherever a character begins with it:
  // a lead byte takes even a delimiter as its second byte.  Runs of it are
  // skipped; the end gives the empty text.  "  AB  CD " then "" then "" gives
  // "AB", "CD", "".  A full-width blank is not the ASCII blank: "AB　CD" is
  // one word.  A lead byte as the delimiter is an error (RunFailure "Illegal
  // function call").
  SjisText nextWord(const SjisText& text, char delimiter);
  // All the words of `text` that nextWord gives, in order, into `words` as
  // far as it has room, as bytes of the splitter's own copy of the text:
  // they stay as they are until the next text is given.  Gives how many;
  // the empty text has none.  The splitter is then at the end of text.  A
  // lead byte as the delimiter is an error, as for nextWord.
  std::size_t splitWords(const SjisText& text, char delimiter, std::span<std::string_view> words);

 private:
  // The word nextWord gives, as bytes of splitText_.
  std::string_view nextWordView(const SjisText& text, char delimiter);

  SjisText splitText_;
  // Deliberately 16-bit, as in the MS-DOS tool; nextWord stops at its top, so calls past the end never wrap it.
  std::int16_t splitPos_ = 0;  // character position last examined
  // Byte offset of the character after splitPos_, so that stepping on does
  // not count characters from the start again.
  std::size_t splitOffset_ = 0;
};

}  // namespace volra
