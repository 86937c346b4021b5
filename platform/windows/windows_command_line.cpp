#include "platform/windows/windows_command_line.h"

#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/command_tail.h"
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
  CommandLine line;
  std::vector<std::string> sjisWords;
  int count = 0;
  // CommandLineToArgvW makes a name of its own for an empty line; that and
  // the program's name are both skipped.
  LPWSTR* words = commandLine != nullptr && *commandLine != L'\0' ? ::CommandLineToArgvW(commandLine, &count) : nullptr;
  std::vector<std::size_t> argumentOf;  // for each of sjisWords, its index in hostWords
  for (int i = 1; i < count; ++i) {
    const std::wstring_view word(words[i]);
    std::string host = hostWord(word);
    switch (dos::hostWordOf(host)) {
      case dos::HostWord::help:
        line.help = true;
        break;
      case dos::HostWord::version:
        line.version = true;
        break;
      case dos::HostWord::dryRun:
        line.dryRun = true;
        break;
      case dos::HostWord::none:
        sjisWords.push_back(tailWord(word));
        argumentOf.push_back(line.hostWords.size());
        break;
    }
    line.hostWords.push_back(std::move(host));
  }
  if (words != nullptr) ::LocalFree(words);
  line.tail = dos::commandTail(sjisWords);
  line.tailWordSources = dos::tailWordSources(sjisWords, argumentOf, line.tail.view());
  return line;
}

}  // namespace volra::windows_host
