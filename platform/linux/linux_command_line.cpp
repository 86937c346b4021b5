/*
 * Pairs each argument after the program's name with its Shift-JIS form and hands the pairs, in
 * order, to commandLineOf.
 */
#include "platform/linux/linux_command_line.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/linux_charset.h"

namespace volra::linux_host {

CommandLine linuxCommandLine(int argc, const char* const* argv) {
  std::vector<HostArgument> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string word(argv[i]);
    std::optional<std::string> sjis = utf8ToCp932(word);
    // The word is copied, not moved, because it may fill both fields.
    arguments.push_back(HostArgument{word, sjis ? std::move(*sjis) : word});
  }
  return commandLineOf(std::move(arguments));
}

}  // namespace volra::linux_host
