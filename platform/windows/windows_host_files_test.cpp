// The Windows file primitives beneath the DOS file view, against a real
// scratch directory: what a listing gives, the change stamp, links never
// followed, renames that never replace, the open files' modes and sharing,
// the paths a user names, the name conversions and the clocks.

#include "platform/windows/windows_host_files.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_host_directory.h"
#include "platform/windows/windows_host_file.h"
#include "platform/windows/windows_stop.h"
#include "tests/support/failure.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra {
namespace files {

// The kinds by name in the failures' messages.
void PrintTo(EntryKind kind, std::ostream* out) {
  // The enumerator's value is the index, so the names must stand in the order of the values, and a
  // new kind needs its name added here.
  constexpr const char* kNames[] = {"regular", "directory", "link", "other"};
  *out << kNames[static_cast<int>(kind)];
}

void PrintTo(MoveOutcome outcome, std::ostream* out) {
  // Indexed by the value in the same way as the kinds above.
  constexpr const char* kNames[] = {"done", "taken", "unsupported", "refused", "missing"};
  *out << kNames[static_cast<int>(outcome)];
}

}  // namespace files

namespace {

using files::ChangeStamp;
using files::EntryKind;
using files::FileOpening;
using files::HostDirectory;
using files::HostTime;
using files::MoveOutcome;
using ::volra::testing::TempDir;

using ::volra::testing::kNoFailure;

// A clock tick of the coarsest clock a file system stamps changes with
// (Windows' own is 15.6 ms), in 100-ns units.
constexpr HostTime kClockTick = 20 * 10'000;

using ::volra::testing::failureOf;

// For names known to be good UTF-8: value() throws on the empty result of a bad one.
std::wstring wide(const std::string& utf8) { return windows_host::utf8ToWide(utf8).value(); }

// What a listing said of one entry, kept after the listing is over; the name is the key of the map
// it is stored in.
struct Listed {
  EntryKind kind;
  std::uint64_t file;
  std::uint64_t size;
};

// Copies each entry into a map by name. An emplace that finds the name taken inserts nothing and
// says so, which is how an entry listed twice, for instance once more by its short alias, fails
// the test.
class Collect final : public files::ListingSink {
 public:
  void entry(const files::ListedEntry& entry) override {
    EXPECT_TRUE(
        entries.emplace(std::string(entry.hostName), Listed{entry.kind, entry.listedFile, entry.listedSize}).second)
        << "listed twice: " << entry.hostName;
  }
  std::map<std::string, Listed> entries;
};

// Starts from an empty Collect each time, so that a second listing of the same directory is not
// taken for duplicates.
std::map<std::string, Listed> listing(HostDirectory& directory) {
  Collect collect;
  directory.list(collect);
  return collect.entries;
}

// The map keeps its keys sorted, so the names come out in byte order whatever order the system
// listed them in; expected lists must be sorted likewise.
std::vector<std::string> namesOf(const std::map<std::string, Listed>& entries) {
  std::vector<std::string> names;
  for (const auto& [name, listed] : entries) names.push_back(name);
  return names;
}

// Reads until a read gives nothing. The small block makes content longer than seven bytes take
// several reads: ten bytes would come as 7, 3 and then 0.
std::string readAll(files::HostFile& file) {
  std::string bytes;
  char block[7];
  while (const std::size_t n = file.read(block, sizeof block)) bytes.append(block, n);
  return bytes;
}

// Makes a junction at link to target, as any user may: false when the
// system cannot.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
  // A junction is an ordinary empty directory until its reparse data is set, so the directory has
  // to be there first.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Backup semantics are needed to open a directory at all, and the reparse flag opens the entry
  // itself and not a place it leads to.
  const windows_host::UniqueHandle point(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                       nullptr));
  if (!point.valid()) return false;
  // The mount point's buffer: the tag, the lengths, then the substitute
  // name ("\??\C:\...") and the print name, each ended by a NUL.
  const std::wstring substitute = L"\\??\\" + target;
  // In bytes, both terminating NULs included. For the target "C:\T" the substitute name has 8
  // characters and the print name 4, so names is (9 + 5) * 2 = 28.
  const std::size_t names = (substitute.size() + 1 + target.size() + 1) * sizeof(wchar_t);
  // Whole 32-bit words, for the alignment of the tag, rounded up: 16 + 28 bytes take 11 words. The
  // vector starts as zeros, so the reserved field and the two NULs need no writing.
  std::vector<std::uint32_t> buffer((16 + names + 3) / 4);
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  // Stores a 16-bit field low byte first, as Windows lays it out; bits above the sixteenth are
  // dropped.
  auto put16 = [&](std::size_t at, std::size_t value) {
    bytes[at] = static_cast<unsigned char>(value & 0xFF);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  buffer[0] = IO_REPARSE_TAG_MOUNT_POINT;
  // Counts from byte 8 on: the four 16-bit name fields, 8 bytes, and the names. The tag, this
  // length and the reserved field before them are left out, so the example gives 36.
  put16(4, 8 + names);                                   // ReparseDataLength
  put16(8, 0);                                           // SubstituteNameOffset
  put16(10, substitute.size() * sizeof(wchar_t));        // SubstituteNameLength
  // Name offsets count from the start of the names at byte 16, not from the start of the buffer.
  // The print name follows the substitute name and its NUL: (8 + 1) * 2 = 18 in the example.
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
  put16(14, target.size() * sizeof(wchar_t));            // PrintNameLength
  // The names start at byte 16, after 8 bytes of header and four 16-bit fields. These copies must
  // agree with the offsets and lengths stored above.
  std::copy(substitute.begin(), substitute.end(), reinterpret_cast<wchar_t*>(bytes + 16));
  std::copy(target.begin(), target.end(), reinterpret_cast<wchar_t*>(bytes + 16) + substitute.size() + 1);
  DWORD returned = 0;
  // The size passed is the exact one, not the rounded size of the buffer, since it has to agree
  // with the length stored in the header.
  return ::DeviceIoControl(point.get(), FSCTL_SET_REPARSE_POINT, bytes, static_cast<DWORD>(16 + names), nullptr, 0,
                           &returned, nullptr) != 0;
}

