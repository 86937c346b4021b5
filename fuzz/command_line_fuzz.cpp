// Fuzz target: the command line, from argv words of any bytes.
//
// Layout: byte 0 says which arguments name a file on the host (bit i for
// argument i; bit 7: the current directory also holds LOG.TXT); the rest are
// the arguments after the program's name, each ended by a NUL (as argv holds
// them; the last one by the end of the input).  linuxCommandLine turns them
// into the DOS command tail, the words as typed and the host's own flags,
// and a whole run then looks for the table it names (an empty one) among
// in-memory files.  Checked:
// - every argument is kept as typed, in order, and each flag is set exactly
//   when its word was typed whole;
// - the tail is as DOS gives it: no leading blank, no CR or NUL, no ASCII
//   a-z left as a character of its own;
// - each word of the tail names an argument that is no flag word, in the
//   order they were typed, and its first character is a character of that
//   argument (upper-cased, in Shift-JIS);
// - for arguments that are plain words (no blank, CR or NUL in them, no lead
//   byte at their end, not empty, not a flag), the tail's words are those
//   arguments, one for one, each upper-cased in Shift-JIS;
// - the run ends normally or with a failure, never opens a table that is not
//   there, and opens a table by its host path only when that path is an
//   argument exactly as typed; an argument alone that names a host file,
//   and no DOS file, is the table opened;
// - an argument with a blank that names no file is read as DOS reads it:
//   with a table of two records, one of each layout, and their download
//   files, so that the modes show in what the run does, the run is the same
//   (output, table, renames and log) as the run of the same command line
//   where the host form of each such argument holds no blank, so that no
//   host path can be seen in it, and names no file either.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/volra_run.h"
#include "fuzz/fuzz_check.h"
#include "platform/linux/linux_charset.h"
#include "platform/linux/linux_command_line.h"
#include "tests/support/fakes.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

bool isFlagWord(const std::string& w) {
  return w == "--help" || w == "--version" || w == "--dry-run" || w.starts_with("--table-encoding=");
}

// The argument in Shift-JIS, as DOS has it: converted from UTF-8 when it is
// UTF-8, ASCII letters upper-cased (a double-byte character left whole).
std::string dosForm(const std::string& word) {
  const std::optional<std::string> sjis = linux_host::utf8ToCp932(word);
  std::string s = sjis ? *sjis : word;
  for (std::size_t i = 0; i < s.size(); i += charBytesAt(s, i)) {
    if (charBytesAt(s, i) == 1 && s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
  }
  return s;
}

// Where each character of s starts.
std::vector<std::size_t> characterStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); i += charBytesAt(s, i)) starts.push_back(i);
  return starts;
}

// The tail's words: runs of characters other than the ASCII blank.
std::vector<std::string> tailWords(std::string_view tail) {
  std::vector<std::string> words;
  bool inWord = false;
  for (std::size_t i = 0; i < tail.size(); i += charBytesAt(tail, i)) {
    const bool blank = tail[i] == ' ';
    if (!blank && !inWord) words.emplace_back();
    if (!blank) words.back() += tail.substr(i, charBytesAt(tail, i));
    inWord = !blank;
  }
  return words;
}

bool isPlainWord(const std::string& w) {
  if (w.empty() || isFlagWord(w)) return false;
  if (w.find_first_of(std::string_view(" \r\0", 3)) != std::string::npos) return false;
  const std::string s = dosForm(w);
  // A lead byte at the end would take the blank after it.
  const std::vector<std::size_t> starts = characterStarts(s);
  return !(isLeadByte(static_cast<unsigned char>(s[starts.back()])) && starts.back() + 1 == s.size()) &&
         s.find_first_of(std::string_view(" \r\0", 3)) == std::string::npos;
}

// What a run did: its exit code, its output, the table it opened, its
// renames and the error log's lines.
struct Outcome {
  int exitCode = 0;
  std::string output;
  std::string table;
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string> logged;
  bool operator==(const Outcome&) const = default;
};

