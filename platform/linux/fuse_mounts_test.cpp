#include "platform/linux/fuse_mounts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace volra::linux_host {
namespace {

// Lines as this machine's kernel writes them, of the mounts the rule tells
// apart: a disk through exfat-fuse and ntfs-3g, fusefat, ntfs-3g on an image
// file, a pass-through, a remote tree, and a kernel file system.
constexpr const char* kMountinfo =
    "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "52 28 7:3 / /media/stick rw,nosuid,nodev,relatime shared:7 - fuseblk /dev/loop3 rw,user_id=0\n"
    "53 28 0:45 / /media/fat rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0,group_id=0\n"
    "54 28 0:46 / /media/old\\040disk rw,relatime - fuse /home/me/old\\040disk.img rw,allow_other\n"
    "55 28 0:47 / /mnt/mirror rw - fuse /tmp/source rw,user_id=0\n"
    "56 28 0:48 / /mnt/remote rw master:3 - fuse.sshfs me@host:/srv rw,user_id=1000\n";

TEST(FuseMountsTest, ReadsTheTypeAndTheSourceOfTheDevice) {
  struct Case {
    unsigned major, minor;
    const char* type;
    const char* source;
  };
  const Case cases[] = {
      {254, 1, "ext4", "/dev/vda1"},         {7, 3, "fuseblk", "/dev/loop3"},
      {0, 45, "fuse.fusefat", "fusefat"},    {0, 46, "fuse", "/home/me/old disk.img"},  // escapes undone
      {0, 48, "fuse.sshfs", "me@host:/srv"},                                            // after an optional field
  };
  for (const Case& c : cases) {
    std::istringstream in(kMountinfo);
    const std::optional<MountFacts> mount = mountOfDevice(in, c.major, c.minor);
    ASSERT_TRUE(mount) << c.major << ":" << c.minor;
    EXPECT_EQ(mount->type, c.type);
    EXPECT_EQ(mount->source, c.source);
  }
  std::istringstream in(kMountinfo);
  EXPECT_FALSE(mountOfDevice(in, 0, 4));  // 0:4 is not 0:45
}

TEST(FuseMountsTest, ADriverThatServesADiskTellsEveryChange) {
  struct Case {
    MountFacts mount;
    bool sourceIsDisk;
    bool servesDisk;
  };
  const Case cases[] = {
      {{"fuseblk", "/dev/sdb1"}, true, true},
      {{"fuse", "/home/me/disk.img"}, true, true},  // ntfs-3g on an image file
      {{"fuse.fusefat", "fusefat"}, false, true},
      {{"fuse.exfat", "/dev/sdc1"}, false, true},
      {{"fuse.ntfs-3g", "x"}, false, true},
      {{"fuse.lowntfs-3g", "x"}, false, true},
      {{"fuse", "/tmp/source"}, false, false},  // bindfs over a directory
      {{"fuse.bindfs", "/tmp/source"}, false, false},
      {{"fuse.sshfs", "me@host:/srv"}, false, false},
      {{"fuse.rclone", "remote:"}, false, false},
      {{"ext4", "/dev/vda1"}, true, false},  // not FUSE: the kernel's type tells
      {{"nfs", "host:/srv"}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fuseServesDisk(c.mount, c.sourceIsDisk), c.servesDisk) << c.mount.type << " " << c.mount.source;
  }
}

}  // namespace
}  // namespace volra::linux_host
