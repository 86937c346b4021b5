/*
 * Makes a scratch directory under a random name, holds its path as UTF-8 text for the object's
 * lifetime and deletes the whole tree at the end. Each file operation joins a relative name to
 * that path and turns the result into a filesystem path just before it reaches the disk.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace volra::testing {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 in the tests' strings on every system; a system with wide
// file names converts them here.
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Of(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

TempDir::TempDir() {
  // $TMPDIR, or the system's own place for temporary files.
  const fs::path base = fs::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("volra-test-" + std::to_string(random() % 1000000000));
    // False means that a directory of this name exists already, so another number is tried and an
    // existing directory is never taken over. Other failures throw.
    if (fs::create_directory(candidate)) {
      path_ = utf8Of(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory in " + utf8Of(base));
}

TempDir::~TempDir() {
  // The error_code overloads keep failures from throwing, since an exception leaving a destructor
  // would end the test program.
  std::error_code ec;
  // Tests make directories and files read-only to provoke failures; undo
  // that first.
  const fs::path root = pathOf(path_);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entryError;
    // Changing permissions follows links, so a link is skipped lest its target outside the tree be
    // changed.
    if (it->is_symlink(entryError)) continue;
    // This comes before the increment that enters a directory, so one made unreadable can still be
    // walked.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryError);
  }
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(pathOf(*this / name), std::ios::binary | std::ios::trunc);
  // Opening makes no missing parent directories; a nested name needs makeDirectories first.
  if (!out) throw std::runtime_error("cannot write " + name);
  out << bytes;
}

void TempDir::makeDirectories(const std::string& name) const { fs::create_directories(pathOf(*this / name)); }

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(pathOf(*this / name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ec;
  // The link itself is looked at, so a dangling link exists. An error other than absence gives a
  // type that is not not_found, hence the test of ec.
  return fs::symlink_status(pathOf(*this / name), ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string> TempDir::list(const std::string& sub) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pathOf(sub.empty() ? path_ : *this / sub))) {
    names.push_back(utf8Of(entry.path().filename()));
  }
  // Directory iteration has no set order; sorting by bytes lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace volra::testing
