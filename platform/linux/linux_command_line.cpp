#include "platform/linux/linux_command_line.h"

#include <optional>
#include <string>
#include <vector>

#include "dos/command_tail.h"
#include "platform/linux/linux_charset.h"

namespace volra::linux_host {

CommandLine linuxCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string> sjisWords;
  for (int i = 1; i < argc; ++i) {
    std::string word(argv[i]);
    std::optional<std::string> sjis = utf8ToCp932(word);
    sjisWords.push_back(sjis ? *sjis : word);
    line.hostWords.push_back(std::move(word));
  }
  line.tail = dos::commandTail(sjisWords);
  return line;
}

}  // namespace volra::linux_host
