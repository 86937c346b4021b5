#pragma once
// What the tests on real file systems share: the file systems and how each
// lets volra rename, a fixture that makes the volume and a fresh directory
// WORK on it, directories as trees of names and contents, the table's
// records and the screens volra shows for them.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fs/volume.h"
#include "tests/support/run_volra.h"

namespace volra::testing {

inline constexpr char kTable[] = "MIXTURE";
inline constexpr char kErrorLog[] = "VOLRA105.ERR";
inline constexpr char kDirectory[] = "<directory>";

// How the file system lets volra rename without replacing (no_replace_rename.h).
// How a file system's renames go: the refusing rename; a link and the
// removal of the old name; or, where the notices tell every change and the
// directory is still, a first rename by a link or through a placeholder
// (which learns that the refusing rename is not there) and plain renames
// after it.
enum class RenameWay { noReplace, linkThenUnlink, linkOnceThenPlain, placeholderOnceThenPlain };

// The name call (counted from 0, as traced_run.h counts them) with which the
// first rename of a run is done: a refused RENAME_NOREPLACE and a link come
// before it where the file system lacks the flag.
std::size_t firstRenameDoneAt(RenameWay way);

struct FsCase {
  const char* name;
  FsKind kind;
  RenameWay way;
  // The failure a full disk ends the run with: the driver's error decides.
  const char* fullDiskMessage;
  // Whether names that differ in the case of Greek letters are one name.
  bool foldsGreek = false;
  // Whether placeholders are left empty (fusefat, whose rename onto a file
  // holding data can lose the renamed file).
  bool emptyPlaceholders = false;
};

void PrintTo(const FsCase& c, std::ostream* out);

// The test's name for a case of the file system table.
std::string fsCaseName(const ::testing::TestParamInfo<FsCase>& testCase);

// A directory's entries: name -> contents, kDirectory for a directory.
using Tree = std::map<std::string, std::string>;

std::string readFile(const std::string& path);
Tree treeOf(const std::string& dir);
void plant(const std::string& dir, const Tree& tree);

struct Record {
  std::string line;        // in the LOG layout of MIXTURE
  std::string download;    // the name its date and time give
  std::string recognised;  // the name it gives the file
};

// The record of 92/10/05 12:`time` (MM:SS) for name: "34:56" gives the
// download name X2A05123.456.
Record record(const std::string& time, const std::string& name);
// The table file of the records, CR LF after each.
std::string tableOf(const std::vector<Record>& records);

// Standard input for a non-stop run: a byte for each line's key poll.
inline const std::string kPolls(4000, '\n');

// The screen before the first record.
std::string header();
// The screen of a record renamed from `from` to `to` in non-stop mode.
std::string renamedScreen(const Record& r, const std::string& from, const std::string& to);
// The lines of an error log, each checked to be whole (ended by CR LF).
std::vector<std::string> logLines(const std::string& log);

// A volume of the parameter's kind, made for each test, and a directory WORK
// on it; skipped with the reason when the volume cannot be made here.
class VolumeTest : public ::testing::TestWithParam<FsCase> {
 protected:
  void SetUp() override;

  // An empty directory of a new name.  The last one is removed as far as the
  // file system lets it be at once: fusefat refuses now and then to remove a
  // directory just emptied, and a name of its own keeps each trial apart.
  void freshWork();

  RunResult volra(const std::vector<std::string>& args) { return runVolra(work_, args, kPolls); }

  std::unique_ptr<Volume> volume_;
  std::string work_;
  int works_ = 0;
};

}  // namespace volra::testing
