#pragma once
// The files of a dry run: FileServices that plans each rename instead of
// making it, over the real files, so that the table scan and the rename jobs
// run exactly as they would and nothing on disk changes.
//
// - Searches see the directory as the renames planned so far would have left
//   it: a planned source is gone and a planned target taken, so the clash
//   numbering of later records counts them (two records naming FOO.LZH plan
//   FOO.LZH and FOO.000).  Every search goes to the real files first, so a
//   name the real run would refuse is refused here too, with its message.
// - A rename is checked as far as the plan can tell (a missing source, a
//   taken target, the open table file) and then only noted.  What the system
//   alone would refuse at the rename itself (a target held by a directory, a
//   sub-directory that does not exist, a full or write-protected disk) is
//   not foreseen.
// - The error log is neither created nor written: each line that would go to
//   it is shown on the console instead.
// - A search with wildcards is exact unless the real files' first match is a
//   planned source; it then sees only the planned targets.
// - The table file is the real one, read as it is.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "services/console_services.h"
#include "services/file_services.h"

namespace volra {

class DryRunFiles : public FileServices {
 public:
  // What the records read so far came to, each record that ran a rename job
  // counted once.
  struct Tally {
    int renamed = 0;     // would be renamed
    int missing = 0;     // logged a missing file (the download file, or with -R the recognised one)
    int noFreeName = 0;  // neither: the name to take was held (all 129 numbers, or with -R the download name)
  };

  // real: the files the plan is made over; console: where the log lines go.
  DryRunFiles(FileServices& real, ConsoleServices& console) : real_(real), console_(console) {}

  SjisText findFile(const SjisText& pattern) override;
  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  void logLine(const SjisText& line) override;
  TableEncoding openTable(const SjisText& name) override;
  void nameTableEncoding(std::optional<TableEncoding> named) override { real_.nameTableEncoding(named); }
  bool isHostFile(const std::string& hostPath) override { return real_.isHostFile(hostPath); }
  TableEncoding openHostTable(const std::string& hostPath) override;
  // Two names of one file as the real files have them, unless the plan has
  // touched either name.
  bool sameFile(const SjisText& a, const SjisText& b) override;
  bool hasSecondName(const SjisText& name, const SjisText& nearby) override;
  bool mayHoldPlaceholder(const SjisText& nearby) override { return real_.mayHoldPlaceholder(nearby); }
  void lookAgain() override { real_.lookAgain(); }
  bool tableAtEnd() override { return real_.tableAtEnd(); }
  SjisText readTableLine() override;
  void closeAll() override { real_.closeAll(); }

  // True once a table file has been opened: the run got as far as its scan.
  [[nodiscard]] bool tableOpened() const { return tableOpened_; }
  // The tally, the record read last included.
  [[nodiscard]] Tally tally();

 private:
  // A name of the plan: its directories below the current one, joined, and
  // its last component.
  using PlanKey = std::pair<std::string, std::string>;

  // Counts the record read last and starts the next.
  void settleRecord();
  // True when a planned rename touched name.
  [[nodiscard]] bool planned(const SjisText& name) const;

  FileServices& real_;
  ConsoleServices& console_;
  // Every name a planned rename touched: true when a file has it afterwards.
  std::map<PlanKey, bool> plan_;
  std::optional<PlanKey> log_;    // the error log's name, which a real run holds open
  std::optional<PlanKey> table_;  // the table's name, when it was found by one
  bool tableOpened_ = false;

  // What the jobs did for the record read last.
  struct Record {
    bool searched = false;
    bool renamed = false;
    bool logged = false;
  };
  Record record_;
  Tally tally_;
};

// The console of a dry run: the real one, without the bell, so that a plan
// run from a script or a terminal rings nothing for the renames it only
// shows.
class DryRunConsole final : public ConsoleServices {
 public:
  explicit DryRunConsole(ConsoleServices& real) : real_(real) {}

  void clearScreen() override { real_.clearScreen(); }
  void setColour(Colour c) override { real_.setColour(c); }
  void writeText(const SjisText& s) override { real_.writeText(s); }
  void writeLine(const SjisText& s) override { real_.writeLine(s); }
  void beep() override {}
  SjisText readKey() override { return real_.readKey(); }
  SjisText pollKey() override { return real_.pollKey(); }
  bool interactive() const override { return real_.interactive(); }
  bool keysTyped() const override { return real_.keysTyped(); }
  bool inputEnded() const override { return real_.inputEnded(); }
  void flush() override { real_.flush(); }
  std::uint64_t waits() const override { return real_.waits(); }

 private:
  ConsoleServices& real_;
};

}  // namespace volra
