/*
 * Checks the device-name rule at three levels: the bare predicate, path lookups through DosFiles
 * over a WindowsHostFiles made for a temporary directory, and the mapping of host names to stored
 * DOS names. The lookups compare the text that failureOf gives back, so refusal and success are
 * both plain strings. The mapping hands each UTF-16 name over as UTF-8 and expects code page 932
 * bytes or no name.
 */
#include "platform/windows/windows_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/directory_index.h"
#include "files/dos_files.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_host_files.h"
#include "tests/support/failure.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

TEST(WindowsNamesTest, DeviceNamesWithAnyExtension) {
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9", "NUL.TXT", "CON.LZH",
                             "COM1.DAT", "CONIN$", "CONOUT$", "CONIN$.X"}) {
    EXPECT_TRUE(isDeviceName(device)) << device;
  }
  // Near misses: COM0 and COM10 are not COM with one digit from 1 to 9, and in FOO.CON the device
  // stands only in the extension, which is cut off before comparing.
  for (const char* name :
       {"CONS", "NULL", "COM0", "COM10", "LPT", "COM", "XCON", "CON_", "AUX1", "FOO.CON", "PRN2.TXT", "CONIN", ""}) {
    EXPECT_FALSE(isDeviceName(name)) << name;
  }
}

using ::volra::testing::failureOf;

// The DOS file view refuses the names the Windows host reserves.
TEST(WindowsNamesTest, DeviceAnywhereInAPathIsOutsideTheDirectory) {
  const testing::TempDir dir;
  dir.makeDirectories("sub");
  files::DosFiles files(std::make_unique<WindowsHostFiles>(utf8ToWide(dir.path()).value()));
  auto find = [&](const char* pattern) { return failureOf([&] { (void)files.findFile(pattern); }); };
  EXPECT_EQ(find("NUL.LZH"), "Path not found");
  EXPECT_EQ(find("SUB\\CON\\A.LZH"), "Path not found");
  EXPECT_EQ(find("AUX.DIR\\"), "Path not found");
  EXPECT_EQ(find("SUB\\COM?.*"), "(no failure)");  // a pattern names no device
  // No such file was made: finding nothing is no failure, only a refused path is.
  EXPECT_EQ(find("SUB\\CONSOLE.TXT"), "(no failure)");
}

TEST(WindowsNamesTest, HostNamesSeenAsStoredDosNames) {
  struct Case {
    std::wstring host;
    std::optional<std::string> dos;
  };
  // The second byte of \x83\x5c has the code of a backslash, yet it belongs to the character and
  // must not split the name.
  const std::vector<Case> cases = {
      {L"foo.lzh", "FOO.LZH"},
      {L"X2A05123.456", "X2A05123.456"},
      {L"\uff46\uff4f\uff4f.txt", "\x82\x65\x82\x6e\x82\x6e.TXT"},  // full-width letters upper-cased
      {L"\u30bd\u30d5\u30c8.doc", "\x83\x5c\x83\x74\x83\x67.DOC"},
      {L"README", "README"},
      {L".", std::nullopt},
      {L"..", std::nullopt},
      {L"longfilename.txt", std::nullopt},
      {L"a.b.c", std::nullopt},
      {L"x.lzhx", std::nullopt},
      {L"caf\u00e9.txt", std::nullopt},  // no code page 932 form
      {L"nul.txt", std::nullopt},        // a device
      {L"con", std::nullopt},
  };
  WindowsHostFiles host;
  for (const Case& c : cases) {
    EXPECT_EQ(files::dosNameOf(host, wideToUtf8(c.host).value()), c.dos) << std::string(c.host.begin(), c.host.end());
  }
}

}  // namespace
}  // namespace volra::windows_host
