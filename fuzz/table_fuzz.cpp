// Fuzz target: reading the table file.
//
// The fuzzer's bytes are written as a table file in a scratch directory and
// read back through LinuxFiles (openTable, tableAtEnd, readTableLine) as the
// table scan reads it.  The lines must be those of a plain model of the line
// rules: nothing after the first 0x1A, NUL bytes dropped, a CR ends a line
// (an LF right after it is skipped) unless it follows an LF that stayed in
// the line, where "right after" and "follows" mean the very next byte: a NUL
// between them is dropped but still parts them.  Empty lines are left out of the comparison, since the scan skips
// them.  A line longer than a text can be must end the run with "Illegal
// function call", and reading must always come to an end.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/linux/linux_files.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

struct ModelRead {
  std::vector<std::string> lines;  // the non-empty ones
  bool tooLong = false;            // reading stops at a line too long for a text
};

ModelRead modelLines(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  ModelRead read;
  std::string line;
  bool afterKeptLf = false;
  auto finish = [&] {
    if (!line.empty()) read.lines.push_back(line);
    line.clear();
    afterKeptLf = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char b = text[i];
    if (b == '\0') {
      afterKeptLf = false;  // dropped, but it parts an LF from a CR
      continue;
    }
    if (b == '\r' && !afterKeptLf) {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      finish();
      continue;
    }
    line += b;
    afterKeptLf = b == '\n';
    if (line.size() > SjisText::kMaxBytes) {
      read.tooLong = true;
      return read;
    }
  }
  finish();
  return read;
}

// Whole lines of filler that end just before the file's first block boundary
// (the reader takes the file in blocks of 64 KiB), less `back` bytes, so that
// the fuzzer's bytes straddle the boundary.
std::string fillerBefore(std::size_t back) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string filler;
  while (filler.size() + 1002 <= kBlock - back) filler += std::string(1000, 'P') + "\r\n";
  filler += std::string(kBlock - back - filler.size() - 2, 'Q') + "\r\n";
  return filler;
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  static testing::TempDir dir;
  // The first byte chooses: a value whose low four bits are 0001 puts the
  // rest of the bytes across the first block boundary, starting (high four
  // bits) 0 to 15 bytes before it.  (Rarely, since it costs a large file.)
  const std::uint8_t where = size > 0 ? data[0] : 0;
  std::string bytes = (where & 0x0F) == 1 ? fillerBefore(where >> 4) : "";
  if (size > 0) bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  dir.write("TABLE.TXT", bytes);

  const ModelRead expected = modelLines(bytes);
  ModelRead got;
  LinuxFiles files(dir.path());
  try {
    files.openTable("TABLE.TXT");
    std::size_t reads = 0;
    while (!files.tableAtEnd()) {
      const SjisText line = files.readTableLine();
      FUZZ_CHECK(++reads <= bytes.size() + 1);
      if (!line.empty()) got.lines.push_back(line.bytes());
    }
    FUZZ_CHECK(files.tableAtEnd());
  } catch (const RunFailure& failure) {
    FUZZ_CHECK(failure.message == "Illegal function call");
    got.tooLong = true;
  }
  files.closeAll();
  FUZZ_CHECK(got.tooLong == expected.tooLong);
  FUZZ_CHECK(got.lines == expected.lines);
  return 0;
}
