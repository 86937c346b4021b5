#include "app/table_scan.h"

#include "names/download_name.h"
#include "names/recognised_name.h"
#include "prompt/key_prompt.h"
#include "rename/rename_jobs.h"
#include "text/word_splitter.h"

namespace volra {
namespace {

constexpr char kGateText[] = "XX|00|88|89|90|91|92|93|94|95|96|97|98|99";

// Where each field's word lies in the two layouts.
struct Layout {
  std::size_t date;
  std::size_t time;
  std::size_t name;  // the next word is joined to a name word without a "."
};
constexpr Layout kMixtureLayout{0, 1, 3};
constexpr Layout kTableLayout{1, 2, 4};

void splitIntoWords(const SjisText& line, WordTable& words) {
  words.fill(SjisText());
  WordSplitter splitter;
  SjisText word = splitter.nextWord(line, " ");
  for (std::size_t slot = 0; !word.empty() && slot < words.size(); ++slot) {
    words[slot] = word;
    word = splitter.nextWord("", " ");
  }
}

void pollForEscape(ConsoleServices& console) {
  const SjisText key = console.pollKey();
  if (key == SjisText(std::string(1, kKeyEscape))) QuitDialogue(console);
}

}  // namespace

bool passesLineGate(const SjisText& upperLine) {
  // Deliberately the MS-DOS tool's test ("|8" and "9|" pass too), so that its tables give the same records.
  if (byteFind(kGateText, byteMid(upperLine, 1, 2)) <= 2) return false;
  const SjisText byte9 = byteMid(upperLine, 9, 1);
  const SjisText byte12 = byteMid(upperLine, 12, 1);
  return (byte9 == SjisText(" ") || byte9 == SjisText("-")) && (byte12 == SjisText(":") || byte12 == SjisText("-"));
}

void tableScan(ConsoleServices& console, FileServices& files, const Modes& modes) {
  const Layout layout = modes.mixtureMode ? kMixtureLayout : kTableLayout;
  const JobContext job{console, files, modes.nonStop ? Confirmation::nonStop : Confirmation::ask};
  WordTable words;
  while (!files.tableAtEnd()) {
    const SjisText line = files.readTableLine();
    if (line.empty()) continue;
    const SjisText upper = toUpper(line);
    if (passesLineGate(upper)) {
      // Every line starts from empty slots: a short line must not pick up the
      // words of an earlier one, and an empty name word names no file.
      splitIntoWords(upper, words);
      const SjisText download = downloadName(words[layout.date], words[layout.time]);
      const SjisText& nameWord = words[layout.name];
      const SjisText recognised = nameWord.empty() ? SjisText() : recognisedName(nameWord, words[layout.name + 1]);
      console.writeLine(line);
      if (!recognised.empty()) {
        if (modes.reverse) {
          ReverseJob(job, download, recognised);
        } else {
          ForwardJob(job, download, recognised);
        }
      }
    }
    pollForEscape(console);
  }
}

}  // namespace volra
