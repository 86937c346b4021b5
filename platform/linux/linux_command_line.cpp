#include "platform/linux/linux_command_line.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/command_tail.h"
#include "platform/linux/linux_charset.h"

namespace volra::linux_host {
namespace {

// Sets the flag an argument of the host's own stands for; false for any
// other argument.
bool takeHostWord(std::string_view word, CommandLine& line) {
  if (word == "--help") {
    line.help = true;
  } else if (word == "--version") {
    line.version = true;
  } else if (word == "--dry-run") {
    line.dryRun = true;
  } else {
    return false;
  }
  return true;
}

// Which argument each word of the tail came from.  The tail is the joined
// arguments, cut at the first CR or NUL and without its leading blanks; the
// upper-casing moves no byte.  Words are stepped through by characters, as
// the word splitter steps, so a lead byte takes even a blank after it.
std::vector<std::size_t> wordSources(const std::vector<std::string>& sjisWords,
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

}  // namespace

CommandLine linuxCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string> sjisWords;
  std::vector<std::size_t> argumentOf;  // for each of sjisWords, its index in hostWords
  for (int i = 1; i < argc; ++i) {
    std::string word(argv[i]);
    if (!takeHostWord(word, line)) {
      std::optional<std::string> sjis = utf8ToCp932(word);
      sjisWords.push_back(sjis ? *sjis : word);
      argumentOf.push_back(line.hostWords.size());
    }
    line.hostWords.push_back(std::move(word));
  }
  line.tail = dos::commandTail(sjisWords);
  line.tailWordSources = wordSources(sjisWords, argumentOf, line.tail.view());
  return line;
}

}  // namespace volra::linux_host
