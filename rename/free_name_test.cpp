#include "rename/free_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/fakes.h"
#include "tests/support/sjis.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using testing::FakeConsole;
using testing::FakeFiles;
using testing::sjis;

const std::string kClashMessage = "{colour 6}Find a same filename . \r\n{colour 7}";

// The free-name search against a directory whose host names may be in any
// case, seen by the file system's own rules.
class FreeNameTest : public ::testing::Test {
 protected:
  std::string freeNameOf(const std::string& name) { return freeName(console, files, name).name.bytes(); }
  bool takenOf(const std::string& name) { return freeName(console, files, name).taken; }

  // Creates STEM.000 ... STEM.(count-1) in lower case.
  void takeCounters(const std::string& stem, int count) {
    for (int k = 0; k < count; ++k) {
      char ext[16];
      std::snprintf(ext, sizeof ext, ".%03d", k);
      files.addFile(stem + ext);
    }
  }

  FakeFiles files;
  FakeConsole console;
};

TEST_F(FreeNameTest, FreeNameIsKeptAndNothingIsPrinted) {
  files.addFile("OTHER.LZH");
  EXPECT_EQ(freeNameOf("FOO.LZH"), "FOO.LZH");
  EXPECT_EQ(console.transcript, "");
  EXPECT_FALSE(takenOf("FOO.LZH"));
}

TEST_F(FreeNameTest, FreeNameIsUpperCased) {
  EXPECT_EQ(freeNameOf("foo.lzh"), "FOO.LZH");
  EXPECT_EQ(freeNameOf(sjis("ｆｏｏ.lzh")), sjis("ＦＯＯ.LZH"));
  EXPECT_EQ(console.transcript, "");
}

TEST_F(FreeNameTest, ClashWrittenInLowerCaseOnDiskGivesTheFirstCounter) {
  files.addFile("foo.lzh");
  EXPECT_EQ(freeNameOf("foo.lzh"), "FOO.000");
  EXPECT_EQ(console.transcript, kClashMessage);
  EXPECT_EQ(console.colour, Colour::white);
  EXPECT_FALSE(takenOf("foo.lzh"));
}

TEST_F(FreeNameTest, TakenCountersAreSkippedAndTheExtensionIsLost) {
  files.addFile("FOO.LZH");
  files.addFile("FOO.000");
  files.addFile("foo.001");
  EXPECT_EQ(freeNameOf("FOO.LZH"), "FOO.002");
  EXPECT_EQ(console.transcript, kClashMessage);
}

TEST_F(FreeNameTest, FirstGapIsTaken) {
  files.addFile("FOO.LZH");
  files.addFile("FOO.000");
  files.addFile("FOO.002");
  EXPECT_EQ(freeNameOf("FOO.LZH"), "FOO.001");
}

TEST_F(FreeNameTest, CountersHaveThreeDigits) {
  files.addFile("FOO.LZH");
  takeCounters("foo", 10);
  EXPECT_EQ(freeNameOf("FOO.LZH"), "FOO.010");
  takeCounters("foo", 100);
  EXPECT_EQ(freeNameOf("FOO.LZH"), "FOO.100");
}

TEST_F(FreeNameTest, NameWithEmptyExtensionMatchesAFileWithoutOne) {
  files.addFile("README");
  EXPECT_EQ(freeNameOf("README."), "README.000");
  EXPECT_EQ(console.transcript, kClashMessage);
}

TEST_F(FreeNameTest, AllCountersTakenGivesTheLastOne) {
  files.addFile("BASE.LZH");
  takeCounters("base", 129);
  EXPECT_EQ(freeNameOf("BASE.LZH"), "BASE.128");
  EXPECT_EQ(console.transcript, kClashMessage);
  EXPECT_TRUE(takenOf("BASE.LZH"));
}

TEST_F(FreeNameTest, CandidateWithADirectoryAlwaysCountsAsFree) {
  // The search returns bare names, so 'SUB\FOO.000' never comes back as
  // itself even though the file exists.
  files.addDirectory("sub");
  files.addFile("sub/foo.lzh");
  files.addFile("sub/foo.000");
  EXPECT_EQ(freeNameOf("SUB\\FOO.LZH"), "SUB\\FOO.000");
  EXPECT_EQ(console.transcript, kClashMessage);
  // ... but a search for it finds the file, so it is no name to rename to.
  EXPECT_TRUE(takenOf("SUB\\FOO.LZH"));
  // A free numbered name in the directory: found by nothing.
  files.addDirectory("other");
  files.addFile("other/foo.lzh");
  EXPECT_FALSE(takenOf("OTHER\\FOO.LZH"));
}

TEST_F(FreeNameTest, DotNameInADirectoryWithFilesEndsTheRun) {
  // '.' matches every ordinary file, keeps its "." and so gives the
  // candidate '..000', which the file system refuses.
  files.addFile("VOLRA105.ERR");
  try {
    (void)freeNameOf(".");
    FAIL() << "expected the run to end";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message, "Bad file name");
  }
  EXPECT_EQ(console.transcript, kClashMessage);
}

TEST_F(FreeNameTest, DotNameInAnEmptyDirectoryIsFree) {
  EXPECT_EQ(freeNameOf("."), ".");
  EXPECT_EQ(console.transcript, "");
}

}  // namespace
}  // namespace volra
