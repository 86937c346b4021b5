#pragma once
// A scratch directory for tests that touch the real file system.

#include <string>
#include <vector>

namespace volra::testing {

class TempDir {
 public:
  TempDir();   // a new empty directory under $TMPDIR (or the system's temporary directory)
  ~TempDir();  // removes it and everything in it (making it writable first)
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes to the file `name` (relative to path()), creating or
  // truncating it.
  void write(const std::string& name, const std::string& bytes) const;
  // Makes the directory `name` (relative to path()) and its parents.
  void makeDirectories(const std::string& name) const;
  // The bytes of the file `name`; the empty string when it is missing.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of the directory's entries, sorted, without "." and "..".
  std::vector<std::string> list(const std::string& sub = "") const;

 private:
  std::string path_;
};

}  // namespace volra::testing
