// The index of a directory's DOS names over a listing of the tests'
// in-memory host: the file numbers it takes for shared by two entries, and
// how the program's own removals keep that knowledge.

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

}  // namespace
}  // namespace volra::files
