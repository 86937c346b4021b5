// What the Windows host adds, beneath the DOS file view, to the rules every
// platform shares (those are held to one table of cases in
// tests/support/fakes_test.cpp): attributes, devices, code page 932, short
// aliases, and files held open.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/dos_files.h"
#include "platform/windows/windows_change_notices.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_handle.h"
#include "platform/windows/windows_host_directory.h"
#include "platform/windows/windows_host_files.h"
#include "tests/support/failure.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using ::volra::testing::sjis;
using ::volra::testing::TempDir;

using ::volra::testing::kNoFailure;

using ::volra::testing::failureOf;

std::wstring wide(const std::string& utf8) { return windows_host::utf8ToWide(utf8).value(); }

// The platform's files: the DOS file view over the Windows host.
std::unique_ptr<files::DosFiles> windowsFiles(const std::string& directory) {
  return std::make_unique<files::DosFiles>(std::make_unique<WindowsHostFiles>(wide(directory)));
}

// Waits for the notices a watch is told, for at most 5 seconds.
class ToldBy final : public files::NoticeSink {
 public:
  explicit ToldBy(files::ChangeNotices& notices) : notices_(notices) {}
  void notice(const files::ChangeNotice& notice) override {
    const char sign = notice.kind == files::NoticeKind::added ? '+' : '-';
    if (notice.kind == files::NoticeKind::added || notice.kind == files::NoticeKind::removed) {
      names_.push_back(sign + std::string(notice.hostName));
    }
  }
  // True once "+NAME" or "-NAME" is told.
  bool waitFor(const std::string& told) {
    const ULONGLONG deadline = ::GetTickCount64() + 5000;
    for (;;) {
      notices_.read(*this);
      if (std::find(names_.begin(), names_.end(), told) != names_.end()) return true;
      if (::GetTickCount64() > deadline) return false;
      ::Sleep(1);
    }
  }

 private:
  files::ChangeNotices& notices_;
  std::vector<std::string> names_;
};

class WindowsFilesTest : public ::testing::Test {
 protected:
  std::wstring pathOf(const std::string& name) const { return wide(dir / name); }
  void writeWithAttributes(const std::string& name, DWORD attributes, const std::string& contents = "") {
    dir.write(name, contents);
    ASSERT_TRUE(::SetFileAttributesW(pathOf(name).c_str(), attributes)) << name;
  }
  std::string find(const std::string& pattern) { return files.findFile(SjisText(pattern)).bytes(); }

  TempDir dir;
  std::unique_ptr<::volra::files::DosFiles> platformFiles = windowsFiles(dir.path());
  ::volra::files::DosFiles& files = *platformFiles;
};

TEST_F(WindowsFilesTest, HiddenAndSystemFilesNeverMatchButHoldTheirNames) {
  writeWithAttributes("hidden.lzh", FILE_ATTRIBUTE_HIDDEN, "hidden");
  writeWithAttributes("system.lzh", FILE_ATTRIBUTE_SYSTEM, "system");
  writeWithAttributes("readonly.lzh", FILE_ATTRIBUTE_READONLY, "read-only");
  writeWithAttributes("x2a05123.456", FILE_ATTRIBUTE_ARCHIVE, "download");

  EXPECT_EQ(find("HIDDEN.LZH"), "");
  EXPECT_EQ(find("SYSTEM.LZH"), "");
  EXPECT_EQ(find("READONLY.LZH"), "READONLY.LZH");  // read-only and archive files are ordinary
  EXPECT_EQ(find("*.LZH"), "READONLY.LZH");
  EXPECT_EQ(find("X2A05123.456"), "X2A05123.456");
  // A name that findFile calls free is taken all the same.
  for (const char* target : {"HIDDEN.LZH", "system.lzh"}) {
    EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", target); }), "File already exists") << target;
  }
  EXPECT_EQ(failureOf([&] { files.openTable("HIDDEN.LZH"); }), "File not found");
  EXPECT_EQ(failureOf([&] { files.openLog("SYSTEM.LZH"); }), "Permission denied");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"hidden.lzh", "readonly.lzh", "system.lzh", "x2a05123.456"}));
  EXPECT_EQ(dir.read("hidden.lzh"), "hidden");
  EXPECT_EQ(dir.read("system.lzh"), "system");
  // A read-only file is renamed like any other.
  EXPECT_EQ(failureOf([&] { files.renameFile("READONLY.LZH", "RO.LZH"); }), kNoFailure);
  EXPECT_EQ(dir.read("RO.LZH"), "read-only");
}

