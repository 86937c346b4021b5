#include "app/volra_run.h"

#include <array>
#include <vector>

#include "app/table_scan.h"
#include "app/failure_ending.h"
#include "text/run_stop.h"
#include "text/word_splitter.h"

namespace volra {
namespace {

constexpr char kBanner[] =  // VOLRA ver1.07 Nimbal Binary_file convertor (X*.* ←→ filename)
    "VOLRA ver1.07 Nimbal Binary_file convertor (X*.* \x81\xa9\x81\xa8 filename)";
constexpr char kDefaultTable[] = "MIXTURE";
constexpr char kErrorLog[] = "VOLRA105.ERR";

// The command line holds at most this many words; later ones are ignored.
constexpr std::size_t kArgumentSlots = 5;

// Prints the usage text and ends the run (does not return).
[[noreturn]] void printUsage(ConsoleServices& console) {
  console.writeLine("");
  console.writeLine("using  >VOLRA.EXE [-N|R|M|H] Table_filename(def.MIXTURE)");
  console.writeLine("");
  console.writeLine("option :[ -N ] Non_stop conv.");
  console.writeLine("option :[ -R ] Reverse conv.  (filename \x81\xa8X#######.###)");  // →
  console.writeLine("option :[ -M ] Use LOG file type as mixture");
  console.writeLine("option :[ -H ] Help");
  console.writeLine("");
  console.writeLine("(Def.)   Conv. X#######.### to Filename  with use a MIXTURE(host file) .");
  throw RunEnd{};
}

bool hasPrefix(const SjisText& word, std::initializer_list<const char*> forms) {
  const SjisText prefix = byteLeft(word, 2);
  for (const char* form : forms) {
    if (prefix == SjisText(form)) return true;
  }
  return false;
}

// The words of the command tail, trimmed; at most kArgumentSlots of them.
std::vector<SjisText> commandWords(const SjisText& tail) {
  WordSplitter splitter;
  std::vector<SjisText> words;
  SjisText word = trimRight(splitter.nextWord(tail, " "));
  words.push_back(word);  // the first word is stored even when empty
  while (!word.empty() && words.size() < kArgumentSlots) {
    word = trimRight(splitter.nextWord("", " "));
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Returns at the end of the table file.
void startUp(ConsoleServices& console, FileServices& files, const CommandLine& commandLine) {
  const std::vector<SjisText> words = commandWords(commandLine.tail);

  console.clearScreen();
  console.writeLine(kBanner);
  console.writeLine("");

  Modes modes;
  std::vector<SjisText> fileNameWords;
  for (const SjisText& word : words) {
    if (word.size() > 2) fileNameWords.push_back(word);
    // The command tail arrives upper-cased, so "-n" is met here as "-N".
    if (hasPrefix(word, {"-N", "/N"})) {
      modes.nonStop = true;
    } else if (hasPrefix(word, {"-R", "/R"})) {
      modes.reverse = true;
    } else if (hasPrefix(word, {"-M", "/M"})) {
      modes.mixtureMode = true;
    } else if (hasPrefix(word, {"-?", "/?", "-H", "/H"})) {
      printUsage(console);
    }
  }
  // One table file at most: two names would leave the choice open, so they
  // are refused like three.
  if (fileNameWords.size() > 1) {
    console.writeLine("Option error");
    printUsage(console);
  }

  SjisText tableName;
  if (fileNameWords.empty()) {
    tableName = kDefaultTable;
    modes.mixtureMode = true;
  } else {
    tableName = fileNameWords.front();
  }
  if (files.findFile(tableName).empty()) {
    console.writeLine("NOT FIND MIXTURE OR TABLE_FILE .");
    printUsage(console);
  }
  console.writeLine("Tablefile : " + tableName);

  files.openLog(kErrorLog);
  files.openTable(tableName);
  tableScan(console, files, modes);
}

}  // namespace

int runVolra(ConsoleServices& console, FileServices& files, const CommandLine& commandLine) {
  try {
    try {
      try {
        startUp(console, files, commandLine);
      } catch (const RunEnd&) {
        // the usage text or the quit dialogue: the same end as the table's
      }
      files.closeAll();
      console.setColour(Colour::white);
      console.flush();
      return kExitNormal;
    } catch (const RunFailure& failure) {
      return failureEnding(console, files, failure.message);
    }
  } catch (const RunStopped& stop) {
    // A signal, also one that came while the failure report waited for its
    // key: nothing more is shown or logged.
    try {
      files.closeAll();
    } catch (const RunFailure&) {
    }
    console.setColour(Colour::white);
    console.flush();
    return kExitSignalBase + stop.signal;
  }
}

}  // namespace volra
