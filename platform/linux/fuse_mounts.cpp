/*
 * Looks a device number up in the kernel's mount table and judges the file system by the type and
 * source found there. Both functions that take a device read the table afresh on each call through
 * mountOfDevice; an unreadable table yields no lines, so they answer false. The parsing and the
 * disk rule work on a stream and plain facts, so they need no real mount.
 */
#include "platform/linux/fuse_mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace volra::linux_host {
namespace {

// A field of mountinfo as written: a blank, tab, newline or backslash in it
// is an octal escape ("\040").
std::string unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t at = 0; at < field.size(); ++at) {
    // Three characters must follow the backslash; a shorter tail is copied as it stands.
    if (field[at] == '\\' && field.size() - at > 3) {
      const std::string_view digits = field.substr(at + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        at += 3;
        continue;
      }
    }
    out.push_back(field[at]);
  }
  return out;
}

}  // namespace

std::optional<MountFacts> mountOfDevice(std::istream& mountinfo, unsigned major, unsigned minor) {
  const std::string wanted = std::to_string(major) + ":" + std::to_string(minor);
  std::string line;
  while (std::getline(mountinfo, line)) {
    // "36 35 98:0 /root /mount/point options [optional fields...] - type source super-options"
    std::istringstream fields(line);
    std::string id, parent, device;
    if (!(fields >> id >> parent >> device) || device != wanted) continue;
    std::string field;
    // The number of optional fields varies, so only the lone "-" tells where the type starts. If
    // the line runs out first, field keeps its last word and the line is passed over.
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (field != "-" || !(fields >> type >> source)) continue;
    // Unescaped only after the split, or a blank within a name would end the field early.
    return MountFacts{unescaped(type), unescaped(source)};
  }
  return std::nullopt;
}

bool fuseServesDisk(const MountFacts& mount, bool sourceIsDisk) {
  if (mount.type == "fuseblk") return true;
  if (mount.type != "fuse" && !mount.type.starts_with("fuse.")) return false;
  // Asked only after the FUSE test, so ext4 on a block device stays false.
  if (sourceIsDisk) return true;
  // A bare "fuse" leaves an empty driver name, which matches none; "fuse.exfat" leaves "exfat".
  const std::string_view driver = std::string_view(mount.type).substr(mount.type == "fuse" ? 4 : 5);
  return driver == "fusefat" || driver == "exfat" || driver == "ntfs-3g" || driver == "lowntfs-3g" || driver == "ntfs";
}

bool renameOntoDataLosesFiles(unsigned long long device) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  const std::optional<MountFacts> mount = mountOfDevice(mountinfo, major(device), minor(device));
  return mount && mount->type == "fuse.fusefat";
}

bool fuseDeviceServesDisk(unsigned long long device) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  const std::optional<MountFacts> mount = mountOfDevice(mountinfo, major(device), minor(device));
  if (!mount) return false;
  struct stat st;
  // Only an absolute path is looked at: a source such as "fusefat" would be sought in the current
  // directory. A directory as source does not count as a disk.
  const bool sourceIsDisk = mount->source.starts_with('/') && ::stat(mount->source.c_str(), &st) == 0 &&
                            (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode));
  return fuseServesDisk(*mount, sourceIsDisk);
}

}  // namespace volra::linux_host