TEST_F(WindowsFilesTest, DeviceNamesLieOutsideTheDirectory) {
  dir.write("a.lzh", "a");
  dir.makeDirectories("sub");
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"find NUL", [&] { (void)files.findFile("NUL"); }},
      {"find CON.TXT", [&] { (void)files.findFile("CON.TXT"); }},
      {"find in AUX", [&] { (void)files.findFile("SUB\\AUX\\A.LZH"); }},
      {"rename to COM1.LZH", [&] { files.renameFile("A.LZH", "COM1.LZH"); }},
      {"rename to SUB\\LPT9", [&] { files.renameFile("A.LZH", "SUB\\LPT9"); }},
      {"rename from PRN", [&] { files.renameFile("PRN", "B.LZH"); }},
      {"log CONOUT$", [&] { files.openLog("CONOUT$"); }},
      {"table CONIN$", [&] { files.openTable("CONIN$"); }},
      {"table nul.log", [&] { files.openTable("nul.log"); }},
  };
  for (const auto& [what, call] : calls) EXPECT_EQ(failureOf(call), "Path not found") << what;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.lzh", "sub"}));
  EXPECT_EQ(dir.list("sub"), std::vector<std::string>{});
  // Names that only begin like a device are names like any other.
  EXPECT_EQ(failureOf([&] { files.renameFile("A.LZH", "CONSOLE.LZH"); }), kNoFailure);
  EXPECT_EQ(find("CONSOLE.LZH"), "CONSOLE.LZH");
}

TEST_F(WindowsFilesTest, NamesWithoutACodePage932FormAreRefusedOrUnseen) {
  dir.write("x2a05123.456", "download");
  dir.write("caf\xc3\xa9.lzh", "accented");  // é: no code page 932 form
  EXPECT_EQ(find("*.LZH"), "");
  for (const std::string& target : {std::string("\x85\x40.LZH"), std::string("\xfd.LZH"), std::string("A\xa0.LZH")}) {
    EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", SjisText(target)); }), "Bad file name");
    EXPECT_EQ(failureOf([&] { files.openLog(SjisText(target)); }), "Bad file name");
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"caf\xc3\xa9.lzh", "x2a05123.456"}));
}

// Several codes of code page 932 stand for one character; the file gets the
// character and is seen under the system's preferred code, as on Linux.
TEST_F(WindowsFilesTest, DuplicateCodesAreSeenUnderThePreferredCode) {
  dir.write("x2a05123.456", "download");
  EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", "\xed\x40.LZH"); }), kNoFailure);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"\xe7\xba\x8a.LZH"});  // U+7E8A
  EXPECT_EQ(find("\xfa\x5c.LZH"), "\xfa\x5c.LZH");
  EXPECT_EQ(find("\xed\x40.LZH"), "");
}

TEST_F(WindowsFilesTest, ShortAliasesNeverMatch) {
  dir.write("longfilename.txt", "long");
  dir.write("x2a05123.456", "download");
  wchar_t alias[MAX_PATH];
  const DWORD n = ::GetShortPathNameW(pathOf("longfilename.txt").c_str(), alias, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring aliasName(alias, n);
  aliasName = aliasName.substr(aliasName.find_last_of(L"\\/") + 1);
  if (aliasName == L"longfilename.txt") GTEST_SKIP() << "this volume keeps no short names";
  const std::string aliasDos = windows_host::wideToCp932(aliasName).value();
  EXPECT_EQ(find(aliasDos), "") << aliasDos;
  EXPECT_EQ(find("*.TXT"), "");
  // Renaming onto the alias replaces nothing, whether the system refuses it
  // or makes a file of that name.
  (void)failureOf([&] { files.renameFile("X2A05123.456", SjisText(aliasDos)); });
  EXPECT_EQ(dir.read("longfilename.txt"), "long");
}

TEST_F(WindowsFilesTest, OpenFilesCannotBeMovedByOthers) {
  dir.write("mixture", "table\r\n");
  files.openTable("MIXTURE");
  files.openLog("VOLRA105.ERR");
  for (const char* name : {"mixture", "VOLRA105.ERR"}) {
    EXPECT_FALSE(::MoveFileExW(pathOf(name).c_str(), pathOf("moved").c_str(), 0)) << name;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << name;
  }
  files.closeAll();
  EXPECT_TRUE(::MoveFileExW(pathOf("mixture").c_str(), pathOf("moved").c_str(), 0));
}

TEST_F(WindowsFilesTest, LogLinesGoToTheEndWhileOthersAppend) {
  files.openLog("VOLRA105.ERR");
  files.logLine("ONE");
  {
    const windows_host::UniqueHandle other(::CreateFileW(pathOf("VOLRA105.ERR").c_str(), FILE_APPEND_DATA,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.valid());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(other.get(), "OTHER\r\n", 7, &written, nullptr));
  }
  files.logLine("TWO");
  files.closeAll();
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "ONE\r\nOTHER\r\nTWO\r\n");
}

