#pragma once
// In-memory console and files for tests of the program's logic.  Each records
// what the program did, so that a test checks effects, not calls.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/dos_files.h"
#include "services/console_services.h"
#include "services/file_services.h"
#include "tests/support/fake_host.h"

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
  // True once a read or a poll met the end of the keys (inputEnds).
  bool endMet = false;
  // Runs as each key is read, before it is taken: what happens while the
  // program waits for a key.
  std::function<void()> whileWaiting;

  void clearScreen() override;
  void setColour(Colour c) override;
  void writeText(const SjisText& s) override;
  void writeLine(const SjisText& s) override;
  void beep() override;
  SjisText readKey() override;
  SjisText pollKey() override;
  bool interactive() const override { return isInteractive; }
  // Keys from a terminal: interactive, or not ending (inputEnds false).
  bool keysTyped() const override { return isInteractive || !inputEnds; }
  bool inputEnded() const override { return endMet; }
  void flush() override {}
  std::uint64_t waits() const override { return static_cast<std::uint64_t>(keysRead); }
};

// The program's real files (files/dos_files.h) over an in-memory host
// (fake_host.h), so that logic tests run the real rules and need no disk,
// with records of what the program did.
class FakeFiles : public files::DosFiles {
 public:
  FakeFiles();
  ~FakeFiles() override;
  FakeFiles(const FakeFiles&) = delete;
  FakeFiles& operator=(const FakeFiles&) = delete;

  // The tree, by host paths (host names separated by "/": "sub/foo.lzh");
  // see FakeHost.
  void addFile(const std::string& hostPath, const std::string& contents = "") { host_.addFile(hostPath, contents); }
  void addDirectory(const std::string& hostPath) { host_.addDirectory(hostPath); }
  // addFile for each (host path, contents).
  void addFiles(const std::vector<std::pair<std::string, std::string>>& pathsAndContents);
  // Gives the file at existingPath the second name newPath, as a rename
  // stopped half-way leaves it.
  void addLink(const std::string& existingPath, const std::string& newPath) { host_.addLink(existingPath, newPath); }
  // The contents of the file at hostPath, its host names written exactly as
  // stored, or nothing when no file is there.
  [[nodiscard]] std::optional<std::string> contents(const std::string& hostPath) const {
    return host_.contents(hostPath);
  }
  // The host path of every entry, sorted; a directory's ends in "/".
  [[nodiscard]] std::vector<std::string> paths() const { return host_.paths(); }
  // Every file's host path with its contents.
  [[nodiscard]] std::map<std::string, std::string> fileContents() const;
  // The host beneath, for what a test sets before the first look (its
  // notices, its case folding), for making its primitives answer as asked
  // and for another program's changes.
  [[nodiscard]] FakeHost& fakeHost() { return host_; }

  // The lines a table file gives when it is opened, in place of its
  // contents (FakeHost::tableLines).
  std::deque<SjisText>& tableLines;
  // Host paths that name regular files outside the tree (a table named as on
  // the host, "../other/LOG.TXT").
  std::vector<std::string>& hostFiles;

  // Records of what the program did, each kept once the call succeeded.
  // Names are the DOS names as read, with "\" before a file in a
  // sub-directory ("SUB\FOO.000").
  std::string tableName;                                     // by openTable, or the host path of openHostTable
  std::string logName;                                       // by openLog
  std::vector<std::string> logged;                           // every logLine, in order
  std::vector<std::pair<std::string, std::string>> renames;  // done, in order
  int closeCount = 0;                                        // closeAll calls

  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  void logLine(const SjisText& line) override;
  TableEncoding openTable(const SjisText& name) override;
  TableEncoding openHostTable(const std::string& hostPath) override;
  void closeAll() override;

 private:
  FakeHost& host_;
};

}  // namespace volra::testing
