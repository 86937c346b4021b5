#pragma once
// In-memory console and files for tests of the program's logic.  Each records
// what the program did, so that a test checks effects, not calls.

#include <deque>
#include <map>
#include <memory>
#include <optional>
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

// A directory tree in memory, seen through the same DOS rules as LinuxFiles
// (dos/dos_name.h), so that logic tests need no disk:
// - Host names may be in any case and are found under their upper-case 8.3
//   names ("foo.lzh" is FOO.LZH); an entry whose host name is no 8.3 name is
//   invisible.  Of names that differ only in case the smallest host name is
//   used.  Host names here are Shift-JIS bytes; no character set is involved.
// - Only files match findFile, directories never.  A name that starts at the
//   root or climbs above the current directory fails with "Path not found".
// - A rename never replaces anything: an entry of either kind whose name
//   matches the target in any case holds it.  The open table file and error
//   log cannot be renamed.  Created names are upper case.
// - The table's lines are not read from its file: readTableLine takes them
//   from `tableLines` while a table is open.
class FakeFiles : public FileServices {
 public:
  FakeFiles();
  ~FakeFiles() override;
  FakeFiles(const FakeFiles&) = delete;
  FakeFiles& operator=(const FakeFiles&) = delete;

  // Puts a file at hostPath (host names separated by "/": "sub/foo.lzh"),
  // making the directories on the way; a file already there gets the new
  // contents.
  void addFile(const std::string& hostPath, const std::string& contents = "");
  void addDirectory(const std::string& hostPath);
  // addFile for each (host path, contents).
  void addFiles(const std::vector<std::pair<std::string, std::string>>& pathsAndContents);
  // The contents of the file at hostPath, its host names written exactly as
  // stored, or nothing when no file is there.
  [[nodiscard]] std::optional<std::string> contents(const std::string& hostPath) const;
  // The host path of every entry, sorted; a directory's ends in "/".
  [[nodiscard]] std::vector<std::string> paths() const;
  // Every file's host path with its contents.
  [[nodiscard]] std::map<std::string, std::string> fileContents() const;

  // Records of what the program did.  Names are the DOS names as read, with
  // "\" before a file in a sub-directory ("SUB\FOO.000").
  std::deque<SjisText> tableLines;                        // what readTableLine returns
  std::string tableName;                                  // set by openTable and openHostTable
  TableEncoding tableEncoding = TableEncoding::shiftJis;  // what opening the table says
  // Host paths that name regular files outside the tree (a table named as on
  // the host, "../other/LOG.TXT"); their lines come from tableLines too.
  std::vector<std::string> hostFiles;
  std::string logName;                                       // set by openLog
  std::vector<std::string> logged;                           // every logLine, in order
  std::vector<std::pair<std::string, std::string>> renames;  // done, in order
  int closeCount = 0;

  SjisText findFile(const SjisText& pattern) override;
  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  // Fails with "Bad file number" when no log is open, as the real one does.
  void logLine(const SjisText& line) override;
  TableEncoding openTable(const SjisText& name) override;
  bool isHostFile(const std::string& hostPath) override;
  // Fails with "File not found" unless hostPath is one of hostFiles.
  TableEncoding openHostTable(const std::string& hostPath) override;
  bool tableAtEnd() override { return (table_ == nullptr && !hostTableOpen_) || tableLines.empty(); }
  SjisText readTableLine() override;
  void closeAll() override;

  // Pairs of names that are one file, as a rename stopped half-way leaves
  // it; both names must be files of the tree too (addFile).  sameFile is true
  // for such a pair (in either order), hasSecondName for each of its names
  // with nearby in the other name's directory,
  // and renameFile from one name to the other removes only the first.  Names
  // as the DOS reads them ("FOO.LZH", "SUB\FOO.000").
  std::set<std::pair<std::string, std::string>> oneFile;
  bool sameFile(const SjisText& a, const SjisText& b) override;
  bool hasSecondName(const SjisText& name, const SjisText& nearby) override;

 private:
  struct Node;
  // The directory the names lead to from the current directory, or nullptr
  // when one is missing; with mustExist, a missing one fails instead.
  Node* openDirectory(const std::vector<std::string>& names, bool mustExist);
  Node& requireDirectory(const std::vector<std::string>& names) { return *openDirectory(names, true); }
  void closeLog();
  // The oneFile pair of the two names, in either order, or oneFile.end().
  std::set<std::pair<std::string, std::string>>::iterator secondNamePair(const std::string& a, const std::string& b);

  std::unique_ptr<Node> root_;
  Node* log_ = nullptr;
  const Node* table_ = nullptr;
  bool hostTableOpen_ = false;
  // Where the first logged line goes when the log ended in an end mark.
  std::optional<std::size_t> logCut_;
};

}  // namespace volra::testing