TEST_F(WindowsFilesTest, TableIsReadFromItsStartAtEachOpening) {
  dir.write("Table.Log",
            "A\r\nB\x1a"
            "C\r\n");
  for (int opening = 0; opening < 2; ++opening) {
    files.openTable("TABLE.LOG");
    std::vector<std::string> lines;
    while (!files.tableAtEnd()) lines.push_back(files.readTableLine().bytes());
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B"}));
  }
}

TEST_F(WindowsFilesTest, Utf8TableWithLfLinesIsReadAsShiftJis) {
  // A byte-order mark, "ソフト" and LF line ends, as a Linux editor saves it.
  dir.write("utf8.tbl", "\xEF\xBB\xBF\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\nB\n");
  dir.write("sjis.tbl", "\x83\x5C\x83\x74\x83\x67\nB\r\n");
  for (const char* name : {"UTF8.TBL", "SJIS.TBL"}) {
    const TableEncoding encoding = files.openTable(name);
    EXPECT_EQ(encoding, std::string(name) == "UTF8.TBL" ? TableEncoding::utf8 : TableEncoding::shiftJis) << name;
    std::vector<std::string> lines;
    while (!files.tableAtEnd()) lines.push_back(files.readTableLine().bytes());
    EXPECT_EQ(lines, (std::vector<std::string>{"\x83\x5C\x83\x74\x83\x67", "B"})) << name;
  }
}

TEST_F(WindowsFilesTest, TableByHostPathLiesAnywhere) {
  TempDir elsewhere;
  elsewhere.write("My Table.txt", "A\r\n");
  dir.makeDirectories("sub");
  dir.write("sub/t.txt", "B\n");
  EXPECT_TRUE(files.isHostFile(elsewhere / "My Table.txt"));
  EXPECT_TRUE(files.isHostFile("sub/t.txt"));
  EXPECT_FALSE(files.isHostFile("sub"));
  EXPECT_FALSE(files.isHostFile("missing.txt"));
  EXPECT_FALSE(files.isHostFile(""));
  EXPECT_EQ(files.openHostTable(elsewhere / "My Table.txt"), TableEncoding::shiftJis);
  EXPECT_EQ(files.readTableLine().bytes(), "A");
  EXPECT_TRUE(files.tableAtEnd());
  EXPECT_EQ(files.openHostTable("sub\\t.txt"), TableEncoding::shiftJis);
  EXPECT_EQ(files.readTableLine().bytes(), "B");
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable("sub"); }), "File not found");
  EXPECT_EQ(failureOf([&] { (void)files.openHostTable(""); }), "Bad file name or number");
}

TEST_F(WindowsFilesTest, TwoNamesOfOneFileAreToldAndARenameOntoTheOtherRemovesOnlyTheOld) {
  dir.write("x2a05123.456", "same");
  dir.write("other.lzh", "other");
  // Made before the first look: a file made by another program between two
  // look-ups of one decision, within a millisecond, is seen only at a later
  // look.
  dir.write("single.lzh", "single");
  dir.makeDirectories("sub");
  ASSERT_TRUE(::CreateHardLinkW(pathOf("PROG.LZH").c_str(), pathOf("x2a05123.456").c_str(), nullptr));
  ASSERT_TRUE(::CreateHardLinkW(pathOf("sub/COPY.LZH").c_str(), pathOf("other.lzh").c_str(), nullptr));
  EXPECT_TRUE(files.sameFile("X2A05123.456", "PROG.LZH"));
  EXPECT_TRUE(files.sameFile("OTHER.LZH", "SUB\\COPY.LZH"));
  EXPECT_FALSE(files.sameFile("X2A05123.456", "X2A05123.456"));  // one entry
  EXPECT_FALSE(files.sameFile("X2A05123.456", "OTHER.LZH"));
  EXPECT_FALSE(files.sameFile("X2A05123.456", "MISSING.LZH"));
  EXPECT_FALSE(files.sameFile("X2A05123.456", "*.LZH"));
  EXPECT_FALSE(files.sameFile("X2A05123.456", "SUB"));
  EXPECT_TRUE(files.hasSecondName("PROG.LZH", "PROG.000"));
  // A second name is looked for in the directory of the name nearby, as on
  // every platform: the other name of SUB\COPY.LZH is OTHER.LZH, in the
  // current directory.
  EXPECT_FALSE(files.hasSecondName("SUB\\COPY.LZH", "SUB\\COPY.000"));
  EXPECT_TRUE(files.hasSecondName("SUB\\COPY.LZH", "COPY.000"));
  EXPECT_TRUE(files.hasSecondName("OTHER.LZH", "SUB\\OTHER.000"));
  EXPECT_FALSE(files.hasSecondName("MISSING.LZH", "MISSING.000"));
  EXPECT_FALSE(files.hasSecondName("SINGLE.LZH", "SINGLE.000"));

  EXPECT_EQ(failureOf([&] { files.renameFile("SINGLE.LZH", "PROG.LZH"); }), "File already exists");
  EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", "PROG.LZH"); }), kNoFailure);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"PROG.LZH", "other.lzh", "single.lzh", "sub"}));
  EXPECT_EQ(dir.read("PROG.LZH"), "same");
  EXPECT_FALSE(files.hasSecondName("PROG.LZH", "PROG.000"));
  EXPECT_EQ(find("X2A05123.456"), "");
}