// Google Test builds this anew for each test, so every test has a scratch directory of its own,
// already opened as the current directory through root.
class WindowsHostFilesTest : public ::testing::Test {
 protected:
  std::wstring pathOf(const std::string& name) const { return wide(dir / name); }
  // An ASSERT in a helper leaves only the helper: the test itself goes on after a failure here.
  void setAttributes(const std::string& name, DWORD attributes) const {
    ASSERT_TRUE(::SetFileAttributesW(pathOf(name).c_str(), attributes)) << name;
  }
  // True when name is a reparse point now (wine's CreateSymbolicLinkW says it
  // made one and makes nothing).
  bool isReparsePoint(const std::string& name) const {
    // These attributes are the link's own, not its target's. The error value has all bits set, the
    // reparse bit among them, so it must be ruled out first or a missing name would pass for a
    // link.
    const DWORD attributes = ::GetFileAttributesW(pathOf(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  // Waits until a change made from now on carries a later time than the
  // changes stamp has seen.
  void letTheClockPass(const ChangeStamp& stamp) {
    // The later of the two times counts, and a full kClockTick (200,000 units, 20 ms) must have
    // gone by since then.
    const HostTime last = std::max(stamp.modified, stamp.changed);
    while (host.coarseNow() <= last + kClockTick) ::Sleep(1);
  }
  // Another program's handle on name, which reads and appends.
  windows_host::UniqueHandle otherWriter(const std::string& name) const {
    // Sharing for reading and writing is needed because the view's own handle may already have
    // both rights; with less the opening would be refused. With the append right and no general
    // write right, each write goes to the end of the file.
    return windows_host::UniqueHandle(::CreateFileW(pathOf(name).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // The order of these members matters: host needs the path of dir, and root is opened through
  // host. They are destroyed in reverse, so the handle root holds is closed before dir goes.
  TempDir dir;
  WindowsHostFiles host{wide(dir.path())};
  std::unique_ptr<HostDirectory> root = host.openCurrentDirectory();
};

// Checks the listing against three sources: the names and kinds in the table, the status asked for
// by name, and a second listing made from the path instead of the open handle.
TEST_F(WindowsHostFilesTest, ListingGivesEveryEntryByItsOwnNameWithItsKindFileNumberAndSize) {
  struct Case {
    const char* name;
    bool directory;
    DWORD attributes;  // 0: as made
    EntryKind kind;
  };
  const std::vector<Case> cases = {
      {"plain.txt", false, 0, EntryKind::regular},
      {"readonly.lzh", false, FILE_ATTRIBUTE_READONLY, EntryKind::regular},
      {"archive.lzh", false, FILE_ATTRIBUTE_ARCHIVE, EntryKind::regular},
      {"hidden.lzh", false, FILE_ATTRIBUTE_HIDDEN, EntryKind::other},
      {"system.lzh", false, FILE_ATTRIBUTE_SYSTEM, EntryKind::other},
      {"sub", true, 0, EntryKind::directory},
      {"hiddendir", true, FILE_ATTRIBUTE_HIDDEN, EntryKind::directory},
      // Its short alias (LONGFI~1.TXT) is no entry of its own.
      {"longfilename.txt", false, 0, EntryKind::regular},
      {"\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.doc", false, 0, EntryKind::regular},  // ソフト.doc
  };
  std::vector<std::string> names;
  // Every file gets its own name as content, which gives the sizes something to be checked
  // against: "plain.txt" must be listed with 9 bytes. Attributes are set after the writing, since
  // a read-only file would refuse it.
  for (const Case& c : cases) {
    c.directory ? dir.makeDirectories(c.name) : dir.write(c.name, c.name);
    if (c.attributes != 0) setAttributes(c.name, c.attributes);
    names.push_back(c.name);
  }
  // Brings the table into the byte order that namesOf gives.
  std::sort(names.begin(), names.end());

  const std::map<std::string, Listed> entries = listing(*root);
  EXPECT_EQ(namesOf(entries), names);
  for (const Case& c : cases) {
    // A missing name has already failed the comparison above; going on would make at() throw and
    // hide the remaining cases.
    if (!entries.contains(c.name)) continue;
    const Listed& listed = entries.at(c.name);
    EXPECT_EQ(listed.kind, c.kind) << c.name;
    const std::optional<files::EntryStatus> status = root->status(c.name);
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->kind, c.kind) << c.name;
    // Zero is what a listing by name gives for want of a number, so the number here must differ
    // from it as well as match the status.
    EXPECT_NE(listed.file, 0u) << c.name;
    EXPECT_EQ(listed.file, status->identity.file) << c.name;
    // Each file holds its own name.
    if (!c.directory) {
      EXPECT_EQ(listed.size, std::string(c.name).size()) << c.name;
    }
  }
  // A listing read by name gives the same entries and sizes, without their
  // numbers.
  Collect byName;
  windows_host::listByName(windows_host::literalPath(wide(dir.path())), byName);
  EXPECT_EQ(namesOf(byName.entries), names);
  for (const auto& [name, listed] : byName.entries) {
    EXPECT_EQ(listed.kind, entries.at(name).kind) << name;
    EXPECT_EQ(listed.file, 0u) << name;
    // The size listed for a directory is not compared, as nothing here lays down what it should
    // be.
    if (listed.kind != EntryKind::directory) {
      EXPECT_EQ(listed.size, entries.at(name).size) << name;
    }
  }
}

// Wine keeps what a directory handle listed first, and gives it again when
// the listing starts over on the same handle.
TEST_F(WindowsHostFilesTest, EachListingShowsTheDirectoryAsItIsNow) {
  dir.write("a.lzh", "a");
  EXPECT_EQ(namesOf(listing(*root)), std::vector<std::string>{"a.lzh"});
  // The same root object lists again, so an answer kept from the first listing would lack b.lzh.
  dir.write("b.lzh", "b");
  EXPECT_EQ(namesOf(listing(*root)), (std::vector<std::string>{"a.lzh", "b.lzh"}));
  // One entry changes its name and one goes: a listing that only added what is new would still
  // show a.lzh or b.lzh.
  ASSERT_EQ(root->renameNoReplace("a.lzh", *root, "c.lzh"), MoveOutcome::done);
  root->remove("b.lzh");
  EXPECT_EQ(namesOf(listing(*root)), std::vector<std::string>{"c.lzh"});
}

TEST_F(WindowsHostFilesTest, NamesThatAreNoUtf16AreLeftOut) {
  dir.write("good.txt", "good");
  // The first half of a surrogate pair with no second half: NTFS can store such a name, but it has
  // no UTF-8 form under which it could be listed.
  const std::wstring unpaired = pathOf("bad") + L"\xD800.txt";
  const windows_host::UniqueHandle bad(
      ::CreateFileW(unpaired.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!bad.valid()) GTEST_SKIP() << "this system keeps no names of unpaired surrogates";
  EXPECT_EQ(namesOf(listing(*root)), std::vector<std::string>{"good.txt"});
  // The listing by path has to leave the name out as well, not only the one through the handle.
  Collect byName;
  windows_host::listByName(windows_host::literalPath(wide(dir.path())), byName);
  EXPECT_EQ(namesOf(byName.entries), std::vector<std::string>{"good.txt"});
}

// Each change is made only after letTheClockPass, so that a differing stamp is certain. The
// identity is compared separately, because it must stay while the times move.
TEST_F(WindowsHostFilesTest, StampChangesWithTheEntriesAndOnlyThen) {
  dir.write("a.lzh", "a");
  dir.makeDirectories("sub");
  // Taken after the two entries were made, so the directory's last change lies shortly before it;
  // the check below allows one second, 10,000,000 units.
  const HostTime start = host.coarseNow();
  const ChangeStamp before = root->stamp();
  (void)listing(*root);
  EXPECT_EQ(root->stamp(), before) << "a listing changes nothing";
  // In the clocks' units and epoch: the last change was made just now.
  EXPECT_GT(std::max(before.modified, before.changed), start - 10'000'000);
  // The fine clock may read slightly apart from the one the file system stamps with, hence the
  // extra tick.
  EXPECT_LE(std::max(before.modified, before.changed), host.fineNow() + kClockTick);

  letTheClockPass(before);
  dir.write("b.lzh", "b");
  const ChangeStamp created = root->stamp();
  EXPECT_NE(created, before);
  EXPECT_EQ(created.identity, before.identity);

  // Measured from the stamp after the creation, since the rename has to show against that one and
  // not against the first.
  letTheClockPass(created);
  ASSERT_EQ(root->renameNoReplace("a.lzh", *root, "c.lzh"), MoveOutcome::done);
  const ChangeStamp renamed = root->stamp();
  EXPECT_NE(renamed, created);
  EXPECT_EQ(renamed.identity, before.identity);

  // The identity is the directory's own.
  const HostDirectory::Child sub = root->openDirectory("sub");
  ASSERT_NE(sub.directory, nullptr);
  EXPECT_NE(sub.directory->stamp().identity, before.identity);
  EXPECT_EQ(sub.directory->stamp().identity, root->status("sub")->identity);
}

// The handles live in the inner block. While they do, the moves must fail; after it the same move
// of "sub" must succeed, which shows that the open directories were what prevented it.
TEST_F(WindowsHostFilesTest, ChildDirectoriesOpenAndAreHeldOpen) {
  dir.makeDirectories("sub/deeper");
  dir.write("sub/deeper/x.lzh", "x");
  dir.write("file.txt", "file");
  {
    HostDirectory::Child sub = root->openDirectory("sub");
    ASSERT_NE(sub.directory, nullptr);
    EXPECT_FALSE(sub.link);
    const HostDirectory::Child deeper = sub.directory->openDirectory("deeper");
    ASSERT_NE(deeper.directory, nullptr);
    EXPECT_EQ(namesOf(listing(*deeper.directory)), std::vector<std::string>{"x.lzh"});
    // A file, a missing name and a name that is no UTF-8 get the same answer, no directory and no
    // link, and none of them ends the run.
    for (const char* name : {"file.txt", "missing", "\xff"}) {
      const HostDirectory::Child none = root->openDirectory(name);
      EXPECT_EQ(none.directory, nullptr) << name;
      EXPECT_FALSE(none.link) << name;
    }
    // Nobody can move a directory the view holds.
    EXPECT_FALSE(::MoveFileExW(pathOf("sub").c_str(), pathOf("moved").c_str(), 0));
    EXPECT_FALSE(::MoveFileExW(pathOf("sub/deeper").c_str(), pathOf("sub/moved").c_str(), 0));
  }
  EXPECT_TRUE(::MoveFileExW(pathOf("sub").c_str(), pathOf("moved").c_str(), 0));
}

// The host outlives the opened directory here: the move after the block shows that the host object
// by itself holds nothing open.
TEST(WindowsHostFilesRootTest, CurrentDirectoryIsHeldAndAMissingOneIsNotFound) {
  TempDir dir;
  dir.makeDirectories("work");
  dir.write("work/a.lzh", "a");
  WindowsHostFiles host(wide(dir / "work"));
  {
    const std::unique_ptr<HostDirectory> root = host.openCurrentDirectory();
    EXPECT_EQ(namesOf(listing(*root)), std::vector<std::string>{"a.lzh"});
    EXPECT_FALSE(::MoveFileExW(wide(dir / "work").c_str(), wide(dir / "moved").c_str(), 0));
  }
  EXPECT_TRUE(::MoveFileExW(wide(dir / "work").c_str(), wide(dir / "moved").c_str(), 0));
  // The host still has the old path, which now leads nowhere, so opening again gives the failure
  // for a missing directory.
  EXPECT_EQ(failureOf([&] { (void)host.openCurrentDirectory(); }), "Path not found");
}

TEST_F(WindowsHostFilesTest, LinksAreListedAndNeverFollowed) {
  dir.makeDirectories("target");
  dir.write("target/inside.lzh", "inside");
  dir.write("file.lzh", "file");
  const std::wstring target = windows_host::literalPath(pathOf("target")).substr(4);  // without "\\?\"
  struct Case {
    const char* name;
    std::function<bool()> make;
  };
  const std::vector<Case> cases = {
      {"junction", [&] { return makeJunction(pathOf("junction"), target); }},
      {"dirlink",
       [&] {
         // Without the privilege or developer mode the system refuses this even with the flag; the
         // case is then left out of the test.
         return ::CreateSymbolicLinkW(pathOf("dirlink").c_str(), target.c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
       }},
      {"filelink",
       [&] {
         return ::CreateSymbolicLinkW(pathOf("filelink").c_str(), pathOf("file.lzh").c_str(),
                                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
       }},
  };
  std::vector<std::string> made;
  for (const Case& c : cases) {
    // Both conditions are needed, since a call can report success and leave no link. Only links
    // really made are tested.
    if (c.make() && isReparsePoint(c.name)) made.push_back(c.name);
  }
  if (made.empty()) GTEST_SKIP() << "this system makes neither junctions nor symbolic links here";
  const std::map<std::string, Listed> entries = listing(*root);
  for (const std::string& name : made) {
    ASSERT_TRUE(entries.contains(name)) << name;
    EXPECT_EQ(entries.at(name).kind, EntryKind::link) << name;
    EXPECT_EQ(root->status(name)->kind, EntryKind::link) << name;
    // No directory, but link set: this is how a caller tells a link from a missing name or a file,
    // which leave it unset.
    const HostDirectory::Child child = root->openDirectory(name);
    EXPECT_EQ(child.directory, nullptr) << name;
    EXPECT_TRUE(child.link) << name;
    // Opened as a file, it is the link itself that is open.
    EXPECT_EQ(root->openFile(name, FileOpening::read)->status().kind, EntryKind::link) << name;
  }
  // The same name asked for as a user's path gives the target's kind, in contrast to root->status
  // above, which gives the link's.
  if (std::find(made.begin(), made.end(), "filelink") != made.end()) {
    EXPECT_EQ(host.pathStatus(dir / "filelink")->kind, EntryKind::regular);  // the user named it: followed
  }
}

TEST_F(WindowsHostFilesTest, RenamesNeverReplaceAnything) {
  dir.write("a.lzh", "a");
  dir.write("b.lzh", "b");
  dir.makeDirectories("sub");
  dir.write("sub/c.lzh", "c");
  const std::unique_ptr<HostDirectory> sub = std::move(root->openDirectory("sub").directory);
  ASSERT_NE(sub, nullptr);
  // One rename and its expected outcome. The steps run in order on the same files, so the refused
  // ones must leave a.lzh in place for those after them.
  struct Step {
    const char* what;
    HostDirectory& from;
    const char* fromName;
    HostDirectory& to;
    const char* toName;
    MoveOutcome outcome;
  };
  // The file that starts as a.lzh is refused four times, then goes to sub as A.LZH and comes back
  // as x.lzh. Names differing only in case count as the same, so B.LZH is taken by b.lzh.
  const std::vector<Step> steps = {
      {"onto a file", *root, "a.lzh", *root, "b.lzh", MoveOutcome::taken},
      {"onto a file's name in another case", *root, "a.lzh", *root, "B.LZH", MoveOutcome::taken},
      {"onto a directory", *root, "a.lzh", *root, "sub", MoveOutcome::taken},
      {"onto a file of another directory", *root, "a.lzh", *sub, "c.lzh", MoveOutcome::taken},
      {"into another directory", *root, "a.lzh", *sub, "A.LZH", MoveOutcome::done},
      {"back, under a new name", *sub, "A.LZH", *root, "x.lzh", MoveOutcome::done},
      {"of a name that has gone", *root, "missing.lzh", *root, "y.lzh", MoveOutcome::missing},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.from.renameNoReplace(step.fromName, step.to, step.toName), step.outcome) << step.what;
  }
  // A name gone is an answer, as a taken one is: the DOS view decides on it.
  EXPECT_EQ(root->renameNoReplace("missing.lzh", *root, "y.lzh"), MoveOutcome::missing);
  EXPECT_EQ(root->link("missing.lzh", *root, "y.lzh"), MoveOutcome::missing);
  // Names and contents together show that nothing was replaced: x.lzh holds the "a" it began with,
  // and b.lzh and sub/c.lzh still hold their own.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"b.lzh", "sub", "x.lzh"}));
  EXPECT_EQ(dir.list("sub"), std::vector<std::string>{"c.lzh"});
  EXPECT_EQ(dir.read("x.lzh"), "a");
  EXPECT_EQ(dir.read("b.lzh"), "b");
  EXPECT_EQ(dir.read("sub/c.lzh"), "c");
}

TEST_F(WindowsHostFilesTest, LinksReplacingRenamesAndRemovals) {
  dir.write("a.lzh", "a");
  dir.write("b.lzh", "b");
  dir.makeDirectories("sub");
  const std::unique_ptr<HostDirectory> sub = std::move(root->openDirectory("sub").directory);
  ASSERT_NE(sub, nullptr);

  // Hard links: a.lzh, second.lzh and third.lzh are then three names of one file, which the shared
  // identity and the count of 3 confirm below. The refused links to b.lzh and SUB add nothing to
  // it.
  EXPECT_EQ(root->link("a.lzh", *root, "second.lzh"), MoveOutcome::done);
  EXPECT_EQ(root->link("a.lzh", *sub, "third.lzh"), MoveOutcome::done);
  EXPECT_EQ(root->link("a.lzh", *root, "b.lzh"), MoveOutcome::taken);
  EXPECT_EQ(root->link("a.lzh", *root, "SUB"), MoveOutcome::taken);
  const std::optional<files::EntryStatus> a = root->status("a.lzh");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->links, 3u);
  EXPECT_EQ(root->status("second.lzh")->identity, a->identity);
  EXPECT_EQ(sub->status("third.lzh")->identity, a->identity);
  EXPECT_NE(root->status("b.lzh")->identity, a->identity);
  EXPECT_EQ(root->status("b.lzh")->links, 1u);
  EXPECT_EQ(root->status("b.lzh")->size, 1u);

  // The file that was b.lzh loses its only name, while the linked file keeps three: a.lzh, b.lzh
  // and third.lzh. Removing b.lzh then leaves two.
  root->renameReplacing("second.lzh", *root, "b.lzh");
  EXPECT_EQ(dir.read("b.lzh"), "a");
  EXPECT_FALSE(root->status("second.lzh"));
  root->remove("b.lzh");
  EXPECT_FALSE(root->status("b.lzh"));
  EXPECT_EQ(root->status("a.lzh")->links, 2u);
  EXPECT_EQ(failureOf([&] { root->remove("missing.lzh"); }), "File not found");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.lzh", "sub"}));
}

// The placeholder of a rename: made only at a free name, holding what it was
// given, and closed again, so that the rename onto it goes through.
TEST_F(WindowsHostFilesTest, ExclusiveCreateTakesOnlyAFreeName) {
  dir.write("a.lzh", "a");
  dir.write("b.lzh", "b");
  dir.makeDirectories("sub");
  // Taken by the same name, by one in another case, and by a directory.
  for (const char* held : {"b.lzh", "B.LZH", "sub"}) {
    EXPECT_EQ(root->createExclusive(held, "mark"), MoveOutcome::taken) << held;
  }
  EXPECT_EQ(root->createExclusive("new.lzh", "mark"), MoveOutcome::done);
  EXPECT_EQ(dir.read("new.lzh"), "mark");
  // The file's content replaces the mark, so "a" is read back under the new name; a.lzh is gone
  // from the list.
  root->renameReplacing("a.lzh", *root, "new.lzh");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"b.lzh", "new.lzh", "sub"}));
  EXPECT_EQ(dir.read("new.lzh"), "a");
  EXPECT_EQ(dir.read("b.lzh"), "b");
}

// Each row opens and closes at once, and the rows run in order: none of the openings may change
// log.err, whose content is checked after them.
TEST_F(WindowsHostFilesTest, FilesOpenAsAsked) {
  dir.write("log.err", "old\r\n");
  dir.write("hidden.err", "hidden");
  setAttributes("hidden.err", FILE_ATTRIBUTE_HIDDEN);
  dir.makeDirectories("sub");
  struct Case {
    const char* what;
    const char* name;
    FileOpening how;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"read an existing file", "log.err", FileOpening::read, kNoFailure},
      {"append to an existing file", "log.err", FileOpening::append, kNoFailure},
      {"create a new file", "new.err", FileOpening::createNew, kNoFailure},
      {"create over an existing file", "log.err", FileOpening::createNew, "File already exists"},
      {"read a missing file", "missing.err", FileOpening::read, "File not found"},
      {"append to a missing file", "missing.err", FileOpening::append, "File not found"},
      {"read a directory", "sub", FileOpening::read, "Permission denied"},
  };
  for (const Case& c : cases) {
    // The handle is dropped within the call, so one row's opening cannot stand in the way of the
    // next.
    EXPECT_EQ(failureOf([&] { (void)root->openFile(c.name, c.how); }), c.failure) << c.what;
  }
  EXPECT_EQ(dir.read("log.err"), "old\r\n");
  EXPECT_EQ(dir.read("new.err"), "");

  const std::unique_ptr<files::HostFile> table = root->openFile("log.err", FileOpening::read);
  // The opening for reading succeeds; it is the write that fails. sync on the same file has
  // nothing to bring and gives no error.
  EXPECT_EQ(failureOf([&] { (void)table->append("X"); }), "Permission denied");
  EXPECT_EQ(table->sync(), std::nullopt);
  // An entry opened through the directory keeps its hidden attribute in its kind; the same sort of
  // file named by a host path counts as regular.
  EXPECT_EQ(root->openFile("hidden.err", FileOpening::read)->status().kind, EntryKind::other);
  // table is still open for reading on the same file, so the two openings must share with each
  // other.
  const std::unique_ptr<files::HostFile> log = root->openFile("log.err", FileOpening::append);
  const files::EntryStatus status = log->status();
  EXPECT_EQ(status.kind, EntryKind::regular);
  EXPECT_EQ(status.identity, root->status("log.err")->identity);
  EXPECT_EQ(status.size, 5u);
  EXPECT_EQ(status.links, 1u);
}

TEST_F(WindowsHostFilesTest, OthersMayReadAndAppendToTheOpenFilesButNeverMoveThem) {
  dir.write("table.tbl", "table\r\n");
  {
    const std::unique_ptr<files::HostFile> log = root->openFile("VOLRA105.ERR", FileOpening::createNew);
    const std::unique_ptr<files::HostFile> table = root->openFile("table.tbl", FileOpening::read);
    for (const char* name : {"VOLRA105.ERR", "table.tbl"}) {
      // The handle is a temporary and closes at the end of this statement. It has to: otherWriter
      // does not share deletion either, so it would itself block the move tried next.
      EXPECT_TRUE(otherWriter(name).valid()) << name;
      EXPECT_FALSE(::MoveFileExW(pathOf(name).c_str(), pathOf("moved").c_str(), 0)) << name;
      // Read directly after the failed move, before another call can change it. The code shows
      // that an open handle refused the move, not a missing name.
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << name;
      EXPECT_FALSE(::DeleteFileW(pathOf(name).c_str())) << name;
    }
  }
  // With the block's handles closed, the same move goes through.
  EXPECT_TRUE(::MoveFileExW(pathOf("table.tbl").c_str(), pathOf("moved").c_str(), 0));
}

TEST_F(WindowsHostFilesTest, AppendGoesToTheEndWhereverItIsAndTruncateCuts) {
  const std::unique_ptr<files::HostFile> log = root->openFile("VOLRA105.ERR", FileOpening::createNew);
  EXPECT_EQ(log->append("ONE\r\n"), 5u);
  {
    // Stands for another program that writes between two appends of the log.
    const windows_host::UniqueHandle other = otherWriter("VOLRA105.ERR");
    ASSERT_TRUE(other.valid());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(other.get(), "OTHER\r\n", 7, &written, nullptr));
  }
  // The log's own last write ended at byte 5, but the file is now 5 + 7 = 12 bytes long; TWO must
  // land at 12 and not over the other program's line.
  EXPECT_EQ(log->append("TWO\r\n"), 5u);
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "ONE\r\nOTHER\r\nTWO\r\n");
  // Keeps just "ONE" and its line end. The next append must start at byte 5, not at the old end at
  // 17, which would leave a gap of zeros.
  log->truncate(5);
  EXPECT_EQ(log->status().size, 5u);
  EXPECT_EQ(log->append("THREE\r\n"), 7u);
  EXPECT_EQ(log->sync(), std::nullopt);
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "ONE\r\nTHREE\r\n");
}

