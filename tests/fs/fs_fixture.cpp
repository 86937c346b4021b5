/*
 * Sets up directories for the tests on real file systems, reads them back, and builds the text a
 * run is expected to show. SetUp makes the volume and then the first working directory; a test
 * calls freshWork again for each further trial on the same volume. plant and treeOf share one form
 * of tree, so what was planted can be compared with what a run leaves.
 */
#include "tests/fs/fs_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tests/e2e/e2e_support.h"

namespace volra::testing {

namespace fs = std::filesystem;

std::size_t firstRenameDoneAt(RenameWay way) {
  switch (way) {
    case RenameWay::noReplace:
      return 0;  // renameat2
    case RenameWay::linkThenUnlink:
    case RenameWay::linkOnceThenPlain:
      return 2;  // renameat2 refused, linkat, unlinkat
    case RenameWay::placeholderOnceThenPlain:
      return 2;  // renameat2 refused, linkat refused, (the placeholder made,) renameat
  }
  return 0;
}

void PrintTo(const FsCase& c, std::ostream* out) { *out << c.name; }

std::string fsCaseName(const ::testing::TestParamInfo<FsCase>& testCase) { return testCase.param.name; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Looks one level deep: a subdirectory is entered as kDirectory whatever it holds.
Tree treeOf(const std::string& dir) {
  Tree tree;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    tree[name] = entry.is_directory() ? kDirectory : readFile(entry.path());
  }
  return tree;
}

void plant(const std::string& dir, const Tree& tree) {
  for (const auto& [name, contents] : tree) {
    if (contents == kDirectory) {
      fs::create_directory(dir + "/" + name);
    } else {
      std::ofstream(dir + "/" + name, std::ios::binary) << contents;
    }
  }
}

Record record(const std::string& time, const std::string& name) {
  // '92/10/05 12:34:56' gives X2A05123.456
  const std::string download = "X2A0512" + time.substr(0, 1) + "." + time.substr(1, 1) + time.substr(3, 2);
  return {"92/10/05 12:" + time + " RECV " + name, download, name};
}

std::string tableOf(const std::vector<Record>& records) {
  std::string table;
  for (const Record& r : records) table += r.line + "\r\n";
  return table;
}

std::string header() { return bannerScreen() + screenLines({std::string("Tablefile : ") + kTable}); }

std::string renamedScreen(const Record& r, const std::string& from, const std::string& to) {
  return screenLines({r.line, "conv. : " + from + " → " + to}) + "\x07";
}

// "a\r\nb\r\n" gives a and b, an empty log no lines; an unended tail fails the test and is left
// out.
std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the error log ends in a part of a line: '" << log.substr(start) << "'";
      break;
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void VolumeTest::SetUp() {
  std::string why;
  volume_ = Volume::make(GetParam().kind, why);
  // The skip returns from SetUp, so freshWork never uses a null volume_.
  if (!volume_) GTEST_SKIP() << GetParam().name << " cannot be tested here: " << why;
  freshWork();
}

void VolumeTest::freshWork() {
  if (!work_.empty()) {
    // With an error code, a refused removal does not throw, and the raised number below avoids the
    // leftover directory.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }
  work_ = volume_->path() + "/WORK" + std::to_string(++works_);
  fs::create_directory(work_);
  const std::string why = volume_->prepareDirectory(work_);
  ASSERT_EQ(why, "");
}

}  // namespace volra::testing
