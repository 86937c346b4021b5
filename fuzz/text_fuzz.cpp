// Fuzz target: the Shift-JIS text operations and the word splitter.
//
// Every operation runs on a text made of the fuzzer's bytes, with positions
// and lengths from them too, in and out of range.  Each result is checked
// against a plain model of the character rule (where each character starts),
// and an out-of-range argument must end the run with "Illegal function call"
// exactly where the operation's contract says so, and nowhere else.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/support/text_extras.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"
#include "text/word_splitter.h"

namespace volra::fuzzing {
namespace {

using testing::byteFind;
using testing::byteRight;
using testing::trimLeft;

// Byte offsets where the characters of s start; a lone lead byte at the end
// starts a character of its own.
std::vector<std::size_t> charStarts(const std::string& s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size();) {
    starts.push_back(i);
    i += isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return starts;
}

bool endsInLoneLead(const std::string& s) {
  const auto starts = charStarts(s);
  return !starts.empty() && starts.back() + 1 == s.size() && isLeadByte(static_cast<unsigned char>(s.back()));
}

// Runs op and reports whether it ended the run with "Illegal function call".
template <typename Op>
bool failsIllegally(Op op) {
  try {
    op();
    return false;
  } catch (const RunFailure& failure) {
    FUZZ_CHECK(failure.message == "Illegal function call");
    return true;
  }
}

void checkByteOperations(const SjisText& s, const SjisText& find, int n, int start) {
  const std::string& b = s.bytes();
  const auto size = static_cast<int>(b.size());

  FUZZ_CHECK(failsIllegally([&] { (void)byteLeft(s, n); }) == (n < 0));
  FUZZ_CHECK(failsIllegally([&] { (void)byteRight(s, n); }) == (n < 0));
  FUZZ_CHECK(failsIllegally([&] { (void)byteMid(s, start, n); }) == (start < 1 || n < 0));
  FUZZ_CHECK(failsIllegally([&] { (void)byteFind(s, find, start); }) == (start < 1));
  if (n >= 0) {
    const auto k = static_cast<std::size_t>(n);
    FUZZ_CHECK(byteLeft(s, n).bytes() == b.substr(0, k));
    FUZZ_CHECK(byteRight(s, n).bytes() == b.substr(b.size() - std::min(k, b.size())));
    FUZZ_CHECK(byteLeft(s, n) + byteMid(s, std::min(n, size) + 1, SjisText::kMaxBytes) == s);
  }
  if (start >= 1 && n >= 0) {
    const auto from = static_cast<std::size_t>(start - 1);
    FUZZ_CHECK(byteMid(s, start, n).bytes() == (from < b.size() ? b.substr(from, static_cast<std::size_t>(n)) : ""));
  }
  if (start >= 1) {
    const int at = byteFind(s, find, start);
    const auto from = static_cast<std::size_t>(start - 1);
    int expected = 0;
    if (!b.empty() && from < b.size()) {
      const std::size_t found = b.find(find.bytes(), from);
      expected = found == std::string::npos ? 0 : static_cast<int>(found) + 1;
    }
    FUZZ_CHECK(at == expected);
  }
}

void checkCharOperations(const SjisText& s, const SjisText& find, int len, int start) {
  const std::string& b = s.bytes();
  const std::vector<std::size_t> starts = charStarts(b);
  const int chars = static_cast<int>(starts.size()) - (endsInLoneLead(b) ? 1 : 0);
  FUZZ_CHECK(charLength(s) == chars);

  FUZZ_CHECK(failsIllegally([&] { (void)charMid(s, start, len); }) == (start == 0));
  if (start != 0) {
    std::string expected;
    if (start > 0 && static_cast<std::size_t>(start) <= starts.size()) {
      const std::size_t from = starts[static_cast<std::size_t>(start - 1)];
      const std::size_t endChar = static_cast<std::size_t>(start - 1) + static_cast<std::size_t>(len);
      const std::size_t to = len < 0 || endChar >= starts.size() ? b.size() : starts[endChar];
      expected = b.substr(from, to - from);
    }
    FUZZ_CHECK(charMid(s, start, len).bytes() == expected);
  }
  FUZZ_CHECK(charMid(s, 1, -1) == s);

  // charFind: the first character position at or after start where find
  // begins and from which it does not end inside a double-byte character.
  FUZZ_CHECK(!failsIllegally([&] { (void)charFind(s, find, start); }));
  int expected = 0;
  if (b.empty()) {
    expected = 0;
  } else if (find.empty()) {
    expected = start;
  } else if (start >= 1) {
    for (std::size_t c = static_cast<std::size_t>(start - 1); c < starts.size(); ++c) {
      const std::size_t at = starts[c];
      if (b.compare(at, find.bytes().size(), find.bytes()) != 0) continue;
      const std::size_t end = at + find.bytes().size();
      const bool endsOnBoundary = end == b.size() || std::binary_search(starts.begin(), starts.end(), end);
      if (endsOnBoundary && (!endsInLoneLead(find.bytes()) || end == b.size())) {
        expected = static_cast<int>(c) + 1;
        break;
      }
    }
  }
  FUZZ_CHECK(charFind(s, find, start) == expected);
}

void checkOtherOperations(const SjisText& s, const SjisText& find) {
  const std::string& b = s.bytes();
  const SjisText upper = toUpper(s);
  FUZZ_CHECK(upper.size() == s.size());
  FUZZ_CHECK(toUpper(upper) == upper);
  // Only a-z and the second byte of a full-width a-z change.
  for (std::size_t c : charStarts(b)) {
    const auto lead = static_cast<unsigned char>(b[c]);
    const bool pair = isLeadByte(lead) && c + 1 < b.size();
    const auto out = static_cast<unsigned char>(upper.bytes()[c]);
    if (!pair) {
      FUZZ_CHECK(out == (lead >= 'a' && lead <= 'z' ? lead - 'a' + 'A' : lead));
    } else {
      FUZZ_CHECK(out == lead);
      const auto trail = static_cast<unsigned char>(b[c + 1]);
      const auto outTrail = static_cast<unsigned char>(upper.bytes()[c + 1]);
      FUZZ_CHECK(outTrail == (lead == 0x82 && trail >= 0x81 && trail <= 0x9A ? trail - 0x21 : trail));
    }
  }

  const SjisText left = trimLeft(s);
  FUZZ_CHECK(b.size() >= left.bytes().size() &&
             b.compare(b.size() - left.bytes().size(), std::string::npos, left.bytes()) == 0);
  FUZZ_CHECK(trimLeft(left) == left);
  FUZZ_CHECK(left.empty() || (left.at(0) != ' ' && !(left.size() > 1 && left.at(0) == 0x81 && left.at(1) == 0x40)));
  const SjisText right = trimRight(s);
  FUZZ_CHECK(b.compare(0, right.bytes().size(), right.bytes()) == 0);
  FUZZ_CHECK(trimRight(right) == right);
  FUZZ_CHECK(!endsInLoneLead(right.bytes()));

  if (s.bytes().size() + find.bytes().size() <= SjisText::kMaxBytes) {
    FUZZ_CHECK((s + find).bytes() == b + find.bytes());
  } else {
    FUZZ_CHECK(failsIllegally([&] { (void)(s + find); }));
  }
}

// The words are the runs of characters other than the delimiter, a byte that
// is no lead byte, in order, and the split always comes to an end: one word
// at a time, as the command line is split, and all at once into a table of
// sixteen, as the table scan splits its lines.  A lead byte as the delimiter
// ends the run with "Illegal function call" either way.
void checkWordSplitter(const SjisText& s, char delimiter) {
  WordSplitter splitter;
  std::string_view table[16];
  if (isLeadByte(static_cast<unsigned char>(delimiter))) {
    FUZZ_CHECK(failsIllegally([&] { (void)splitter.nextWord(s, delimiter); }));
    FUZZ_CHECK(failsIllegally([&] { (void)splitter.splitWords(s, delimiter, table); }));
    return;
  }
  const std::string& b = s.bytes();
  std::vector<std::string> expected;
  bool inWord = false;
  const std::vector<std::size_t> starts = charStarts(b);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : b.size();
    const std::string c = b.substr(starts[k], end - starts[k]);
    if (c == std::string(1, delimiter)) {
      inWord = false;
      continue;
    }
    if (!inWord) expected.emplace_back();
    expected.back() += c;
    inWord = true;
  }

