#include "files/open_files.h"

#include <gtest/gtest.h>

namespace volra::files {
namespace {

constexpr FileIdentity kLog{1, 10};
constexpr FileIdentity kTable{1, 20};

TEST(OpenFiles, OpenFilesAreKnownByDeviceAndInode) {
  OpenFiles open;
  EXPECT_FALSE(open.isOpen(kLog));
  open.opened(OpenRole::log, kLog);
  open.opened(OpenRole::table, kTable);
  EXPECT_TRUE(open.isOpen(kLog));
  EXPECT_TRUE(open.isOpen(kTable));
  EXPECT_FALSE(open.isOpen(FileIdentity{2, 10})) << "the same inode number on another device";
  open.closed(OpenRole::log);
  EXPECT_FALSE(open.isOpen(kLog));
  EXPECT_TRUE(open.isOpen(kTable));
}

TEST(OpenFiles, ListedInodesDecideWhetherARenameMustAsk) {
  OpenFiles open;
  open.opened(OpenRole::log, kLog);
  open.noteListed(10, 10);
  EXPECT_TRUE(open.mayBeOpen(10));
  EXPECT_FALSE(open.mayBeOpen(20)) << "the table is not open";
  open.opened(OpenRole::table, kTable);
  EXPECT_TRUE(open.mayBeOpen(20));
  open.closed(OpenRole::table);
  EXPECT_FALSE(open.mayBeOpen(20));

  // A listing that gave a file another number than its own: listings are not
  // to be trusted from then on, whatever is open.
  open.noteListed(20, 21);
  open.noteListed(10, 10);
  EXPECT_TRUE(open.mayBeOpen(30));
  open.closed(OpenRole::log);
  EXPECT_TRUE(open.mayBeOpen(30));
}

}  // namespace
}  // namespace volra::files
