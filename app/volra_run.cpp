#include "app/volra_run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dry_run_files.h"
#include "app/failure_ending.h"
#include "app/table_scan.h"
#include "dos/command_tail.h"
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

// Writes the usage text.
void writeUsage(ConsoleServices& console) {
  console.writeLine("");
  console.writeLine("using  >VOLRA.EXE [-N|R|M|H] Table_filename(def.MIXTURE)");
  console.writeLine("");
  console.writeLine("option :[ -N ] Non_stop conv.");
  console.writeLine("option :[ -R ] Reverse conv.  (filename \x81\xa8X#######.###)");  // →
  console.writeLine("option :[ -M ] Use LOG file type as mixture");
  console.writeLine("option :[ -H ] Help");
  console.writeLine("");
  console.writeLine("(Def.)   Conv. X#######.### to Filename  with use a MIXTURE(host file) .");
}

// Prints the usage text and ends the run (does not return).
[[noreturn]] void printUsage(ConsoleServices& console) {
  writeUsage(console);
  throw RunEnd{};
}

// The usage text and then the host's own words, for --help (does not
// return).
[[noreturn]] void printHelp(ConsoleServices& console) {
  writeUsage(console);
  console.writeLine("");
  console.writeLine("option :[ --dry-run ] Show the -N run, renaming nothing and logging nothing");
  console.writeLine("option :[ --table-encoding=shift-jis|utf-8|euc-jp ] Read the table so;");
  console.writeLine("         without it the table's bytes tell (Shift-JIS when in doubt)");
  console.writeLine("option :[ --help ] This text");
  console.writeLine("option :[ --version ] The version line");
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
  SjisText word = trimRight(splitter.nextWord(tail, ' '));
  words.push_back(word);  // the first word is stored even when empty
  while (!word.empty() && words.size() < kArgumentSlots) {
    word = trimRight(splitter.nextWord("", ' '));
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// The failures the DOS reading of a table name meets where the user named a
// host file: a long name ("Bad file name"), a directory outside the current
// one ("Path not found"), a drive letter ("Device unavailable").
bool hostPathMayHelp(const std::string& message) {
  return message == "Bad file name" || message == "Path not found" || message == "Device unavailable";
}

// Finds the table file.  The DOS reading of its name comes first; when it
// finds nothing or fails as above, hostPath, the word as the user typed it,
// is tried as a host path, and returned when it names a file.  When that
// fails too, the DOS reading's outcome stands: its failure, or the
// not-found message and the usage text.
std::optional<std::string> findTable(ConsoleServices& console, FileServices& files, const SjisText& tableName,
                                     const std::string& hostPath) {
  std::optional<RunFailure> dosFailure;
  try {
    if (!files.findFile(tableName).empty()) return std::nullopt;
  } catch (const RunFailure& failure) {
    if (!hostPathMayHelp(failure.message)) throw;
    dosFailure = failure;
  }
  if (!hostPath.empty() && files.isHostFile(hostPath)) return hostPath;
  if (dosFailure) throw *dosFailure;
  console.writeLine("NOT FIND MIXTURE OR TABLE_FILE .");
  printUsage(console);
}

// The argument that gave word number k of the command tail, as an index into
// the words as typed; nothing when the platform did not say.
std::optional<std::size_t> sourceOf(const CommandLine& commandLine, std::size_t k) {
  if (k >= commandLine.tailWordSources.size()) return std::nullopt;
  const std::size_t source = commandLine.tailWordSources[k];
  if (source >= commandLine.hostWords.size()) return std::nullopt;
  return source;
}

// The arguments that name the table by their host path, in order: each holds
// a blank, which would part it into words of the command tail, and names a
// regular file or a symbolic link to one.  Asks the files about no other.
std::vector<std::size_t> hostPathArguments(FileServices& files, const CommandLine& commandLine) {
  std::vector<std::size_t> found;
  const std::size_t known = std::min(commandLine.hostWords.size(), commandLine.sjisWords.size());
  for (std::size_t i = 0; i < known; ++i) {
    const std::string& word = commandLine.hostWords[i];
    if (word.find(' ') != std::string::npos && dos::hostWordOf(word) == dos::HostWord::none && files.isHostFile(word)) {
      found.push_back(i);
    }
  }
  return found;
}

// The command line as DOS would have read it had the arguments leftOut not
// been typed: its tail and the sources of the tail's words made again from
// the other arguments, the words as typed kept as they are.  commandLine
// itself when nothing is left out.
CommandLine withoutArguments(const CommandLine& commandLine, const std::vector<std::size_t>& leftOut) {
  CommandLine line = commandLine;
  if (leftOut.empty()) return line;
  std::vector<std::string> sjisWords;
  std::vector<std::size_t> argumentOf;
  for (std::size_t i = 0; i < commandLine.sjisWords.size(); ++i) {
    if (std::find(leftOut.begin(), leftOut.end(), i) != leftOut.end()) continue;
    if (dos::hostWordOf(commandLine.hostWords[i]) != dos::HostWord::none) continue;
    sjisWords.push_back(commandLine.sjisWords[i]);
    argumentOf.push_back(i);
  }
  line.tail = dos::commandTail(sjisWords);
  line.tailWordSources = dos::tailWordSources(sjisWords, argumentOf, line.tail.view());
  return line;
}

// Sets the modes and returns at the end of the table file.
void startUp(ConsoleServices& console, FileServices& files, const CommandLine& commandLine, Modes& modes,
             ScanProgress& progress) {
  // An argument that names a file by its host path, blanks and all, is the
  // table; the DOS reading is made of the others.
  const std::vector<std::size_t> hostTables = hostPathArguments(files, commandLine);
  const CommandLine dosLine = withoutArguments(commandLine, hostTables);
  const std::vector<SjisText> words = commandWords(dosLine.tail);

  console.clearScreen();
  console.writeLine(kBanner);
  console.writeLine("");
  if (commandLine.help) printHelp(console);

  std::vector<std::size_t> fileNameWords;  // positions in words
  for (std::size_t k = 0; k < words.size(); ++k) {
    const SjisText& word = words[k];
    if (word.size() > 2) fileNameWords.push_back(k);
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
  // A dry run shows the run that non-stop mode makes.
  if (commandLine.dryRun) modes.nonStop = modes.dryRun = true;
  // One table file at most: two names would leave the choice open, so they
  // are refused like three.  An encoding the program does not know is
  // refused the same way.
  if (fileNameWords.size() + hostTables.size() > 1 || commandLine.unknownTableEncoding) {
    console.writeLine("Option error");
    printUsage(console);
  }

  // The table as the DOS reading names it, and as the user typed it: the
  // Tablefile line shows the DOS name, or the typed one for a table found by
  // its host path.
  SjisText tableName;
  std::optional<std::size_t> typed;  // index into the words as typed
  std::optional<std::string> hostTable;
  if (!hostTables.empty()) {
    typed = hostTables.front();
    hostTable = commandLine.hostWords[*typed];
  } else {
    std::string hostPath;
    if (fileNameWords.empty()) {
      tableName = kDefaultTable;
      hostPath = kDefaultTable;
      modes.mixtureMode = true;
    } else {
      tableName = words[fileNameWords.front()];
      typed = sourceOf(dosLine, fileNameWords.front());
      if (typed) hostPath = commandLine.hostWords[*typed];
    }
    hostTable = findTable(console, files, tableName, hostPath);
  }
  const bool shownAsTyped = hostTable && typed && *typed < commandLine.sjisWords.size();
  console.writeLine("Tablefile : " + (shownAsTyped ? SjisText(commandLine.sjisWords[*typed]) : tableName));

  files.openLog(kErrorLog);
  files.nameTableEncoding(commandLine.tableEncoding);
  const TableEncoding encoding = hostTable ? files.openHostTable(*hostTable) : files.openTable(tableName);
  if (encoding == TableEncoding::utf8) console.writeLine("(UTF-8 table)");
  if (encoding == TableEncoding::eucJp) console.writeLine("(EUC-JP table)");
  tableScan(console, files, modes, progress);
}

// "1 file", "2 files".
std::string counted(int n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// The last lines of a dry run, each within 80 columns.
void writeDryRunSummary(ConsoleServices& console, const DryRunFiles::Tally& tally, const Modes& modes) {
  const std::string kind = modes.reverse ? " recognised " : " download ";
  console.writeLine("Dry run: " + counted(tally.renamed, "file", "files") + " would be renamed,");
  console.writeLine(std::to_string(tally.missing) + kind + (tally.missing == 1 ? "file is" : "files are") +
                    " missing, " + counted(tally.noFreeName, "record", "records") + " found no free name.");
}

// The line for standard error when the end of redirected input ended the
// run after recordsDone records.
std::string inputEndNote(int recordsDone) {
  return "volra: standard input ended the run after " + counted(recordsDone, "record", "records") +
         "; yes '' | volra -N ... feeds a whole run";
}

// The run as runVolra describes it, over the run's own console and files:
// the real ones, or a dry run's over its planner; progress counts the
// records done.
int runOver(ConsoleServices& console, FileServices& runFiles, DryRunFiles* planner, const CommandLine& commandLine,
            ScanProgress& progress) {
  Modes modes;
  bool filesClosed = false;
  // The files closed once, at whichever end; a failure to close them has no
  // report left to make there.
  auto closeQuietly = [&runFiles, &filesClosed] {
    try {
      if (!std::exchange(filesClosed, true)) runFiles.closeAll();
    } catch (const RunFailure&) {
    }
  };
  try {
    try {
      try {
        startUp(console, runFiles, commandLine, modes, progress);
      } catch (const RunEnd&) {
        // the usage text or the quit dialogue: the same end as the table's
      }
      filesClosed = true;
      runFiles.closeAll();
      console.setColour(Colour::white);
      if (planner && planner->tableOpened()) writeDryRunSummary(console, planner->tally(), modes);
      console.flush();
      return kExitNormal;
    } catch (const RunFailure& failure) {
      return failureEnding(console, runFiles, failure.message);
    }
  } catch (const RunStopped& stop) {
    // A signal, also one that came while the failure report waited for its
    // key: nothing more is shown or logged.
    closeQuietly();
    try {
      console.setColour(Colour::white);
      console.flush();
    } catch (const OutputFailure&) {
    }
    return kExitSignalBase + stop.signal;
  } catch (const OutputFailure&) {
    // Standard output takes nothing more, so nothing more is shown, not even
    // a failure report: the host tells standard error why.
    closeQuietly();
    return kExitFailure;
  }
}

}  // namespace

int runVolra(ConsoleServices& console, FileServices& files, const CommandLine& commandLine) {
  RunReport report;
  return runVolra(console, files, commandLine, report);
}

int runVolra(ConsoleServices& console, FileServices& files, const CommandLine& commandLine, RunReport& report) {
  ScanProgress progress;
  int exitCode = kExitNormal;
  if (commandLine.dryRun) {
    DryRunConsole quiet(console);
    DryRunFiles planner(files, quiet);
    exitCode = runOver(quiet, planner, &planner, commandLine, progress);
  } else {
    exitCode = runOver(console, files, nullptr, commandLine, progress);
  }
  if (console.inputEnded()) report.inputEndNote = inputEndNote(progress.recordsDone);
  return exitCode;
}

}  // namespace volra
