#include "platform/windows/windows_command_line.h"

#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/windows_charset.h"

namespace volra::windows_host {
namespace {

constexpr char kSubstitute = '\x1A';

// The word's code page 932 form, each character without one replaced by the
// substitute character.
std::string tailWord(std::wstring_view word) {
  if (std::optional<std::string> whole = wideToCp932(word)) return *whole;
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // A surrogate pair is one character.
    const bool pair = IS_HIGH_SURROGATE(word[i]) && i + 1 < word.size() && IS_LOW_SURROGATE(word[i + 1]);
    const std::size_t length = pair ? 2 : 1;
    const std::optional<std::string> one = wideToCp932(word.substr(i, length));
    out += one ? *one : std::string(1, kSubstitute);
    i += length - 1;
  }
  return out;
}

// The host form kept for a word: UTF-8, where an unpaired surrogate (which
// no file name of a user's holds) becomes U+FFFD.
std::string hostWord(std::wstring_view word) {
  if (std::optional<std::string> utf8 = wideToUtf8(word)) return *utf8;
  std::wstring repaired(word);
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    if (IS_HIGH_SURROGATE(repaired[i]) && i + 1 < repaired.size() && IS_LOW_SURROGATE(repaired[i + 1])) {
      ++i;
    } else if (repaired[i] >= 0xD800 && repaired[i] <= 0xDFFF) {
      repaired[i] = 0xFFFD;
    }
  }
  return wideToUtf8(repaired).value_or(std::string());
}

}  // namespace

CommandLine windowsCommandLine(const wchar_t* commandLine) {
  int count = 0;
  // CommandLineToArgvW makes a name of its own for an empty line; that and
  // the program's name are both skipped.
  LPWSTR* words = commandLine != nullptr && *commandLine != L'\0' ? ::CommandLineToArgvW(commandLine, &count) : nullptr;
  std::vector<HostArgument> arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view word(words[i]);
    arguments.push_back(HostArgument{hostWord(word), tailWord(word)});
  }
  if (words != nullptr) ::LocalFree(words);
  return commandLineOf(std::move(arguments));
}

}  // namespace volra::windows_host
