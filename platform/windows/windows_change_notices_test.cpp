// The Windows change notices, against a real scratch directory: what is
// told of the program's own changes and of other programs', in which order,
// an overflow, the end of a watch, and what one completed request gives.

#include "platform/windows/windows_change_notices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_host_directory.h"
#include "platform/windows/windows_host_files.h"
#include "tests/support/temp_dir.h"

namespace volra {
namespace {

using files::ChangeNotices;
using files::HostDirectory;
using files::NoticeKind;
using ::volra::testing::TempDir;

std::wstring wide(const std::string& utf8) { return windows_host::utf8ToWide(utf8).value(); }

// Wine tells a change a moment after it is made (Windows, as it is made):
// the notices are read until they are all there, for at most this long.
constexpr DWORD kPatienceMs = 5000;

// The notices as "+NAME", "-NAME", "lost" and "ended", each with its watch.
class Collect final : public files::NoticeSink {
 public:
  void notice(const files::ChangeNotice& notice) override {
    std::string told;
    switch (notice.kind) {
      case NoticeKind::added:
        told = "+" + std::string(notice.hostName);
        break;
      case NoticeKind::removed:
        told = "-" + std::string(notice.hostName);
        break;
      case NoticeKind::lost:
        told = "lost";
        break;
      case NoticeKind::ended:
        told = "ended";
        break;
    }
    told_.push_back(told);
    watches_.push_back(notice.watch);
  }
  // What was told, oldest first, joined by spaces; of one watch when given.
  [[nodiscard]] std::string told(std::uint64_t watch = 0) const {
    std::string joined;
    for (std::size_t i = 0; i < told_.size(); ++i) {
      if (watch != 0 && watches_[i] != watch) continue;
      if (!joined.empty()) joined += ' ';
      joined += told_[i];
    }
    return joined;
  }
  [[nodiscard]] bool has(const std::string& told) const {
    return std::find(told_.begin(), told_.end(), told) != told_.end();
  }

