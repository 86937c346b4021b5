#pragma once
// Whether the inotify notices of a FUSE mount tell every change of it.
//
// The kernel tells the changes made through its own file-system calls on
// every file system, FUSE included; what it cannot tell is a change the
// driver makes on its own, which a driver that mirrors another tree or a
// remote machine (sshfs, bindfs, network drives) passes on all the time.
// A driver that serves a disk (a block device the kernel holds for the
// mount, as "fuseblk" says, or a device or an image file named as the
// mount's source, or one of the drivers of on-disk formats: fusefat,
// exfat-fuse, ntfs-3g) changes it only when asked through the mount, so its
// notices are complete; all that escapes them is a write to the device
// itself, which no program makes while the volume is mounted.

#include <istream>
#include <optional>
#include <string>

namespace volra::linux_host {

// What /proc/self/mountinfo says of one mount.
struct MountFacts {
  std::string type;    // "fuseblk", "fuse", "fuse.sshfs", "ext4", ...
  std::string source;  // "/dev/sdb1", "/home/me/disk.img", "host:/path", ...
};

// The facts of the first mount of the file system on device "major:minor",
// from the lines of a mountinfo file; nothing when no line names it.
[[nodiscard]] std::optional<MountFacts> mountOfDevice(std::istream& mountinfo, unsigned major, unsigned minor);

// True when the FUSE mount serves a disk, as above.  sourceIsDisk: the
// mount's source names a block device or a regular file.
[[nodiscard]] bool fuseServesDisk(const MountFacts& mount, bool sourceIsDisk);

// The same for the FUSE file system on device: reads /proc/self/mountinfo
// and looks at the source named there.  False when it cannot be told.
[[nodiscard]] bool fuseDeviceServesDisk(unsigned long long device);

// True when the file system on device is fusefat's, whose rename onto a
// file that holds data can lose the renamed file (the replaced file's
// clusters are given back wrongly; seen in directories of thousands of
// entries): a placeholder there is left empty.
[[nodiscard]] bool renameOntoDataLosesFiles(unsigned long long device);

}  // namespace volra::linux_host