  std::vector<std::string> words;
  SjisText word = splitter.nextWord(s, delimiter);
  while (!word.empty()) {
    words.push_back(word.bytes());
    FUZZ_CHECK(words.size() <= expected.size());
    word = splitter.nextWord("", delimiter);
  }
  FUZZ_CHECK(words == expected);
  // Once at the end, the splitter stays there.
  FUZZ_CHECK(splitter.nextWord("", delimiter).empty());

  const std::size_t count = splitter.splitWords(s, delimiter, table);
  FUZZ_CHECK(count == std::min(expected.size(), std::size(table)));
  for (std::size_t k = 0; k < count; ++k) FUZZ_CHECK(table[k] == expected[k]);
  FUZZ_CHECK(splitter.nextWord("", delimiter).empty());
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  ByteReader in(data, size);
  const int n = in.int16();
  const int start = in.int16();
  const std::uint8_t delimiterChoice = in.byte();
  const SjisText find(in.shortText());
  std::string bytes = in.rest();
  if (bytes.size() > SjisText::kMaxBytes) bytes.resize(SjisText::kMaxBytes);
  const SjisText s(bytes);

  checkByteOperations(s, find, n, start);
  checkCharOperations(s, find, n, start);
  checkOtherOperations(s, find);
  // The program splits on the blank; any other byte must do as well, or fail
  // where it is a lead byte.
  checkWordSplitter(s, delimiterChoice % 4 == 0 && !find.empty() ? static_cast<char>(find.at(0)) : ' ');
  return 0;
}
