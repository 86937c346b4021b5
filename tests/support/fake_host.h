#pragma once
// An in-memory host beneath the program's real DOS file view
// (files/dos_files.h), so that logic tests run the very rules Linux and
// Windows run, on a tree that needs no disk.
//
// - Host names are Shift-JIS bytes, compared exactly (the host is case
//   sensitive, as Linux is); the DOS view finds them under their upper-case
//   8.3 names.  Entries are directories and regular files; a file may have
//   several names (addLink), as a rename stopped half-way leaves it.  A
//   listing gives each entry's file number and size, as Windows' do.
// - The clock moves on at every reading and every change, and each change
//   stamps its directory with the time it happened at, so the DOS view tells
//   the program's own changes from those a test makes between its calls.
// - Host paths outside the tree (a table named as on the host,
//   "../other/LOG.TXT") name regular files when they are listed in
//   hostFiles, directories when listed in hostDirectories, and symbolic
//   links when listed in hostLinks, which pathStatus and openPath follow.
// - Reading a table: when tableLines holds lines at the moment a file is
//   opened for reading, the file gives those lines, each ended by CR LF, in
//   place of its contents.
// - Change notices, when asked for (notices): of every change, or of the
//   program's own only (as FUSE tells only what is done through the
//   machine, while the test's changes stand for another machine's).
// - Races: afterProgramChange runs after each change the program makes
//   (a rename, a link, a removal, a file made), before the program goes on;
//   a test makes another program's change there, with addFile, removeEntry
//   and renameEntry.
// - foldsCase: names match as NTFS, exFAT and FAT match them, ASCII,
//   full-width Latin, Greek and Cyrillic letters folded, so that a name the
//   DOS rules tell apart can be taken.
// - The primitives of a rename (files/no_replace_rename.h) can be made to
//   answer as a test asks (forcedAnswers), as a file system without them
//   would, and another program can act just before each (beforeMove).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/host_files.h"
#include "text/sjis_text.h"

namespace volra::testing {

class FakeHost : public files::HostFiles {
 public:
  FakeHost();
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Puts a file at hostPath (host names separated by "/": "sub/foo.lzh"),
  // making the directories on the way; a file already there gets the new
  // contents.  Throws std::invalid_argument for a path the tree cannot hold.
  void addFile(const std::string& hostPath, const std::string& contents = "");
  void addDirectory(const std::string& hostPath);
  // Gives the file at existingPath the second name newPath (a hard link).
  void addLink(const std::string& existingPath, const std::string& newPath);
  // Removes the entry at hostPath (a file's name, or an empty directory).
  void removeEntry(const std::string& hostPath);
  // Renames the entry at fromPath to toPath, replacing a file there.
  void renameEntry(const std::string& fromPath, const std::string& toPath);
  // The contents of the file at hostPath, or nothing when no file is there.
  [[nodiscard]] std::optional<std::string> contents(const std::string& hostPath) const;
  // The host path of every entry, sorted; a directory's ends in "/".
  [[nodiscard]] std::vector<std::string> paths() const;

  std::deque<SjisText> tableLines;
  std::vector<std::string> hostFiles;
  std::vector<std::string> hostDirectories;
  // Each link's host path with the host path it points to.
  std::map<std::string, std::string> hostLinks;

  enum class Notices { none, all, ownOnly };
  Notices notices = Notices::none;
  std::function<void()> afterProgramChange;
  bool foldsCase = false;
  // How many times the program listed a directory.
  int listings = 0;
  // The primitives a rename goes through.
  enum class Move { renameNoReplace, link, createExclusive, renameReplacing };
  // Answers given in place of the primitive's own, one a call, in order; a
  // primitive with none left does its work.  renameReplacing takes none.
  std::map<Move, std::deque<files::MoveOutcome>> forcedAnswers;
  // Called as each of them starts, with the host name it would give (or
  // create), before it looks at anything: another program acting at that
  // moment, or a stop that leaves the rename where it is (by throwing).
  std::function<void(Move, const std::string& to)> beforeMove;
  // Each of them called, in order, with its answer: "link FOO.LZH refused",
  // "renameReplacing FOO.LZH".
  std::vector<std::string> moves;

  std::unique_ptr<files::HostDirectory> openCurrentDirectory() override;
  std::optional<files::EntryStatus> pathStatus(const std::string& hostPath) override;
  std::unique_ptr<files::HostFile> openPath(const std::string& hostPath) override;
  bool toSjis(std::string_view hostName, std::string& sjis) override;
  std::optional<std::string> fromSjis(std::string_view sjis) override;
  std::optional<std::string> utf8ToSjis(std::string_view utf8) override;
  bool reservesName(std::string_view) override { return false; }
  bool reservesNames() override { return false; }
  std::unique_ptr<files::ChangeNotices> changeNotices() override;
  files::HostTime coarseNow() override { return ++clock_; }
  files::HostTime fineNow() override { return ++clock_; }
  // Every reading is a millisecond after the last.
  files::HostTime millisecond() const override { return 1; }
  void safePoint() override {}

  struct Node;

 private:
  friend class FakeDirectory;
  friend class FakeFile;
  friend class FakeNotices;
  class FakeNotices;
  // The entry name of directory matches, as the host matches names.
  std::map<std::string, std::shared_ptr<Node>>::iterator find(Node& directory, std::string_view name);
  // A name was added to or removed from directory, by the program or not.
  void told(Node& directory, files::NoticeKind kind, const std::string& name, bool byProgram);
  // The program's change is done: the race hook runs.
  void programChanged();
  // The directory hostPath leads to, made on the way when asked to.
  Node& directoryAt(const std::vector<std::string>& names, bool make);
  // A change to directory now: its stamp moves on.
  void touch(Node& directory);
  // The host path outside the tree that hostPath leads to, its links
  // followed (eight deep at most; a path still a link after that names
  // nothing).
  [[nodiscard]] std::string followLinks(const std::string& hostPath) const;
  // The lines of tableLines as a table file's bytes.
  [[nodiscard]] std::string tableBytes() const;
  // Starts the primitive move to to: calls beforeMove, and gives the answer
  // forced for it, if any, after noting the call.
  [[nodiscard]] std::optional<files::MoveOutcome> startMove(Move move, const std::string& to);
  // Notes the call of move to to with its answer.
  files::MoveOutcome noteMove(Move move, const std::string& to, files::MoveOutcome outcome);

  std::shared_ptr<Node> root_;
  files::HostTime clock_ = 0;
  std::uint64_t nextNumber_ = 1;
  FakeNotices* notices_ = nullptr;
  // The files outside the tree, made when first named.
  std::map<std::string, std::shared_ptr<Node>> outside_;
};

}  // namespace volra::testing
