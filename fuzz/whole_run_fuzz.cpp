// Fuzz target: a whole run of the program against a table of the fuzzer's
// bytes.
//
// Input: one byte of modes (bit 0 -N, bit 1 -R, bit 2 -M, bit 3 the default
// table MIXTURE instead of a named one; bits 4-7 the number of keys), the keys
// (one byte each, two for a lead byte), then the table file.  The run goes
// through runVolra with the real files in a scratch directory that holds
// a few download files, files that take their recognised names, and a
// subdirectory, and with an in-memory console whose keys run out without
// blocking: polls then find no key, and a prompt fails with "Input past end
// of file".
//
// Whatever the table holds, the run must end with exit code 0 or 255 and the
// console in colour 7, every file of the directory must still exist exactly
// once (each holds a text of its own), nothing but the error log may be added,
// and the error log holds whole lines of the kinds the rename jobs write.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/volra_run.h"
#include "dos/command_tail.h"
#include "fuzz/fuzz_check.h"
#include "services/host_platform.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

namespace fs = std::filesystem;

// The files every run starts from (path below the scratch directory,
// contents): download files of records like '92/10/05 12:34:56 RECV FOO.LZH',
// one stored in lower case, the names that clash with them, and a
// subdirectory.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"X2A05123.456", "download 1"}, {"x9131235.907", "download 2"}, {"X2A05123.457", "download 3"},
    {"FOO.LZH", "taken name"},      {"FOO.000", "taken number"},    {"BAR.ZIP", "free name's neighbour"},
    {"SUB/X2A05123.458", "in sub"}, {"SUB/BAZ.LZH", "sub name"},
};
constexpr char kErrorLog[] = "VOLRA105.ERR";

void resetDirectory(const testing::TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
  fs::create_directory(dir / "SUB");
  for (const auto& [name, contents] : kFiles) dir.write(name, contents);
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// contents -> every path (below the directory) that holds them
std::map<std::string, std::vector<std::string>> filesByContents(const testing::TempDir& dir, const std::string& table) {
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_directory()) continue;
    const std::string relative = fs::relative(entry.path(), dir.path()).string();
    if (relative == kErrorLog || relative == table) continue;
    found[readAll(entry.path())].push_back(relative);
  }
  return found;
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  static testing::TempDir dir;
  ByteReader in(data, size);
  const std::uint8_t modes = in.byte();
  testing::FakeConsole console;
  console.inputEnds = false;
  for (int k = modes >> 4; k > 0; --k) {
    std::string key(1, static_cast<char>(in.byte()));
    if (isLeadByte(static_cast<unsigned char>(key[0]))) key += static_cast<char>(in.byte());
    console.keys.emplace_back(key);
  }
  const bool defaultTable = (modes & 8) != 0;
  const std::string table = defaultTable ? "MIXTURE" : "LOG.TXT";
  std::vector<std::string> args;
  if (modes & 1) args.push_back("-N");
  if (modes & 2) args.push_back("-R");
  if (modes & 4) args.push_back("-M");
  if (!defaultTable) args.push_back(table);

  resetDirectory(dir);
  dir.write(table, in.rest());
  const std::unique_ptr<FileServices> host = makeHostFiles(dir.path());
  FileServices& files = *host;
  CommandLine commandLine;
  commandLine.tail = dos::commandTail(args);
  commandLine.hostWords = args;
  const int exitCode = runVolra(console, files, commandLine);

  FUZZ_CHECK(exitCode == kExitNormal || exitCode == kExitFailure);
  FUZZ_CHECK(console.colour == Colour::white);
  const auto after = filesByContents(dir, table);
  FUZZ_CHECK(after.size() == kFiles.size());
  for (const auto& [name, contents] : kFiles) {
    const auto it = after.find(contents);
    FUZZ_CHECK(it != after.end() && it->second.size() == 1);
  }
  const std::string log = dir.read(kErrorLog);
  // Whole lines, each one the jobs write.  (No line holds a CR or an LF:
  // either ends a table line, even after a lead byte.)
  FUZZ_CHECK(log.empty() || log.ends_with("\r\n"));
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    const std::string_view line = std::string_view(log).substr(start, end - start);
    FUZZ_CHECK(line.starts_with("JOB1/No file : ") || line.starts_with("JOB2/No file : ") ||
               line.starts_with("No conv. : "));
    start = end + 2;
  }
  return 0;
}
