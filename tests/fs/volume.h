#pragma once
// Scratch file systems for the tests that run volra on real ones: a new,
// empty file system of a given kind, in a loop image or as a FUSE mount,
// made by the test itself (as root) and gone again with it.
//
// Whatever a volume mounted or attached is undone when it goes, and also when
// the test program dies without getting that far (killed on a timeout, say):
// a guard process made before the first mount waits for the program to end
// and then unmounts and detaches what is left.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace volra::testing {

enum class FsKind {
  ext4,
  ext4CaseFolding,  // ext4 with a case-insensitive working directory
  xfs,
  btrfs,
  tmpfs,
  exfat,   // exFAT through exfat-fuse, on a loop device
  fat,     // FAT through fusefat, on an image file
  ntfs,    // NTFS through ntfs-3g, on an image file
  bindfs,  // a FUSE pass-through (over a tmpfs) that lacks RENAME_NOREPLACE
};

class Volume {
 public:
  // A new empty file system of the kind, mounted; nullptr when this machine
  // cannot make or mount one, with the reason in whyNot (not root, a tool not
  // installed, a kernel without the support).
  static std::unique_ptr<Volume> make(FsKind kind, std::string& whyNot);
  ~Volume();
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // The mounted directory, the root of the file system.
  const std::string& path() const { return mountPoint_; }
  // Makes dir (absolute, on this volume) a directory of the kind's own: a
  // case-insensitive one on ext4 with case folding.  Returns why not, or "".
  std::string prepareDirectory(const std::string& dir) const;
  // Mounts the file system again, read-only: a write-protected disk.  Returns
  // why not, or "".
  std::string remountReadOnly();

 private:
  class Guard;

  Volume(FsKind kind, std::string base);
  std::string mount(bool readOnly);
  // Starts a FUSE driver in the foreground and waits until its file system
  // is mounted.  Returns why not, or "".
  std::string startDriver(const std::vector<std::string>& command);
  void unmount();

  FsKind kind_;
  std::string base_;        // holds the image, the mount point and the driver's messages
  std::string image_;       // the image file, or empty (tmpfs)
  std::string mountPoint_;  // base_/mnt
  std::string source_;      // bindfs: the tmpfs it passes through
  std::string loop_;        // the loop device, or empty
  pid_t driver_ = -1;       // the FUSE driver, running in the foreground
  bool mounted_ = false;
  std::unique_ptr<Guard> guard_;
};

}  // namespace volra::testing
