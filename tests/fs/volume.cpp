/*
 * Makes a scratch file system for a test, mounts it and takes it down again, by running the
 * system's own tools as child processes. Volume::make checks for root, tools and FUSE before it
 * creates anything, then builds a temporary directory, an image where the kind needs one, and the
 * mount. Kernel file systems are mounted by mount, the others by a FUSE driver that stays a child
 * of the test. Each loop device and mount is reported to the guard process after it is made, so
 * that the guard knows what to undo if the test program dies. Teardown runs in the opposite order
 * to setup.
 */
#include "tests/fs/volume.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"

namespace volra::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The path of program as PATH (and the system directories, which a
// non-login root shell may lack) finds it, or the empty string.
std::string findProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry, which a shell would take as the current directory, is passed over. An unset
    // PATH gives one too, as the list then begins with a colon.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct Outcome {
  bool ok = false;
  std::string output;  // standard output and error, together
};

// Runs command (no shell) and waits for it.
Outcome run(const std::vector<std::string>& command) {
  const std::string program = findProgram(command.front());
  // A missing program is an ordinary failed outcome, so callers can pass the text on as their
  // reason.
  if (program.empty()) return {false, command.front() + ": not found"};
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = command;
  argv.front() = program;
  ChildSetup setup;
  setup.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  setup.output = out[1];
  setup.error = out[1];
  const pid_t pid = startProcess(argv, setup);
  ::close(setup.input);
  ::close(out[1]);
  Outcome outcome;
  // The output is read to its end before the wait, since a child that fills the pipe would block
  // and never finish. The parent's own writing end has to be closed by now, or that end would
  // never come.
  outcome.output = readAll(out[0]);
  ::close(out[0]);
  outcome.ok = waitFor(pid) == Ending{false, 0};
  return outcome;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A mounted directory lies on another device than its parent. The inode test covers the root
// directory, whose ".." is itself. If either stat fails the answer is false.
bool isMountPoint(const std::string& dir) {
  struct stat inner, outer;
  return ::stat(dir.c_str(), &inner) == 0 && ::stat((dir + "/..").c_str(), &outer) == 0 &&
         (inner.st_dev != outer.st_dev || inner.st_ino == outer.st_ino);
}

// Unmounts dir, waiting a little while it is busy (a driver still answering
// a closed file), and at last lazily.
void unmountDir(const std::string& dir) {
  // Fifty tries with 100 ms between them give a busy mount about five seconds, besides the time
  // umount itself takes.
  for (int attempt = 0; attempt < 50 && isMountPoint(dir); ++attempt) {
    if (run({"umount", dir}).ok) return;
    std::this_thread::sleep_for(100ms);
  }
  // A lazy unmount takes the directory out of the tree at once and lets the kernel finish when the
  // last user is gone.
  if (isMountPoint(dir)) (void)run({"umount", "-l", dir});
}

// Waits up to `limit` for the process to end; kills it after that.
void reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!endedYet(pid)) {
    // With a limit of 0 ms, as startDriver passes for a driver that never mounted, the kill comes
    // at the first or second turn of the loop.
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      // The killed process still has to be waited for, or it would stay behind as a zombie.
      waitFor(pid);
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

struct KindFacts {
  std::vector<std::pair<const char*, const char*>> programs;  // program, Debian package
  const char* imageSize;                                      // nullptr: no image
};

// What a kind needs before it can be made. losetup is listed just for the kinds that go through a
// loop device; the fat and ntfs drivers open the image file themselves.
KindFacts factsOf(FsKind kind) {
  switch (kind) {
    case FsKind::ext4:
      return {{{"mkfs.ext4", "e2fsprogs"}, {"losetup", "mount"}}, "32M"};
    case FsKind::ext4CaseFolding:
      return {{{"mkfs.ext4", "e2fsprogs"}, {"chattr", "e2fsprogs"}, {"losetup", "mount"}}, "32M"};
    case FsKind::xfs:
      return {{{"mkfs.xfs", "xfsprogs"}, {"losetup", "mount"}}, "320M"};  // the smallest xfs is 300 MB
    case FsKind::btrfs:
      return {{{"mkfs.btrfs", "btrfs-progs"}, {"losetup", "mount"}}, "128M"};
    case FsKind::tmpfs:
      return {{}, nullptr};
    case FsKind::exfat:
      return {{{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}, {"losetup", "mount"}}, "32M"};
    case FsKind::fat:
      return {{{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}}, "32M"};
    case FsKind::ntfs:
      return {{{"mkntfs", "ntfs-3g"}, {"ntfs-3g", "ntfs-3g"}}, "32M"};
    case FsKind::bindfs:
      return {{{"bindfs", "bindfs"}}, nullptr};
  }
  return {};
}

// These kinds are mounted by the kernel from a loop device. exfat uses a loop device too but is
// served by a FUSE driver, so it is not among them.
bool isKernelFileSystem(FsKind kind) {
  return kind == FsKind::ext4 || kind == FsKind::ext4CaseFolding || kind == FsKind::xfs || kind == FsKind::btrfs;
}

// Case folding is a feature inside ext4, not a type of its own, so both ext4 kinds share the
// default.
const char* kernelType(FsKind kind) {
  switch (kind) {
    case FsKind::xfs:
      return "xfs";
    case FsKind::btrfs:
      return "btrfs";
    default:
      return "ext4";
  }
}

// The image is an ordinary file, so mkfs.ext4 and mkntfs get -F to go on without a block device.
// The default is for tmpfs and bindfs, which have no image and for which make does not call this.
std::vector<std::string> mkfsCommand(FsKind kind, const std::string& image) {
  switch (kind) {
    case FsKind::ext4:
      return {"mkfs.ext4", "-q", "-F", image};
    case FsKind::ext4CaseFolding:
      return {"mkfs.ext4", "-q", "-F", "-O", "casefold", image};
    case FsKind::xfs:
      return {"mkfs.xfs", "-q", "-f", image};
    case FsKind::btrfs:
      return {"mkfs.btrfs", "-q", "-f", "--mixed", image};  // mixed block groups suit a small volume
    case FsKind::exfat:
      return {"mkfs.exfat", image};
    case FsKind::fat:
      return {"mkfs.vfat", image};
    case FsKind::ntfs:
      return {"mkntfs", "-F", "-Q", "-q", image};
    default:
      return {};
  }
}

}  // namespace

