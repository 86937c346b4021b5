#pragma once
// The scratch directory of the damaged-table tests: two records' files and an
// unrelated one, a run over a table of any bytes, and the check that no file
// was lost.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {

inline constexpr char kErrorLog[] = "VOLRA105.ERR";

// Two records around whatever a test puts between them, and their files.
inline const std::string kFirstRecord = "92/10/05 12:34:56 RECV FIRST.LZH";
inline const std::string kLastRecord = "92/10/05 12:34:57 RECV LAST.LZH";
inline const std::map<std::string, std::string> kFiles = {
    {"X2A05123.456", "first file\n"},
    {"X2A05123.457", "last file\n"},
    {"OTHER.TXT", "unrelated\n"},
};

class BadTable : public ::testing::Test {
 protected:
  void SetUp() override { addFiles(kFiles); }

  void addFiles(const std::map<std::string, std::string>& files) {
    for (const auto& [name, contents] : files) {
      dir_.write(name, contents);
      files_[name] = contents;
    }
  }

  // Runs with a key for every poll (each a line end, which a poll ignores).
  RunResult run(const std::string& table, const std::vector<std::string>& args = {"-N", "-M", "LOG.TXT"}) {
    dir_.write("LOG.TXT", table);
    return runVolra(dir_.path(), args, std::string(200000, '\n'));
  }

  // Every original file exactly once, with its own contents; nothing added
  // but the table and the error log.  Returns where each file is now.
  std::map<std::string, std::string> expectNothingLost() {
    std::map<std::string, std::string> where;  // contents -> name
    for (const std::string& name : dir_.list()) {
      if (name == "LOG.TXT" || name == kErrorLog) continue;
      const std::string contents = dir_.read(name);
      EXPECT_EQ(where.count(contents), 0u) << contents << " twice";
      where[contents] = name;
    }
    EXPECT_EQ(where.size(), files_.size());
    for (const auto& [name, contents] : files_) EXPECT_EQ(where.count(contents), 1u) << name << " is lost";
    return where;
  }

  TempDir dir_;
  std::map<std::string, std::string> files_;  // name at the start -> contents
};

}  // namespace volra::testing