// The host's notices tell every change here: another program's change right
// after the program's own rename, in the same tick of the file system's
// clock, is seen at the next look, which the program's next rename takes,
// and no clock is waited for.  The directory's times, which stamps go by,
// could not tell it: the own rename was stamped within the same tick.
TEST_F(WindowsFilesTest, OthersChangesRightAfterAnOwnRenameAreSeenAtTheNextLook) {
  dir.write("x2a05123.456", "first");
  dir.write("x2a05123.457", "second");
  dir.write("old.lzh", "old");
  EXPECT_EQ(find("NEW.LZH"), "");
  // A watch of the test's own tells when the system has told its watchers:
  // wine tells them a moment after a change, Windows as it is made.
  WindowsHostFiles probeHost(wide(dir.path()));
  const std::unique_ptr<files::HostDirectory> probeRoot = probeHost.openCurrentDirectory();
  const std::unique_ptr<files::ChangeNotices> probe =
      windows_host::windowsChangeNotices(&windows_host::WindowsHostDirectory::handleOf);
  ASSERT_TRUE(probe->watch(*probeRoot));

  EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.456", "FOO.LZH"); }), kNoFailure);
  // Another program, at once.
  dir.write("new.lzh", "new");
  ASSERT_TRUE(::DeleteFileW(pathOf("old.lzh").c_str()));
  ToldBy told(*probe);
  ASSERT_TRUE(told.waitFor("-old.lzh"));

  EXPECT_EQ(failureOf([&] { files.renameFile("X2A05123.457", "BAR.LZH"); }), kNoFailure);
  EXPECT_EQ(find("NEW.LZH"), "NEW.LZH");
  EXPECT_EQ(find("OLD.LZH"), "");
  // The program's own renames are not taken for another's.
  EXPECT_EQ(find("FOO.LZH"), "FOO.LZH");
  EXPECT_EQ(find("BAR.LZH"), "BAR.LZH");
  EXPECT_EQ(find("X2A05123.4??"), "");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"BAR.LZH", "FOO.LZH", "new.lzh"}));
}

// The current directory is held while the files are in use: nobody can move
// it from under the run.
TEST(WindowsFilesDirectoryTest, CurrentDirectoryIsHeldAndAMissingOneIsNotFound) {
  TempDir dir;
  dir.makeDirectories("work");
  dir.write("work/a.lzh", "a");
  {
    const std::unique_ptr<files::DosFiles> files = windowsFiles(dir / "work");
    EXPECT_EQ(files->findFile("*.LZH").bytes(), "A.LZH");
    EXPECT_FALSE(::MoveFileExW(wide(dir / "work").c_str(), wide(dir / "moved").c_str(), 0));
  }
  EXPECT_TRUE(::MoveFileExW(wide(dir / "work").c_str(), wide(dir / "moved").c_str(), 0));
  const std::unique_ptr<files::DosFiles> missing = windowsFiles(dir / "work");
  EXPECT_EQ(failureOf([&] { (void)missing->findFile("A.LZH"); }), "Path not found");
}

TEST(WindowsErrorsTest, ErrorsGiveTheDosMessages) {
  struct Case {
    DWORD error;
    const char* message;
  };
  const std::vector<Case> cases = {
      {ERROR_FILE_NOT_FOUND, "File not found"},
      {ERROR_PATH_NOT_FOUND, "Path not found"},
      {ERROR_ALREADY_EXISTS, "File already exists"},
      {ERROR_FILE_EXISTS, "File already exists"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_SHARING_VIOLATION, "Permission denied"},
      {ERROR_LOCK_VIOLATION, "Permission denied"},
      {ERROR_WRITE_PROTECT, "Permission denied"},
      {ERROR_NOT_SAME_DEVICE, "Rename across disks"},
      {ERROR_DISK_FULL, "Disk full"},
      {ERROR_HANDLE_DISK_FULL, "Disk full"},
      {ERROR_NOT_READY, "Disk not ready"},
      {ERROR_CRC, "Disk-media error"},
      {ERROR_SECTOR_NOT_FOUND, "Disk-media error"},
      {ERROR_INVALID_NAME, "Bad file name"},
      {ERROR_INVALID_DRIVE, "Device unavailable"},
      {ERROR_TOO_MANY_OPEN_FILES, "Too many files"},
      {12345, "Disk-media error"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_host::messageForError(c.error), c.message) << c.error;
}

}  // namespace
}  // namespace volra
