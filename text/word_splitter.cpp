#include "text/word_splitter.h"

#include <limits>
#include <string>
#include <string_view>

namespace volra {

SjisText WordSplitter::nextWord(const SjisText& text, const SjisText& delimiter) {
  if (!text.empty()) {
    splitText_ = text;
    splitLength_ = charLength(text);
    splitPos_ = 0;
    splitOffset_ = 0;
  }
  const std::string_view source = splitText_.view();
  const std::string_view delim = delimiter.view();
  std::string word;
  bool inWord = false;
  do {
    // No character of a text lies at or beyond position 32768, so a position
    // that cannot be counted further is past the end: the word is complete.
    // (Counting on would wrap the 16-bit position and read the text again.)
    if (splitPos_ == std::numeric_limits<std::int16_t>::max()) break;
    ++splitPos_;
    std::string_view c;  // the character at splitPos_, empty beyond the end
    if (splitOffset_ < source.size()) {
      c = source.substr(splitOffset_, charBytesAt(source, splitOffset_));
      splitOffset_ += c.size();
    }
    if (c != delim) {
      word += c;
      inWord = true;
    } else if (inWord) {
      return SjisText(word);
    }
  } while (splitLength_ >= splitPos_);
  return SjisText(word);
}

}  // namespace volra