// The position is 3 after the first read. The three reads at 6, 8 and 20 must not move it, so the
// next read gives "345" and not what follows one of those offsets.
TEST_F(WindowsHostFilesTest, ReadsAtAnOffsetLeaveThePositionAlone) {
  dir.write("table.tbl", "0123456789");
  const std::unique_ptr<files::HostFile> table = root->openFile("table.tbl", FileOpening::read);
  char bytes[4];
  // Takes only as many bytes as the read reported; the rest of the buffer may still hold an
  // earlier read's.
  auto text = [&](std::size_t n) { return std::string(bytes, n); };
  EXPECT_EQ(text(table->read(bytes, 3)), "012");
  EXPECT_EQ(text(table->readAt(6, bytes, 4)), "6789");
  EXPECT_EQ(text(table->readAt(8, bytes, 4)), "89");  // fewer at the end
  EXPECT_EQ(table->readAt(20, bytes, 4), 0u);
  EXPECT_EQ(text(table->read(bytes, 3)), "345");
  EXPECT_TRUE(table->seek(1));
  EXPECT_EQ(text(table->read(bytes, 2)), "12");
  // Seeking to the very end is no failure; the read after it simply gives nothing.
  EXPECT_TRUE(table->seek(10));
  EXPECT_EQ(table->read(bytes, 4), 0u);
}