 private:
  std::vector<std::string> told_;
  std::vector<std::uint64_t> watches_;
};

// Reads notices into collect until it has `last` or the patience runs out.
void readUntil(ChangeNotices& notices, Collect& collect, const std::string& last) {
  const ULONGLONG deadline = ::GetTickCount64() + kPatienceMs;
  for (;;) {
    notices.read(collect);
    if (collect.has(last) || ::GetTickCount64() > deadline) return;
    ::Sleep(1);
  }
}

// True under wine, which names its version from ntdll.
bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Runs a command line of cmd.exe in directory, as another program; its
// exit code.
DWORD runCommand(const std::wstring& command, const std::wstring& directory) {
  std::wstring line = L"cmd.exe /d /c " + command;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, directory.c_str(),
                        &startup, &process)) {
    return ::GetLastError();
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

class WindowsChangeNoticesTest : public ::testing::Test {
 protected:
  std::wstring pathOf(const std::string& name) const { return wide(dir / name); }
  void create(const std::string& name) const {
    const HANDLE file = ::CreateFileW(pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    ::CloseHandle(file);
  }

  TempDir dir;
  WindowsHostFiles host{wide(dir.path())};
  std::unique_ptr<HostDirectory> root = host.openCurrentDirectory();
};

TEST_F(WindowsChangeNoticesTest, NamesAddedAndRemovedAreToldInOrderWhoeverChangesThem) {
  dir.write("a.lzh", "a");
  dir.makeDirectories("sub");
  const std::unique_ptr<ChangeNotices> notices = host.changeNotices();
  ASSERT_NE(notices, nullptr);
  const std::optional<ChangeNotices::Watch> watch = notices->watch(*root);
  ASSERT_TRUE(watch);
  EXPECT_TRUE(watch->complete) << "a scratch directory lies on a local volume";

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::string japanese = "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.lzh";  // ソフト.lzh
  const std::vector<Step> steps = {
      {"another creates a file", [&] { create("new.lzh"); }},
      {"own rename", [&] { ASSERT_EQ(root->renameNoReplace("a.lzh", *root, "b.lzh"), files::MoveOutcome::done); }},
      {"another renames", [&] { ASSERT_TRUE(::MoveFileExW(pathOf("new.lzh").c_str(), pathOf("c.lzh").c_str(), 0)); }},
      {"another writes and sets attributes: no name changes",
       [&] {
         dir.write("c.lzh", "contents");
         ASSERT_TRUE(::SetFileAttributesW(pathOf("c.lzh").c_str(), FILE_ATTRIBUTE_READONLY));
         ASSERT_TRUE(::SetFileAttributesW(pathOf("c.lzh").c_str(), FILE_ATTRIBUTE_NORMAL));
       }},
      {"another creates a file below: not told", [&] { create("sub/below.lzh"); }},
      {"own rename to a Japanese name",
       [&] { ASSERT_EQ(root->renameNoReplace("b.lzh", *root, japanese), files::MoveOutcome::done); }},
      {"another program renames", [&] { ASSERT_EQ(runCommand(L"ren c.lzh d.lzh", wide(dir.path())), 0u); }},
      {"another makes and removes a directory",
       [&] {
         ASSERT_TRUE(::CreateDirectoryW(pathOf("newdir").c_str(), nullptr));
         ASSERT_TRUE(::RemoveDirectoryW(pathOf("newdir").c_str()));
       }},
      {"own removal", [&] { root->remove(japanese); }},
      {"own new file", [&] { (void)root->openFile("VOLRA105.ERR", files::FileOpening::createNew); }},
      {"another deletes", [&] { ASSERT_TRUE(::DeleteFileW(pathOf("d.lzh").c_str())); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
  }
  Collect collect;
  readUntil(*notices, collect, "-d.lzh");
  EXPECT_EQ(collect.told(), "+new.lzh -a.lzh +b.lzh -new.lzh +c.lzh -b.lzh +" + japanese +
                                " -c.lzh +d.lzh +newdir -newdir -" + japanese + " +VOLRA105.ERR -d.lzh");
  EXPECT_EQ(collect.told(watch->id), collect.told()) << "every notice is of the one watch";
  // Nothing more comes.
  notices->read(collect);
  EXPECT_TRUE(collect.told().ends_with("-d.lzh"));
}

TEST_F(WindowsChangeNoticesTest, ChangesBetweenReadsAreToldAtTheNextWhetherOrNotARequestWasOutstanding) {
  const std::unique_ptr<ChangeNotices> notices = host.changeNotices();
  ASSERT_TRUE(notices->watch(*root));
  Collect collect;
  // The first change completes the request issued as the watch started;
  // the second comes while none is outstanding (the system has told the
  // first by the end of the wait), so that the read's request gives it at
  // once; the third comes after that read, when again none is outstanding.
  create("first.lzh");
  ::Sleep(200);
  ASSERT_TRUE(::MoveFileExW(pathOf("first.lzh").c_str(), pathOf("second.lzh").c_str(), 0));
  readUntil(*notices, collect, "+second.lzh");
  create("third.lzh");
  readUntil(*notices, collect, "+third.lzh");
  EXPECT_EQ(collect.told(), "+first.lzh -first.lzh +second.lzh +third.lzh");
  // A read with nothing new tells nothing, and one after it still sees a
  // change.
  notices->read(collect);
  notices->read(collect);
  ASSERT_TRUE(::DeleteFileW(pathOf("third.lzh").c_str()));
  readUntil(*notices, collect, "-third.lzh");
  EXPECT_EQ(collect.told(), "+first.lzh -first.lzh +second.lzh +third.lzh -third.lzh");
}

TEST_F(WindowsChangeNoticesTest, EachDirectoryHasItsOwnWatch) {
  dir.makeDirectories("sub");
  const std::unique_ptr<ChangeNotices> notices = host.changeNotices();
  const std::unique_ptr<HostDirectory> sub = std::move(root->openDirectory("sub").directory);
  const std::unique_ptr<HostDirectory> subAgain = std::move(root->openDirectory("sub").directory);
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(subAgain, nullptr);
  const std::optional<ChangeNotices::Watch> rootWatch = notices->watch(*root);
  const std::optional<ChangeNotices::Watch> subWatch = notices->watch(*sub);
  ASSERT_TRUE(rootWatch && subWatch);
  EXPECT_NE(rootWatch->id, subWatch->id);
  const std::optional<ChangeNotices::Watch> again = notices->watch(*subAgain);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, subWatch->id) << "the same directory through another handle";

  create("sub/inner.lzh");
  create("outer.lzh");
  Collect collect;
  readUntil(*notices, collect, "+outer.lzh");
  readUntil(*notices, collect, "+inner.lzh");
  EXPECT_EQ(collect.told(subWatch->id), "+inner.lzh");
  EXPECT_EQ(collect.told(rootWatch->id), "+outer.lzh");
}

TEST_F(WindowsChangeNoticesTest, AnOverflowIsToldAsLostAndTheWatchGoesOn) {
  // A buffer of a few records: the system keeps no more between two reads.
  const std::unique_ptr<ChangeNotices> notices =
      windows_host::windowsChangeNotices(&windows_host::WindowsHostDirectory::handleOf, 256);
  const std::optional<ChangeNotices::Watch> watch = notices->watch(*root);
  ASSERT_TRUE(watch);
  for (int i = 0; i < 200; ++i) create("many" + std::to_string(i) + ".lzh");
  Collect collect;
  readUntil(*notices, collect, "lost");
  ASSERT_TRUE(collect.has("lost")) << collect.told();
  create("after.lzh");
  readUntil(*notices, collect, "+after.lzh");
  const std::string told = collect.told();
  EXPECT_TRUE(told.ends_with("+after.lzh")) << told;
  EXPECT_FALSE(collect.has("ended")) << told;
}

TEST_F(WindowsChangeNoticesTest, AWatchHoldsNothingAndEndsWithItsDirectory) {
  dir.makeDirectories("sub");
  const std::unique_ptr<ChangeNotices> notices = host.changeNotices();
  std::optional<ChangeNotices::Watch> watch;
  {
    const std::unique_ptr<HostDirectory> sub = std::move(root->openDirectory("sub").directory);
    ASSERT_NE(sub, nullptr);
    watch = notices->watch(*sub);
    ASSERT_TRUE(watch);
  }
  // Once the view lets the directory go, nobody is kept from moving it or
  // removing it.
  ASSERT_TRUE(::MoveFileExW(pathOf("sub").c_str(), pathOf("moved").c_str(), 0));
  ASSERT_TRUE(::RemoveDirectoryW(pathOf("moved").c_str()));
  Collect collect;
  if (underWine()) {
    // Wine leaves the request of a removed directory outstanding: nothing
    // more comes, and nothing is told in its place.
    notices->read(collect);
    EXPECT_EQ(collect.told(), "");
    return;
  }
  readUntil(*notices, collect, "ended");
  EXPECT_EQ(collect.told(), "ended");
  // The watch is gone: nothing more is told of it.
  notices->read(collect);
  EXPECT_EQ(collect.told(), "ended");
}

// The records of one completed request, as the system writes them.
class Records {
 public:
  Records& add(DWORD action, std::wstring_view name) {
    const std::size_t head = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    const std::size_t size = (head + name.size() * sizeof(wchar_t) + 3) / 4 * 4;
    if (last_ != kNone) {
      const auto next = static_cast<DWORD>(bytes_.size() - last_);
      std::memcpy(bytes_.data() + last_, &next, sizeof next);
    }
    last_ = bytes_.size();
    bytes_.resize(bytes_.size() + size);
    FILE_NOTIFY_INFORMATION record{};
    record.Action = action;
    record.FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(bytes_.data() + last_, &record, head);
    std::memcpy(bytes_.data() + last_ + head, name.data(), name.size() * sizeof(wchar_t));
    return *this;
  }
  // Tells the records of watch 7, as a request that wrote bytes of them
  // (all when 0).
  std::string told(DWORD bytes = 0, bool* goesOn = nullptr) const {
    std::vector<std::uint64_t> aligned((bytes_.size() + 7) / 8);
    std::memcpy(aligned.data(), bytes_.data(), bytes_.size());
    Collect collect;
    const bool on = windows_host::tellCompletion(
        7, windows_host::Completion{true, 0, bytes == 0 ? static_cast<DWORD>(bytes_.size()) : bytes}, aligned.data(),
        collect);
    if (goesOn != nullptr) *goesOn = on;
    return collect.told(7);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<unsigned char> bytes_;
  std::size_t last_ = kNone;
};

TEST(WindowsNoticeRecordsTest, EachCompletionTellsItsRecordsOrWhatBecameOfTheWatch) {
  Records records;
  records.add(FILE_ACTION_ADDED, L"new.lzh")
      .add(FILE_ACTION_RENAMED_OLD_NAME, L"X2A05123.456")
      .add(FILE_ACTION_RENAMED_NEW_NAME, L"FOO.LZH")
      .add(FILE_ACTION_MODIFIED, L"FOO.LZH")
      .add(FILE_ACTION_REMOVED, L"old.lzh")
      .add(FILE_ACTION_ADDED, L"\x30bd\x30d5\x30c8.lzh")  // ソフト.lzh
      .add(FILE_ACTION_ADDED, L"bad\xd800.lzh")           // an unpaired surrogate
      .add(FILE_ACTION_REMOVED, L"last.lzh");
  bool goesOn = false;
  EXPECT_EQ(records.told(0, &goesOn),
            "+new.lzh -X2A05123.456 +FOO.LZH -old.lzh +\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.lzh -last.lzh");
  EXPECT_TRUE(goesOn);
  // Records cut short by what the request wrote: the whole ones, then lost.
  EXPECT_EQ(records.told(30), "+new.lzh lost");

  struct Case {
    const char* what;
    windows_host::Completion completion;
    std::string told;
    bool goesOn;
  };
  const std::vector<Case> cases = {
      {"nothing written: the buffer overflowed", {true, 0, 0}, "lost", true},
      {"the overflow as wine tells it", {false, ERROR_NOTIFY_ENUM_DIR, 0}, "lost", true},
      {"the directory removed", {false, ERROR_ACCESS_DENIED, 0}, "ended", false},
      {"the request cancelled", {false, ERROR_OPERATION_ABORTED, 0}, "ended", false},
      {"the volume gone", {false, ERROR_NOT_READY, 0}, "ended", false},
  };
  for (const Case& c : cases) {
    Collect collect;
    const std::uint64_t unused = 0;
    EXPECT_EQ(windows_host::tellCompletion(7, c.completion, &unused, collect), c.goesOn) << c.what;
    EXPECT_EQ(collect.told(7), c.told) << c.what;
  }
}

TEST(WindowsNoticesCompleteTest, OnlyTheSystemsOwnFileSystemsOnItsOwnDrives) {
  struct Case {
    const wchar_t* fileSystem;
    UINT driveType;
    bool complete;
  };
  const std::vector<Case> cases = {
      {L"NTFS", DRIVE_FIXED, true},      {L"ReFS", DRIVE_FIXED, true},    {L"exFAT", DRIVE_REMOVABLE, true},
      {L"FAT32", DRIVE_REMOVABLE, true}, {L"FAT", DRIVE_RAMDISK, true},   {L"NTFS", DRIVE_REMOTE, false},
      {L"FAT32", DRIVE_REMOTE, false},   {L"NTFS", DRIVE_UNKNOWN, false}, {L"NTFS", DRIVE_CDROM, false},
      {L"UDF", DRIVE_CDROM, false},      {L"FUSE-T", DRIVE_FIXED, false}, {L"", DRIVE_FIXED, false},
  };
  for (const Case& c : cases) {
    const std::wstring name = c.fileSystem;
    EXPECT_EQ(windows_host::noticesComplete(c.fileSystem, c.driveType), c.complete)
        << std::string(name.begin(), name.end()) << " on drive type " << c.driveType;
  }
}

}  // namespace
}  // namespace volra
