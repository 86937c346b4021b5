#pragma once
// In-memory console and files for tests of the program's logic.  Each records
// what the program did, so that a test checks effects, not calls.

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_services.h"
#include "platform/file_services.h"

namespace volra::testing {

class FakeConsole : public ConsoleServices {
 public:
  // What the program wrote, as redirected output would carry it: every line
  // end as CR LF, the bell as 0x07, nothing for clearing or colours.
  std::string output;
  // The same with the console's state changes marked in braces: "{clear}",
  // "{colour 6}", "{colour 7}".
  std::string transcript;
  Colour colour = Colour::white;
  // Keys for readKey and pollKey, taken in order.
  std::deque<SjisText> keys;
  // When true, an empty `keys` is the end of redirected input: pollKey ends
  // the run and readKey fails.  When false, pollKey finds no key waiting.
  bool inputEnds = true;
  bool isInteractive = false;
  int keysRead = 0;

  void clearScreen() override;
  void setColour(Colour c) override;
  void writeText(const SjisText& s) override;
  void writeLine(const SjisText& s) override;
  void beep() override;
  SjisText readKey() override;
  SjisText pollKey() override;
  bool interactive() const override { return isInteractive; }
  void flush() override {}
};

// A flat directory of ordinary files, keyed by their upper-case names.
class FakeFiles : public FileServices {
 public:
  std::map<std::string, std::string> files;  // upper-case name -> contents
  std::deque<SjisText> tableLines;           // what readTableLine returns
  std::string tableName;                     // set by openTable
  std::string logName;                       // set by openLog
  std::vector<std::string> logged;           // every logLine, in order
  std::vector<std::pair<std::string, std::string>> renames;  // done, in order
  int closeCount = 0;

  // Matches "*" and "?" field by field over name and extension; an empty
  // pattern matches every file.
  SjisText findFile(const SjisText& pattern) override;
  // Fails like the real one: "File not found", "File already exists".
  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  void logLine(const SjisText& line) override;
  void openTable(const SjisText& name) override;
  bool tableAtEnd() override { return tableLines.empty(); }
  SjisText readTableLine() override;
  void closeAll() override { ++closeCount; }

  // Pairs of names that are one file, as a rename stopped half-way leaves
  // it; both names are in `files` too.  sameFile is true for such a pair (in
  // either order), hasSecondName for each of its names, and renameFile from
  // one name to the other removes only the first.
  std::set<std::pair<std::string, std::string>> oneFile;
  bool sameFile(const SjisText& a, const SjisText& b) override;
  bool hasSecondName(const SjisText& name) override;

 private:
  // Removes the name from when to is another name of its file.
  bool removeSecondName(const std::string& from, const std::string& to);
};

}  // namespace volra::testing
