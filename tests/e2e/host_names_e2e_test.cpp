// File names that the Linux program takes as their bytes: Shift-JIS names
// with no UTF-8 form.  Linux only: a Windows file name is UTF-16, and a name
// without that form is refused there.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/bad_table_fixture.h"
#include "tests/support/run_volra.h"

namespace volra::testing {
namespace {

// ---- Bytes that are not Shift-JIS ------------------------------------------

// Names with bytes that no Shift-JIS text holds (0xFD to 0xFF, a lead byte
// without a valid second byte, a lead byte at the end) are names like any
// other: the file gets the name, and a reverse run gives it back its download
// name.  Nothing is lost either way.
TEST_F(BadTable, InvalidShiftJisNamesRoundTrip) {
  const std::vector<std::string> names = {"\xFD\xFE.LZH", "A\x81\x7F.ZIP", "B\x82\x20.TXT", "\xA0Z.LZH"};
  std::string table;
  std::map<std::string, std::string> downloads;  // download name -> contents
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string download = "X2A0513" + std::to_string(i) + ".000";
    downloads[download] = "invalid " + std::to_string(i) + "\n";
    table += "92/10/05 13:" + std::to_string(i) + "0:00 RECV " + names[i] + "\r\n";
  }
  table += "92/10/05 13:50:00 RECV \x81\r\n";  // a lone lead byte: no extension, no job
  addFiles(downloads);

  const RunResult forward = run(table);
  EXPECT_EQ(forward.exitCode, 0) << forward.output;
  for (const auto& [download, contents] : downloads) EXPECT_FALSE(dir_.exists(download)) << download << " not renamed";
  expectNothingLost();

  const RunResult reverse = run(table, {"-N", "-R", "-M", "LOG.TXT"});
  EXPECT_EQ(reverse.exitCode, 0) << reverse.output;
  for (const auto& [download, contents] : downloads) EXPECT_EQ(dir_.read(download), contents) << download;
  expectNothingLost();
}

}  // namespace
}  // namespace volra::testing
