// The index of a directory's DOS names over a listing of the tests'
// in-memory host: the file numbers it takes for shared by two entries, and
// how the program's own removals and the host's notices keep that
// knowledge.

#include "files/directory_index.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_host.h"

namespace volra::files {
namespace {

TEST(DirectoryIndexTest, ANumberIsSharedWhileTwoEntriesListIt) {
  testing::FakeHost host;
  host.addFile("x2a05123.456", "same");
  host.addLink("x2a05123.456", "PROG.LZH");
  host.addLink("x2a05123.456", "PROG.000");
  host.addFile("OTHER.LZH", "other");
  const std::unique_ptr<HostDirectory> directory = host.openCurrentDirectory();
  DirectoryIndex index;
  index.read(host, *directory, 0);
  const HostEntry* prog = index.regularEntry("PROG.LZH");
  ASSERT_NE(prog, nullptr);
  const std::uint64_t file = prog->listedFile;
  EXPECT_TRUE(index.mayShareFile(file));
  EXPECT_FALSE(index.mayShareFile(index.regularEntry("OTHER.LZH")->listedFile));

  // The program removes the names one by one, as a rename onto another name
  // of the same file does.
  index.remove("X2A05123.456", "x2a05123.456");
  EXPECT_TRUE(index.mayShareFile(file)) << "PROG.LZH and PROG.000 are left";
  index.remove("PROG.000", "PROG.000");
  EXPECT_FALSE(index.mayShareFile(file)) << "PROG.LZH is left alone";
}

// A name another program added, as the host's notices tell it, is asked of
// the host: its file is taken for shared only when it has more names.
TEST(DirectoryIndexTest, ANoticedFileIsSharedOnlyWithMoreThanOneName) {
  testing::FakeHost host;
  host.addFile("OTHER.LZH", "other");
  const std::unique_ptr<HostDirectory> directory = host.openCurrentDirectory();
  DirectoryIndex index;
  index.read(host, *directory, 0);
  host.addFile("single.lzh", "single");
  index.noticeAdded(host, *directory, "single.lzh");
  const HostEntry* single = index.regularEntry("SINGLE.LZH");
  ASSERT_NE(single, nullptr);
  const std::uint64_t file = single->listedFile;
  EXPECT_FALSE(index.mayShareFile(file));

  host.addLink("single.lzh", "SECOND.LZH");
  index.noticeAdded(host, *directory, "SECOND.LZH");
  ASSERT_NE(index.regularEntry("SECOND.LZH"), nullptr);
  EXPECT_EQ(index.regularEntry("SECOND.LZH")->listedFile, file);
  EXPECT_TRUE(index.mayShareFile(file));
}

}  // namespace
}  // namespace volra::files