// Runs line over in-memory files where hostFiles name files outside the
// current directory, and that directory holds LOG.TXT when withLog is set.
// The table is empty, or with records two records and their download files
// (and a question then fails, a look for a key finds none).
Outcome runOver(const CommandLine& line, const std::vector<std::string>& hostFiles, bool withLog, bool records) {
  testing::FakeConsole console;
  testing::FakeFiles files;
  if (withLog) files.addFile("LOG.TXT");
  if (records) {
    console.inputEnds = false;
    files.addFile("X2A05123.456", "1");
    files.addFile("X2A05123.457", "2");
    files.tableLines = {SjisText("92/10/05 12:34:56 RECV FOO.LZH"),
                        SjisText("92/10/05 92-10-05 12:34:57 RECV.DOC BAR.LZH")};
  }
  files.hostFiles = hostFiles;
  Outcome outcome;
  outcome.exitCode = runVolra(console, files, line);
  outcome.output = console.output;
  outcome.table = files.tableName;
  outcome.renames = files.renames;
  outcome.logged = files.logged;
  return outcome;
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  std::vector<std::string> words;
  const std::uint8_t hostMask = size > 0 ? data[0] : 0;
  if (size > 1) {
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (;;) {
      const std::size_t end = rest.find('\0');
      words.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  std::vector<const char*> argv{"volra"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const CommandLine line = linux_host::linuxCommandLine(static_cast<int>(argv.size() - 1), argv.data());

  FUZZ_CHECK(line.hostWords == words);
  const auto typed = [&](const char* flag) {
    for (const std::string& w : words) {
      if (w == flag) return true;
    }
    return false;
  };
  FUZZ_CHECK(line.help == typed("--help"));
  FUZZ_CHECK(line.version == typed("--version"));
  FUZZ_CHECK(line.dryRun == typed("--dry-run"));
  // The last table-encoding word names the encoding, or is unknown.
  std::optional<std::string> lastEncoding;
  for (const std::string& w : words) {
    if (w.starts_with("--table-encoding=")) lastEncoding = w.substr(17);
  }
  FUZZ_CHECK(lastEncoding.has_value() == (line.tableEncoding.has_value() || line.unknownTableEncoding.has_value()));
  if (lastEncoding) FUZZ_CHECK(line.tableEncoding == dos::tableEncodingNamed(*lastEncoding));

  const std::string_view tail = line.tail.view();
  FUZZ_CHECK(tail.empty() || tail[0] != ' ');
  FUZZ_CHECK(tail.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos);
  for (const std::size_t i : characterStarts(tail)) {
    if (charBytesAt(tail, i) == 1) FUZZ_CHECK(!(tail[i] >= 'a' && tail[i] <= 'z'));
  }

  const std::vector<std::string> inTail = tailWords(tail);
  FUZZ_CHECK(line.tailWordSources.size() == inTail.size());
  for (std::size_t k = 0; k < inTail.size(); ++k) {
    const std::size_t source = line.tailWordSources[k];
    FUZZ_CHECK(source < words.size());
    FUZZ_CHECK(!isFlagWord(words[source]));
    if (k > 0) FUZZ_CHECK(line.tailWordSources[k - 1] <= source);
    const std::string form = dosForm(words[source]);
    const std::string first = inTail[k].substr(0, charBytesAt(inTail[k], 0));
    bool found = false;
    for (const std::size_t i : characterStarts(form)) {
      // The last character of an argument may be a lead byte that takes the blank after it.
      found = found || form.compare(i, first.size(), first) == 0 ||
              (first.size() == 2 && first[1] == ' ' && i + 1 == form.size() && form[i] == first[0]);
    }
    FUZZ_CHECK(found);
  }

  bool allPlain = true;
  std::vector<std::string> plain;
  std::vector<std::size_t> plainSources;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (isFlagWord(words[i])) continue;
    allPlain = allPlain && isPlainWord(words[i]);
    plain.push_back(allPlain ? dosForm(words[i]) : "");
    plainSources.push_back(i);
  }
  if (allPlain) {
    FUZZ_CHECK(inTail == plain);
    FUZZ_CHECK(line.tailWordSources == plainSources);
  }

  std::vector<std::string> hostFiles;
  for (std::size_t i = 0; i < words.size() && i < 7; ++i) {
    if (hostMask >> i & 1) hostFiles.push_back(words[i]);
  }
  const auto namesFile = [&](const std::string& w) {
    return std::find(hostFiles.begin(), hostFiles.end(), w) != hostFiles.end();
  };
  const Outcome outcome = runOver(line, hostFiles, hostMask & 0x80, false);
  const int exitCode = outcome.exitCode;
  FUZZ_CHECK(exitCode == kExitNormal || exitCode == kExitFailure);
  if (!outcome.table.empty()) {
    const bool dosTable = outcome.table == "LOG.TXT" && (hostMask & 0x80);
    const bool typedHostFile =
        namesFile(outcome.table) && std::find(words.begin(), words.end(), outcome.table) != words.end();
    FUZZ_CHECK(dosTable || typedHostFile);
  }

  // The same command line with the blanks of each argument that names no
  // file hidden from its host form: the DOS reading alone.
  CommandLine hidden = line;
  bool anyHidden = false;
  for (std::string& w : hidden.hostWords) {
    if (w.find(' ') == std::string::npos || namesFile(w)) continue;
    std::replace(w.begin(), w.end(), ' ', '\x01');
    anyHidden = true;
  }
  const bool standInsNameNoFile =
      std::none_of(hidden.hostWords.begin(), hidden.hostWords.end(),
                   [&](const std::string& w) { return w.find('\x01') != std::string::npos && namesFile(w); });
  if (anyHidden && standInsNameNoFile) {
    FUZZ_CHECK(runOver(hidden, hostFiles, hostMask & 0x80, true) == runOver(line, hostFiles, hostMask & 0x80, true));
  }

  // One argument that names a host file only: the table.  (One word longer
  // than two bytes, with no ideographic blank, which parts words too, and no
  // option, so that it is a table name.)
  const auto oneWord = [](const std::string& form) {
    for (const std::size_t i : characterStarts(form)) {
      if (form.compare(i, 2, "\x81\x40") == 0) return false;
    }
    return form.size() > 2 && form[0] != '-' && form[0] != '/';
  };
  if (words.size() == 1 && !(hostMask & 0x80) && (hostMask & 1) && isPlainWord(words[0]) &&
      oneWord(dosForm(words[0]))) {
    FUZZ_CHECK(outcome.table == words[0] || exitCode == kExitFailure);
  }
  return 0;
}
