// The floor on a medium whose driver offers no no-replace rename: reads the
// directory once and makes the planned renames with the fewest calls that
// still look before each decision, nothing else.
//
//   volra_bench_safe_loop MODE DIR PLAN
//
// Before each pair the loop reads the notices of the directory once (an
// inotify descriptor, IN_NONBLOCK, watching for names made, removed and moved
// in or out) and fails when one is there that its own previous pair did not
// make: another program changed the directory.  Then, by MODE:
//   plain      renameat(2): the sequence on exFAT and FAT through FUSE;
//   link       linkat(2), which is refused when the name is taken, and
//              unlinkat(2) of the old name: the sequence on NTFS (ntfs-3g);
//   noreplace  renameat2(2) with RENAME_NOREPLACE, for reference.
// The target must be free in the listing, which the loop keeps up to date
// itself.  So a pair costs two calls (three with link).  PLAN holds one
// "SOURCE TARGET" line per rename (upper-case names, as bench_dir.py writes
// them); a source is found in the directory whatever its case.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

enum class Mode { plain, link, noreplace };

constexpr std::uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether the notice is one that the previous pair (from -> to) made in
// this mode: moved out and in for a rename, made and removed for a link.
bool isOwn(const inotify_event& event, Mode mode, std::string_view from, std::string_view to) {
  const std::string_view name = event.len != 0 ? std::string_view(event.name) : std::string_view();
  const std::uint32_t kind = event.mask & kWatched;
  if (mode == Mode::link) return (kind == IN_CREATE && name == to) || (kind == IN_DELETE && name == from);
  return (kind == IN_MOVED_TO && name == to) || (kind == IN_MOVED_FROM && name == from);
}

// Reads what notices there are, in one read(2); returns an empty string when
// each is the previous pair's own, or else a description of the first that
// is not (the queue overflowed, the watch ended, another name changed).
std::string foreignNotice(int notices, Mode mode, std::string_view from, std::string_view to) {
  alignas(inotify_event) char buffer[4096];
  const ssize_t got = ::read(notices, buffer, sizeof buffer);
  if (got < 0) return errno == EAGAIN ? "" : std::string("reading the notices: ") + std::strerror(errno);
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    if (!isOwn(*event, mode, from, to)) {
      return "another program changed the directory (notice " + std::to_string(event->mask) + " for \"" +
             (event->len != 0 ? event->name : "") + "\")";
    }
  }
  return "";
}

// Makes the pair's calls; returns whether they succeeded (errno says why not).
bool move(Mode mode, int dirFd, const std::string& from, const std::string& to) {
  switch (mode) {
    case Mode::plain:
      return ::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0;
    case Mode::link:
      return ::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0 && ::unlinkat(dirFd, from.c_str(), 0) == 0;
    case Mode::noreplace:
      return ::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view modeName = argc == 4 ? argv[1] : "";
  Mode mode;
  if (modeName == "plain") {
    mode = Mode::plain;
  } else if (modeName == "link") {
    mode = Mode::link;
  } else if (modeName == "noreplace") {
    mode = Mode::noreplace;
  } else {
    std::cerr << "usage: volra_bench_safe_loop plain|link|noreplace DIR PLAN\n";
    return 2;
  }
  const char* path = argv[2];
  // The watch comes before the listing, so that no change after it escapes.
  const int notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notices < 0 || ::inotify_add_watch(notices, path, kWatched | IN_ONLYDIR) < 0) {
    std::cerr << "volra_bench_safe_loop: watching " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const int dirFd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dirFd < 0 ? nullptr : ::fdopendir(::dup(dirFd));
  if (dir == nullptr) {
    std::cerr << "volra_bench_safe_loop: " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::unordered_map<std::string, std::string> hostNames;  // upper case -> as stored
  while (const dirent* entry = ::readdir(dir)) hostNames.emplace(upper(entry->d_name), entry->d_name);
  ::closedir(dir);

  std::ifstream plan(argv[3]);
  std::string source, target, lastFrom, lastTo;
  long renamed = 0;
  while (plan >> source >> target) {
    const std::string foreign = foreignNotice(notices, mode, lastFrom, lastTo);
    if (!foreign.empty()) {
      std::cerr << "volra_bench_safe_loop: before " << source << ": " << foreign << "\n";
      return 1;
    }
    const auto host = hostNames.find(source);
    if (host == hostNames.end() || hostNames.contains(target)) {
      std::cerr << "volra_bench_safe_loop: " << source << " -> " << target << ": "
                << (host == hostNames.end() ? "not in the directory" : "the name is taken") << "\n";
      return 1;
    }
    if (!move(mode, dirFd, host->second, target)) {
      std::cerr << "volra_bench_safe_loop: " << source << " -> " << target << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    lastFrom = host->second;
    lastTo = target;
    hostNames.erase(host);
    hostNames.emplace(upper(target), target);
    ++renamed;
  }
  ::close(dirFd);
  ::close(notices);
  std::cout << renamed << " renames\n";
  return 0;
}
