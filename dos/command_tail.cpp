#include "dos/command_tail.h"

#include <algorithm>
#include <string_view>

namespace volra::dos {

SjisText commandTail(const std::vector<std::string>& sjisWords) {
  std::string tail;
  for (std::size_t i = 0; i < sjisWords.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += sjisWords[i];
  }
  const std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) tail.resize(end);
  tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
  for (std::size_t i = 0; i < tail.size(); i += charBytesAt(tail, i)) {
    const auto b = static_cast<unsigned char>(tail[i]);
    if (b >= 'a' && b <= 'z') tail[i] = static_cast<char>(b - 'a' + 'A');
  }
  return SjisText(tail);
}

// Which argument each word of the tail came from.  The tail is the joined
// arguments, cut at the first CR or NUL and without its leading blanks; the
// upper-casing moves no byte.  Words are stepped through by characters, as
// the word splitter steps, so a lead byte takes even a blank after it.
std::vector<std::size_t> tailWordSources(const std::vector<std::string>& sjisWords,
                                         const std::vector<std::size_t>& argumentOf, std::string_view tail) {
  std::string joined;
  std::vector<std::size_t> starts;  // where each word begins in joined
  for (std::size_t i = 0; i < sjisWords.size(); ++i) {
    if (i > 0) joined += ' ';
    starts.push_back(joined.size());
    joined += sjisWords[i];
  }
  const std::size_t cut = std::min(joined.find_first_of(std::string_view("\r\0", 2)), joined.size());
  const std::size_t dropped = std::min(joined.find_first_not_of(' '), cut);

  std::vector<std::size_t> sources;
  bool inWord = false;
  for (std::size_t i = 0; i < tail.size(); i += charBytesAt(tail, i)) {
    const bool blank = tail[i] == ' ';
    if (!blank && !inWord) {
      const auto from = std::upper_bound(starts.begin(), starts.end(), i + dropped);
      sources.push_back(argumentOf[static_cast<std::size_t>(from - starts.begin()) - 1]);
    }
    inWord = !blank;
  }
  return sources;
}

HostWord hostWordOf(std::string_view word) {
  if (word == "--help") return HostWord::help;
  if (word == "--version") return HostWord::version;
  if (word == "--dry-run") return HostWord::dryRun;
  if (word.substr(0, kTableEncodingWord.size()) == kTableEncodingWord) return HostWord::tableEncoding;
  return HostWord::none;
}

}  // namespace volra::dos
