#include "text/word_splitter.h"

#include <limits>
#include <string_view>

#include "text/byte_scan.h"
#include "text/run_stop.h"

namespace volra {
namespace {

constexpr int kTopPosition = std::numeric_limits<std::int16_t>::max();

// A lead byte as the delimiter would be the first byte of a character that
// is no delimiter; the splitter takes none.
void requireDelimiter(char delimiter) {
  if (isLeadByte(static_cast<unsigned char>(delimiter))) throw RunFailure{"Illegal function call"};
}

}  // namespace

SjisText WordSplitter::nextWord(const SjisText& text, char delimiter) {
  requireDelimiter(delimiter);
  return SjisText(nextWordView(text, delimiter));
}

std::size_t WordSplitter::splitWords(const SjisText& text, char delimiter, std::span<std::string_view> words) {
  requireDelimiter(delimiter);
  std::size_t count = 0;
  // The empty text has no words and does not go on with the text before.
  // Otherwise the delimiters before a word are skipped, as nextWord steps,
  // without a call for each word, and the word ends at the next one that
  // begins a character, or at the end.
  if (!text.empty()) {
    splitText_ = text;
    const std::string_view source = splitText_.view();
    std::size_t at = 0;
    while (count < words.size()) {
      while (at < source.size() && source[at] == delimiter) ++at;
      if (at == source.size()) break;
      const std::size_t wordStart = at;
      // Up to the first delimiter or byte above 0x7F, every byte is a
      // character; from a byte above on, the word is stepped through a
      // character at a time, as a lead byte takes the byte after it, even a
      // delimiter.  A lone lead byte at the end ends the word too.
      at = byte_scan::findByteOrHigh(source, at, delimiter);
      while (at < source.size() && source[at] != delimiter) at += charBytesAt(source, at);
      words[count++] = source.substr(wordStart, at - wordStart);
      if (at < source.size()) ++at;  // the delimiter after the word
    }
  }
  // At the end: a call with the empty text gives the empty word.
  splitPos_ = static_cast<std::int16_t>(kTopPosition);
  splitOffset_ = splitText_.view().size();
  return count;
}

// Positions and offsets: splitPos_ counts the characters examined since the
// split began and splitOffset_ the bytes they took, and a step past the end
// counts a position but takes no byte.  Inside the text, then, the position
// is at most the offset, below 32767: only a step past the end can find it at
// the top.
std::string_view WordSplitter::nextWordView(const SjisText& text, char delimiter) {
  if (!text.empty()) {
    splitText_ = text;
    splitPos_ = 0;
    splitOffset_ = 0;
  }
  const std::string_view source = splitText_.view();
  // The position and offset are kept here and stored on the way out.
  int pos = splitPos_;
  std::size_t at = splitOffset_;
  const auto wordUpTo = [&](std::size_t wordStart, std::size_t wordEnd) {
    splitPos_ = static_cast<std::int16_t>(pos);
    splitOffset_ = at;
    return source.substr(wordStart, wordEnd - wordStart);
  };

  // The delimiter, no lead byte, is the delimiter wherever a character
  // begins with it.
  while (at < source.size() && source[at] == delimiter) {
    ++at;
    ++pos;
  }
  const std::size_t wordStart = at;
  while (at < source.size()) {
    // A run of ASCII bytes other than the delimiter is as many one-byte
    // characters, passed over eight bytes at a time.
    const std::size_t run = byte_scan::findByteOrHigh(source, at, delimiter);
    pos += static_cast<int>(run - at);
    at = run;
    if (at == source.size()) break;
    const auto b = static_cast<unsigned char>(source[at]);
    ++pos;
    if (b == static_cast<unsigned char>(delimiter)) {
      ++at;
      return wordUpTo(wordStart, at - 1);
    }
    if (isLeadByte(b)) {
      // A lone lead byte at the end is the last position examined:
      // charLength does not count it.
      if (at + 1 == source.size()) {
        ++at;
        return wordUpTo(wordStart, at);
      }
      at += 2;
    } else {
      ++at;
    }
  }
  // Every character is examined, and so is the position after them.  No
  // character of a text lies at or beyond position 32768, so a position that
  // cannot be counted further is past the end: the word is complete.
  // (Counting on would wrap the 16-bit position and read the text again.)
  if (pos < kTopPosition) ++pos;
  return wordUpTo(wordStart, at);
}

}  // namespace volra