// The guard: a child process that reads what the volume did from a pipe
// ("mount DIR", "unmount DIR", "loop DEVICE", "detach DEVICE") and, when the
// pipe closes without "done" (the test program died), undoes what is left.
class Volume::Guard {
 public:
  Guard(std::string base, std::string image) {
    int fds[2];
    // Close-on-exec keeps the writing end out of the tools and drivers started later. A driver
    // that outlived the test with a copy of it would keep the guard waiting.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The child closes its own copy of the writing end first; otherwise its read would never reach
    // the end of the pipe.
    pid_ = startChild([&] {
      ::close(fds[1]);
      watch(fds[0], base, image);
      return 0;
    });
    ::close(fds[0]);
    fd_ = fds[1];
  }
  ~Guard() {
    // This must go out before the close, because a pipe that ends without it means that the
    // program died. The wait then collects the guard.
    tell("done");
    ::close(fd_);
    waitFor(pid_);
  }
  // The joined string lives until the end of the full expression, so the pointer from data() is
  // valid throughout the write.
  void tell(const std::string& line) { (void)!::write(fd_, (line + "\n").data(), line.size() + 1); }

 private:
  static void watch(int fd, const std::string& base, const std::string& image) {
    std::string said;
    char buffer[512];
    // Nothing is undone while the pipe is open: the loop gathers the whole record and ends when
    // the last writing end closes.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    std::vector<std::string> mounts, loops;
    std::istringstream lines(said);
    // Replays the record to find what is left. After "loop /dev/loop0", "mount /tmp/a/mnt" and
    // "unmount /tmp/a/mnt", mounts is empty and loops still holds /dev/loop0, so just the loop
    // device is detached.
    for (std::string what, arg; lines >> what;) {
      if (what == "done") return;
      lines >> arg;
      if (what == "mount") mounts.push_back(arg);
      if (what == "unmount") std::erase(mounts, arg);
      if (what == "loop") loops.push_back(arg);
      if (what == "detach") std::erase(loops, arg);
    }
    // Last mounted goes first: with bindfs the mount point lies over the source, which was mounted
    // before it.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) (void)run({"umount", "-l", *it});
    for (const std::string& loop : loops) {
      // Only while it still shows our image: the number may have been reused.
      std::ifstream backing("/sys/block/" + fs::path(loop).filename().string() + "/loop/backing_file");
      // For /dev/loop3 the kernel gives the path of the attached file in
      // /sys/block/loop3/loop/backing_file.
      std::string file;
      if (std::getline(backing, file) && file == image) (void)run({"losetup", "-d", loop});
    }
    std::error_code ignored;
    // The files go after the unmounts, so that this removes the empty mount point and not the
    // contents of a file system still mounted on it.
    fs::remove_all(base, ignored);
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

Volume::Volume(FsKind kind, std::string base) : kind_(kind), base_(std::move(base)), mountPoint_(base_ + "/mnt") {
  if (factsOf(kind).imageSize != nullptr) image_ = base_ + "/image";
  if (kind == FsKind::bindfs) source_ = base_ + "/source";
  // The guard gets its own copy of image_, so image_ must be set before this line.
  guard_ = std::make_unique<Guard>(base_, image_);
}

// What this machine lacks is reported through whyNot with a null result, so that a test can tell
// it from a failure of the basic steps, such as mkdtemp or truncate, which throws.
std::unique_ptr<Volume> Volume::make(FsKind kind, std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "making and mounting file systems needs root";
    return nullptr;
  }
  const KindFacts facts = factsOf(kind);
  for (const auto& [program, package] : facts.programs) {
    if (findProgram(program).empty()) {
      whyNot = std::string(program) + " is not installed (Debian package " + package + ")";
      return nullptr;
    }
  }
  if ((kind == FsKind::exfat || kind == FsKind::fat || kind == FsKind::ntfs || kind == FsKind::bindfs) &&
      ::access("/dev/fuse", R_OK | W_OK) != 0) {
    whyNot = "no FUSE here: /dev/fuse cannot be opened";
    return nullptr;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/volra-fs-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, which is why base is not const.
  if (::mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // From here on the destructor undoes whatever has been done, on an early return and on a throw
  // alike. The constructor is private, so make_unique could not call it.
  std::unique_ptr<Volume> volume(new Volume(kind, base));
  fs::create_directory(volume->mountPoint_);
  if (!volume->source_.empty()) fs::create_directory(volume->source_);
  if (!volume->image_.empty()) {
    // truncate makes a sparse file: even the 320M image takes up disk space just for the blocks
    // that get written.
    if (!run({"truncate", "-s", facts.imageSize, volume->image_}).ok) throw std::runtime_error("truncate failed");
    const Outcome made = run(mkfsCommand(kind, volume->image_));
    if (!made.ok) {
      whyNot = "cannot make the file system: " + trimmed(made.output);
      return nullptr;
    }
  }
  whyNot = volume->mount(false);
  if (!whyNot.empty()) return nullptr;
  return volume;
}

std::string Volume::mount(bool readOnly) {
  const bool needsLoop = isKernelFileSystem(kind_) || kind_ == FsKind::exfat;
  // A second mount, as remountReadOnly makes, finds loop_ set and uses the same device again.
  if (needsLoop && loop_.empty()) {
    const Outcome attached = run({"losetup", "--find", "--show", image_});
    if (!attached.ok) return "no loop device: " + trimmed(attached.output);
    loop_ = trimmed(attached.output);
    guard_->tell("loop " + loop_);
  }
  std::string why;
  if (isKernelFileSystem(kind_)) {
    const Outcome mounted = run({"mount", "-t", kernelType(kind_), "-o", readOnly ? "ro" : "rw", loop_, mountPoint_});
    if (!mounted.ok) {
      why =
          (kind_ == FsKind::ext4CaseFolding ? "this kernel cannot mount ext4 with case folding (no Unicode support?): "
                                            : "cannot mount: ") +
          trimmed(mounted.output);
    }
  } else if (kind_ == FsKind::tmpfs) {
    const Outcome mounted =
        run({"mount", "-t", "tmpfs", "-o", readOnly ? "size=16m,ro" : "size=16m", "volra-test", mountPoint_});
    if (!mounted.ok) why = "cannot mount a tmpfs: " + trimmed(mounted.output);
  } else if (kind_ == FsKind::exfat) {
    std::vector<std::string> command{"mount.exfat-fuse", "-d"};  // -d: in the foreground
    if (readOnly) command.insert(command.end(), {"-o", "ro"});
    command.insert(command.end(), {loop_, mountPoint_});
    why = startDriver(command);
  } else if (kind_ == FsKind::fat) {
    why = startDriver({"fusefat", "-f", "-o", readOnly ? "ro" : "rw+", image_, mountPoint_});
  } else if (kind_ == FsKind::ntfs) {
    // no_detach keeps ntfs-3g in the foreground, so driver_ remains the process that serves the
    // mount.
    why = startDriver({"ntfs-3g", "-o", readOnly ? "no_detach,ro" : "no_detach", image_, mountPoint_});
  } else if (kind_ == FsKind::bindfs) {
    // On a read-only remount the source is still mounted with its files in it; a new tmpfs would
    // hide them.
    if (!isMountPoint(source_)) {
      const Outcome mounted = run({"mount", "-t", "tmpfs", "-o", "size=16m", "volra-test", source_});
      if (!mounted.ok) return "cannot mount a tmpfs: " + trimmed(mounted.output);
      guard_->tell("mount " + source_);
    }
    std::vector<std::string> command{"bindfs", "-f"};
    if (readOnly) command.insert(command.end(), {"-o", "ro"});
    command.insert(command.end(), {source_, mountPoint_});
    why = startDriver(command);
  }
  if (!why.empty()) return why;
  // Set after success only, so a failed mount leaves nothing for unmount to undo at the mount
  // point.
  mounted_ = true;
  guard_->tell("mount " + mountPoint_);
  return "";
}

std::string Volume::startDriver(const std::vector<std::string>& command) {
  const std::string program = findProgram(command.front());
  const std::string messages = base_ + "/driver.txt";
  std::vector<std::string> argv = command;
  argv.front() = program;
  ChildSetup setup;
  setup.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The messages go to a file and not to a pipe, because the driver runs as long as the mount does
  // and nobody would be reading the pipe.
  setup.output = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  setup.error = setup.output;
  driver_ = startProcess(argv, setup);
  ::close(setup.input);
  ::close(setup.output);
  const auto until = std::chrono::steady_clock::now() + 10s;
  // A driver in the foreground does not exit once it has mounted, so success shows only in the
  // directory becoming a mount point.
  while (!isMountPoint(mountPoint_)) {
    const bool ended = endedYet(driver_).has_value();
    if (ended || std::chrono::steady_clock::now() > until) {
      if (!ended) reap(driver_, 0ms);
      // The process is gone by now; clearing the pid keeps unmount from waiting for it again.
      driver_ = -1;
      std::ifstream in(messages);
      std::string said((std::istreambuf_iterator<char>(in)), {});
      if (said.size() > 300) said = said.substr(0, 300);
      return command.front() + " did not mount: " + trimmed(said);
    }
    std::this_thread::sleep_for(10ms);
  }
  return "";
}

// Unmounting comes first because that is what makes a FUSE driver end. Both parts clear their
// state, so a second call, as from the destructor, does nothing.
void Volume::unmount() {
  if (mounted_) {
    unmountDir(mountPoint_);
    guard_->tell("unmount " + mountPoint_);
    mounted_ = false;
  }
  if (driver_ > 0) {
    // The driver writes the last of the image and closes it as it ends.
    reap(driver_, 10s);
    driver_ = -1;
  }
}

std::string Volume::remountReadOnly() {
  if (isKernelFileSystem(kind_) || kind_ == FsKind::tmpfs) {
    const Outcome remounted = run({"mount", "-o", "remount,ro", mountPoint_});
    return remounted.ok ? "" : "cannot mount read-only: " + trimmed(remounted.output);
  }
  // This returns after the old driver has ended, so the new one does not open the image while the
  // old one is still writing it.
  unmount();
  return mount(true);
}

std::string Volume::prepareDirectory(const std::string& dir) const {
  if (kind_ != FsKind::ext4CaseFolding) return "";
  // ext4 accepts the +F flag on an empty directory only, so this has to come before any file is
  // made in dir.
  const Outcome folded = run({"chattr", "+F", dir});
  return folded.ok ? "" : "cannot make a case-folding directory: " + trimmed(folded.output);
}

// Each layer is released before the one it rests on: the mount and its driver, then the bindfs
// source, then the loop device, and the files last. The guard is dismissed before the files are
// removed.
Volume::~Volume() {
  unmount();
  if (!source_.empty() && isMountPoint(source_)) {
    unmountDir(source_);
    guard_->tell("unmount " + source_);
  }
  if (!loop_.empty() && run({"losetup", "-d", loop_}).ok) guard_->tell("detach " + loop_);
  guard_.reset();
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

}  // namespace volra::testing
