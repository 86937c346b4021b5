#include "app/table_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "names/download_name.h"
#include "names/recognised_name.h"
#include "prompt/key_prompt.h"
#include "rename/rename_jobs.h"
#include "text/word_splitter.h"

namespace volra {
namespace {

constexpr std::string_view kGateText = "XX|00|88|89|90|91|92|93|94|95|96|97|98|99";
constexpr char kBlank = ' ';

// Where each field's word lies in the two layouts.
struct Layout {
  std::size_t date;
  std::size_t time;
  std::size_t name;  // the next word is joined to a name word without a "."
};
constexpr Layout kMixtureLayout{0, 1, 3};
constexpr Layout kTableLayout{1, 2, 4};

// The splitter is the scan's own, so that the copy of each line it keeps
// reuses the room of the one before, and the words are bytes of that copy.
// The slots after the line's last word are left empty.
void splitIntoWords(WordSplitter& splitter, const SjisText& line, WordTable& words) {
  const std::size_t count = splitter.splitWords(line, kBlank, words);
  std::fill(words.begin() + static_cast<std::ptrdiff_t>(count), words.end(), std::string_view());
}

void pollForEscape(ConsoleServices& console) {
  const SjisText key = console.pollKey();
  if (key.view() == std::string_view(&kKeyEscape, 1)) QuitDialogue(console);
}

// For every two bytes, one bit: whether their first occurrence in the gate
// text begins at its byte 3 or later.  The gate text is read from its end, so
// that an earlier occurrence of a pair decides over a later one.
class GatePairs {
 public:
  constexpr GatePairs() {
    for (std::size_t at = kGateText.size() - 1; at-- > 0;) {
      const std::size_t pair = pairOf(kGateText[at], kGateText[at + 1]);
      const std::uint64_t bit = std::uint64_t{1} << (pair % 64);
      bits_[pair / 64] = at >= 2 ? bits_[pair / 64] | bit : bits_[pair / 64] & ~bit;
    }
  }
  [[nodiscard]] constexpr bool passes(char first, char second) const {
    const std::size_t pair = pairOf(first, second);
    return (bits_[pair / 64] >> (pair % 64) & 1) != 0;
  }

 private:
  static constexpr std::size_t pairOf(char first, char second) {
    return std::size_t{static_cast<unsigned char>(first)} << 8 | static_cast<unsigned char>(second);
  }
  std::array<std::uint64_t, 65536 / 64> bits_{};
};
constexpr GatePairs kGatePairs;

// True when byte i (1-based) of s is a or b; false when s is shorter.
bool byteIs(std::string_view s, std::size_t i, char a, char b) {
  return i <= s.size() && (s[i - 1] == a || s[i - 1] == b);
}

}  // namespace

bool passesLineGate(const SjisText& upperLine) {
  // Deliberately the MS-DOS tool's test ("|8" and "9|" pass too), so that its tables give the same records.
  // Bytes 9 and 12 are looked at first: a line that has them has bytes 1-2,
  // whose first occurrence in the gate text must begin at its byte 3 or later.
  const std::string_view line = upperLine.view();
  if (!byteIs(line, 9, ' ', '-') || !byteIs(line, 12, ':', '-')) return false;
  return kGatePairs.passes(line[0], line[1]);
}

void tableScan(ConsoleServices& console, FileServices& files, const Modes& modes, ScanProgress& progress) {
  const Layout layout = modes.mixtureMode ? kMixtureLayout : kTableLayout;
  const JobContext job{console, files, modes.nonStop ? Confirmation::nonStop : Confirmation::ask};
  WordTable words;
  WordSplitter splitter;
  SjisText upper;  // each line's upper-case form, in the room of the one before
  std::uint64_t waits = console.waits();
  while (!files.tableAtEnd()) {
    const SjisText line = files.readTableLine();
    if (line.empty()) continue;
    toUpperInto(line, upper);
    if (passesLineGate(upper)) {
      // Every line has empty slots after its words: a short line must not pick
      // up the words of an earlier one, and an empty name word names no file.
      splitIntoWords(splitter, upper, words);
      const SjisText download = downloadName(words[layout.date], words[layout.time]);
      const std::string_view nameWord = words[layout.name];
      const SjisText recognised = nameWord.empty() ? SjisText() : recognisedName(nameWord, words[layout.name + 1]);
      console.writeLine(line);
      if (!recognised.empty()) {
        if (modes.reverse) {
          ReverseJob(job, download, recognised);
        } else {
          ForwardJob(job, download, recognised);
        }
      }
      ++progress.recordsDone;
    }
    if (!modes.dryRun || console.keysTyped()) pollForEscape(console);
    // Another program may have changed the directory while the console
    // waited for input.
    if (const std::uint64_t now = console.waits(); now != waits) {
      waits = now;
      files.lookAgain();
    }
  }
}

}  // namespace volra
