#pragma once
// The command line as the platform hands it to the program.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/command_tail.h"
#include "dos/table_encoding.h"
#include "text/sjis_text.h"

namespace volra {

struct CommandLine {
  // The text typed after the program's name, as DOS gives it: leading ASCII
  // blanks removed, ASCII a-z upper-cased, double-byte characters unchanged,
  // ending at a CR or a NUL.  The host's own words below are not in it.
  SjisText tail;
  // The words as the user typed them, in the host's own form (UTF-8 on
  // Linux; on Windows the UTF-8 form of the wide arguments), not
  // upper-cased: a table name may be taken as a host path.
  std::vector<std::string> hostWords;
  // For each of hostWords, its Shift-JIS form, not upper-cased: what the
  // Tablefile line shows of a table named by its host path.
  std::vector<std::string> sjisWords;
  // For each word of tail (each run between ASCII blanks), in order, the
  // index in hostWords of the word it came from.
  std::vector<std::size_t> tailWordSources;
  // The host's own words, each a whole word in lower case.
  bool help = false;     // --help: the usage text, whatever else was typed
  bool version = false;  // --version: the version line alone
  bool dryRun = false;   // --dry-run: the run shown, nothing renamed or logged
  // --table-encoding=NAME: the table's encoding, not guessed; the last such
  // word counts.  A name tableEncodingNamed does not know leaves
  // tableEncoding empty and names it here.
  std::optional<dos::TableEncoding> tableEncoding;
  std::optional<std::string> unknownTableEncoding;
};

// One word typed after the program's name, in its host form (UTF-8) and its
// Shift-JIS form.
struct HostArgument {
  std::string host;
  std::string sjis;
};

// The command line of those words, in order: each of the host's own words
// sets its flag, and the others make the tail.
[[nodiscard]] inline CommandLine commandLineOf(std::vector<HostArgument> arguments) {
  CommandLine line;
  std::vector<std::string> sjisWords;
  std::vector<std::size_t> argumentOf;  // for each of sjisWords, its index in hostWords
  for (HostArgument& argument : arguments) {
    switch (dos::hostWordOf(argument.host)) {
      case dos::HostWord::help:
        line.help = true;
        break;
      case dos::HostWord::version:
        line.version = true;
        break;
      case dos::HostWord::dryRun:
        line.dryRun = true;
        break;
      case dos::HostWord::tableEncoding: {
        const std::string name = argument.host.substr(dos::kTableEncodingWord.size());
        line.tableEncoding = dos::tableEncodingNamed(name);
        line.unknownTableEncoding.reset();
        if (!line.tableEncoding) line.unknownTableEncoding = name;
        break;
      }
      case dos::HostWord::none:
        sjisWords.push_back(argument.sjis);
        argumentOf.push_back(line.hostWords.size());
        break;
    }
    line.hostWords.push_back(std::move(argument.host));
    line.sjisWords.push_back(std::move(argument.sjis));
  }
  line.tail = dos::commandTail(sjisWords);
  line.tailWordSources = dos::tailWordSources(sjisWords, argumentOf, line.tail.view());
  return line;
}

}  // namespace volra
