// The floor that volra's speed is measured against: reads the directory once
// and makes the planned renames with renameat2(RENAME_NOREPLACE), nothing
// else.  No table, no names to build, no screen, no error log.
//
//   volra_bench_baseline DIR PLAN
//
// PLAN holds one "SOURCE TARGET" line per rename (upper-case names, as
// bench_dir.py writes them); a source is found in the directory whatever its
// case.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: volra_bench_baseline DIR PLAN\n";
    return 2;
  }
  const int dirFd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dirFd < 0 ? nullptr : ::fdopendir(::dup(dirFd));
  if (dir == nullptr) {
    std::cerr << "volra_bench_baseline: " << argv[1] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::unordered_map<std::string, std::string> hostNames;  // upper case -> as stored
  while (const dirent* entry = ::readdir(dir)) hostNames.emplace(upper(entry->d_name), entry->d_name);
  ::closedir(dir);

  std::ifstream plan(argv[2]);
  std::string source, target;
  long renamed = 0;
  while (plan >> source >> target) {
    const auto host = hostNames.find(source);
    if (host == hostNames.end() ||
        ::renameat2(dirFd, host->second.c_str(), dirFd, target.c_str(), RENAME_NOREPLACE) != 0) {
      std::cerr << "volra_bench_baseline: " << source << " -> " << target << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    ++renamed;
  }
  ::close(dirFd);
  std::cout << renamed << " renames\n";
  return 0;
}