TEST_F(WindowsHostFilesTest, PathsTheUserNamesAreFollowedAnywhere) {
  // A second scratch directory, reached by its absolute path, which must not be joined to the
  // current directory.
  TempDir elsewhere;
  elsewhere.write("My Table.txt", "A\r\n");
  dir.makeDirectories("sub");
  dir.write("sub/t.txt", "B\n");
  dir.write("hidden.txt", "hidden");
  setAttributes("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  struct Case {
    std::string path;
    // Nothing where pathStatus has no answer: a missing file, an empty path, or one that is no
    // UTF-8.
    std::optional<EntryKind> kind;
  };
  const std::vector<Case> cases = {
      {elsewhere / "My Table.txt", EntryKind::regular},
      {"sub/t.txt", EntryKind::regular},
      {"sub\\t.txt", EntryKind::regular},
      {"hidden.txt", EntryKind::regular},  // named, not listed: its attributes do not count
      {"sub", EntryKind::directory},
      {"NUL", EntryKind::other},
      {"missing.txt", std::nullopt},
      {"", std::nullopt},
      {"\xff.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<files::EntryStatus> status = host.pathStatus(c.path);
    // The optional kinds are compared whole, so an answer where none is expected fails as well as
    // a wrong kind.
    EXPECT_EQ(status ? std::optional(status->kind) : std::nullopt, c.kind) << c.path;
  }
  // The console is no disk file, where it can be reached at all.
  const std::optional<files::EntryStatus> console = host.pathStatus("CON");
  EXPECT_TRUE(!console || console->kind == EntryKind::other);

  // The opened file is a temporary that lives until the end of this statement, long enough for
  // readAll to finish.
  EXPECT_EQ(readAll(*host.openPath(elsewhere / "My Table.txt")), "A\r\n");
  const std::unique_ptr<files::HostFile> table = host.openPath("sub\\t.txt");
  EXPECT_EQ(table->status().kind, EntryKind::regular);
  EXPECT_EQ(readAll(*table), "B\n");
  // A device and a directory open without a failure: openPath leaves it to the caller to ask the
  // status and turn them down.
  EXPECT_EQ(host.openPath("NUL")->status().kind, EntryKind::other);
  EXPECT_EQ(host.openPath("sub")->status().kind, EntryKind::directory);
  EXPECT_EQ(failureOf([&] { (void)host.openPath("missing.txt"); }), "File not found");
  // An empty path fails before the system is asked, hence a message of its own instead of the
  // system's.
  EXPECT_EQ(failureOf([&] { (void)host.openPath(""); }), "Bad file name");
}

TEST(WindowsHostNamesTest, NamesConvertThroughCodePage932AndBack) {
  // Conversions need no open directory, so the default one is never touched.
  WindowsHostFiles host;
  struct Case {
    const char* utf8;
    const char* sjis;
  };
  const std::vector<Case> roundTrips = {
      {"README.TXT", "README.TXT"},
      {"LONGFI~1.TXT", "LONGFI~1.TXT"},
      {"\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.DOC", "\x83\x5c\x83\x74\x83\x67.DOC"},  // ソフト.DOC
      {"\xef\xbd\xb1\xef\xbd\xb2.TXT", "\xb1\xb2.TXT"},                              // half-width ｱｲ
      {"\xe2\x91\xa0", "\x87\x40"},                                                  // ①, an NEC code
  };
  for (const Case& c : roundTrips) {
    // Filled beforehand to show that toSjis replaces the content of its result and does not add to
    // it.
    std::string sjis = "left over";
    EXPECT_TRUE(host.toSjis(c.utf8, sjis)) << c.utf8;
    EXPECT_EQ(sjis, c.sjis) << c.utf8;
    EXPECT_EQ(host.fromSjis(c.sjis), c.utf8) << c.utf8;
  }
  // Of the codes that stand for one character, the way back takes the
  // system's preferred one.
  EXPECT_EQ(host.fromSjis("\xed\x40"), "\xe7\xba\x8a");  // U+7E8A
  // Two codes decode to this character, and it encodes to FA 5C only. A name given as ED 40
  // therefore does not come back as the same bytes.
  std::string preferred;
  EXPECT_TRUE(host.toSjis("\xe7\xba\x8a", preferred));
  EXPECT_EQ(preferred, "\xfa\x5c");

  // The first is good UTF-8 without a place in code page 932; a best-fit conversion would turn it
  // into a plain "e" and so name another file.
  for (const char* utf8 : {"caf\xc3\xa9.txt", "\xff.txt", "\xed\xa0\x80.txt"}) {  // é, no UTF-8, a surrogate
    std::string sjis;
    EXPECT_FALSE(host.toSjis(utf8, sjis)) << utf8;
  }
  // The last one ends in the first byte of a two-byte character, which must be refused and not
  // dropped.
  for (const char* sjis : {"\x85\x40.LZH", "\xfd.LZH", "A\xa0.LZH", "A\x81"}) {
    EXPECT_EQ(host.fromSjis(sjis), std::nullopt) << sjis;
  }
  // Line ends pass through unchanged, so whole lines of text can be converted and not only names.
  EXPECT_EQ(host.utf8ToSjis("\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88\r\n"), "\x83\x5c\x83\x74\x83\x67\r\n");
  EXPECT_EQ(host.utf8ToSjis("caf\xc3\xa9"), std::nullopt);
}

TEST(WindowsHostNamesTest, DeviceNamesAreReserved) {
  WindowsHostFiles host;
  // An extension does not free a device name: NUL.TXT and LPT9.DAT are as reserved as the bare
  // names.
  for (const char* device : {"CON", "PRN", "AUX", "NUL.TXT", "COM1", "LPT9.DAT", "CONIN$", "CONOUT$"}) {
    EXPECT_TRUE(host.reservesName(device)) << device;
  }
  // Only the whole name counts, so CONSOLE and NULL are free although they begin with a device's
  // name, and the port numbers start at 1.
  for (const char* name : {"CONSOLE", "COM0", "NULL", "A.LZH"}) EXPECT_FALSE(host.reservesName(name)) << name;
}

TEST(WindowsHostClockTest, BothClocksCountFileTimeUnits) {
  WindowsHostFiles host;
  const HostTime coarse = host.coarseNow();
  const HostTime fine = host.fineNow();
  // The start of 2020. A clock counting from 1970, or in coarser units, would give a far smaller
  // number and fail.
  constexpr HostTime kYear2020 = 132223104000000000;  // 100-ns units since 1601
  EXPECT_GT(coarse, kYear2020);
  EXPECT_GT(fine, kYear2020);
  // The clocks are read one after the other and may differ either way, so the difference is
  // checked in both directions.
  EXPECT_LT(coarse - fine, kClockTick);
  EXPECT_LT(fine - coarse, kClockTick);
}

TEST(WindowsHostStopTest, SafePointEndsTheRunAfterAStopRequest) {
  WindowsHostFiles host;
  // Lives until the end of the test, so the stop request is made and acted on while it is there.
  const windows_host::StopHandler handler;
  // Without a request this must simply return; only the call after the event may throw.
  host.safePoint();
  // The handler function is called directly, so no real Ctrl+Break is sent to the process that
  // runs the tests.
  ASSERT_TRUE(windows_host::onConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_THROW(host.safePoint(), RunStopped);
}

TEST(WindowsEntryKindTest, AttributesAndReparseTagsGiveTheKind) {
  using windows_host::kindOf;
  struct Case {
    const char* what;
    DWORD attributes;
    DWORD tag;
    EntryKind kind;
  };
  // Hidden and system make a file "other" but leave a directory a directory. With the reparse
  // attribute the tag decides: links and junctions, and a point without a tag, are links, while
  // the deduplicated file and the cloud directory keep the kind their attributes give.
  const std::vector<Case> cases = {
      {"plain file", FILE_ATTRIBUTE_NORMAL, 0, EntryKind::regular},
      {"read-only, archive", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0, EntryKind::regular},
      {"hidden file", FILE_ATTRIBUTE_HIDDEN, 0, EntryKind::other},
      {"system file", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 0, EntryKind::other},
      {"directory", FILE_ATTRIBUTE_DIRECTORY, 0, EntryKind::directory},
      {"hidden directory", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0, EntryKind::directory},
      {"symbolic link to a file", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, EntryKind::link},
      {"symbolic link to a directory", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK,
       EntryKind::link},
      {"junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT,
       EntryKind::link},
      {"reparse point without a tag", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0, EntryKind::link},
      {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_DEDUP, EntryKind::regular},
      {"cloud placeholder directory", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x9000601A,
       EntryKind::directory},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(c.attributes, c.tag), c.kind) << c.what;
}

TEST(WindowsLiteralPathTest, PathsAreTakenLiterally) {
  struct Case {
    std::wstring path;
    std::wstring literal;
  };
  // The system takes a path with the "\\?\" prefix as it stands, so slashes have to be turned into
  // backslashes beforehand. A separator at the end goes, except at a drive's root, and a path that
  // already has the prefix comes back unchanged.
  const std::vector<Case> cases = {
      {L"C:\\DIR\\", L"\\\\?\\C:\\DIR"},
      {L"C:/dir/sub", L"\\\\?\\C:\\dir\\sub"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"\\\\SERVER\\SHARE\\DIR", L"\\\\?\\UNC\\SERVER\\SHARE\\DIR"},
      {L"\\\\?\\C:\\DIR", L"\\\\?\\C:\\DIR"},
  };
  for (const Case& c : cases) {
    // The message narrows the path character by character, which suits the plain ASCII paths of
    // this table.
    EXPECT_EQ(windows_host::literalPath(c.path), c.literal) << std::string(c.path.begin(), c.path.end());
  }
}

}  // namespace
}  // namespace volra
