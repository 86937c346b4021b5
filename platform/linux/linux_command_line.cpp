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
  switch (dos::hostWordOf(word)) {
    case dos::HostWord::help:
      line.help = true;
      return true;
    case dos::HostWord::version:
      line.version = true;
      return true;
    case dos::HostWord::dryRun:
      line.dryRun = true;
      return true;
    case dos::HostWord::none:
      break;
  }
  return false;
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
  line.tailWordSources = dos::tailWordSources(sjisWords, argumentOf, line.tail.view());
  return line;
}

}  // namespace volra::linux_host
