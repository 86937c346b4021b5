#pragma once
// The few file primitives each host supplies beneath the DOS file view
// (files/dos_files.h), which holds every rule once: Linux, Windows and the
// tests' in-memory host implement only these.
//
// A host name is a byte string in the host's own encoding (UTF-8 on Linux and
// Windows, Shift-JIS in the tests' host) in which a byte below 0x80 is that
// ASCII character: a name of such bytes alone is its own Shift-JIS form.
//
// Every primitive that fails for a reason the DOS view does not handle itself
// throws RunFailure with the DOS message of the host's error ("Permission
// denied", "Disk full", "Disk-media error" and the rest); what the DOS view
// decides on (a name that is taken, an entry that is missing, a link on the
// way, a refusal the file system gives for want of a capability or for one
// file only) is an answer, not a failure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace volra::files {

// Regular files are "regular"; hidden and system files, devices, FIFOs and
// sockets are "other": they hold their names but are never ordinary.  A link
// is a symbolic link, a junction or any entry that names another place.
enum class EntryKind { regular, directory, link, other };

// A file's identity, which survives renames and is shared by hard links: the
// volume (device) and the file's number there.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// A host time, in the host's own units and epoch; the clock and the change
// stamps use the same, so that they compare.
using HostTime = std::int64_t;

// What an entry, or an open file, is.
struct EntryStatus {
  EntryKind kind = EntryKind::other;
  FileIdentity identity;
  std::uint64_t links = 1;  // the number of names the file has
  std::uint64_t size = 0;
};

// What a directory's status says of its entries' last change: on file
// systems that keep directory times, any change of the entries changes it.
struct ChangeStamp {
  FileIdentity identity;
  std::int64_t size = 0;
  HostTime modified = 0;
  HostTime changed = 0;
  friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
};

// The answer of a rename, a link or an exclusive create that did not fail.
enum class MoveOutcome {
  done,
  taken,        // the new name is held by an entry of any kind: nothing changed
  unsupported,  // the file system offers no such call: nothing changed, and
                // nothing will change in that directory if asked again
  refused,      // refused for this file only, by a rule another file may pass
                // (Linux's protected hard links, a file with the most links
                // it can have): nothing changed
  missing,      // the old name is gone: nothing changed
};

// A size no listing gives.
inline constexpr std::uint64_t kSizeNotListed = ~std::uint64_t{0};

// One entry of a directory listing; the name is valid during the call only.
struct ListedEntry {
  std::string_view hostName;
  EntryKind kind = EntryKind::other;
  // False when the listing does not say the kind: it is then asked of the
  // entry (HostDirectory::status) if the entry is wanted at all.
  bool kindKnown = true;
  // The file's number as the listing gives it (an inode number), or 0 when
  // the listing gives none.  On some file systems (overlays) it is not the
  // file's own number; the DOS view checks that where it relies on it.
  std::uint64_t listedFile = 0;
  // The file's size as the listing gives it (Windows' listings do), or
  // kSizeNotListed.  It may be stale, as a listing's sizes are.
  std::uint64_t listedSize = kSizeNotListed;
};

class ListingSink {
 public:
  virtual void entry(const ListedEntry& entry) = 0;

 protected:
  ~ListingSink() = default;
};

// An open file: the error log, or the table file.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // The open file's own status (its kind is what was opened).
  [[nodiscard]] virtual EntryStatus status() = 0;
  // Reads up to size bytes at the current position and moves on; 0 at the
  // end.
  [[nodiscard]] virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // Reads up to size bytes at offset, leaving the position alone; fewer at
  // the end.
  [[nodiscard]] virtual std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
  // Moves the position to offset; false when the file cannot go back.
  [[nodiscard]] virtual bool seek(std::uint64_t offset) = 0;
  // Writes some of bytes at the end of the file, wherever that is now, and
  // gives how many (at least one).
  [[nodiscard]] virtual std::size_t append(std::string_view bytes) = 0;
  // Cuts the file to size bytes.
  virtual void truncate(std::uint64_t size) = 0;
  // Brings what was written to the device; nothing when that worked, else
  // the failure's message.
  [[nodiscard]] virtual std::optional<std::string> sync() = 0;
};

enum class FileOpening {
  read,       // an existing file, for reading
  append,     // an existing file, for reading and appending
  createNew,  // a new file, for reading and appending; taken fails "File already exists"
};

// An open directory.  Nothing reached through it is ever a link followed:
// every primitive acts on the entry itself.
class HostDirectory {
 public:
  virtual ~HostDirectory() = default;

  // Calls sink.entry for every entry but "." and "..", in any order.
  virtual void list(ListingSink& sink) = 0;
  // The directory's change stamp, as its status gives it now.
  [[nodiscard]] virtual ChangeStamp stamp() = 0;

  struct Child {
    std::unique_ptr<HostDirectory> directory;  // nullptr unless a directory was opened
    bool link = false;                         // the name is a link: nothing was opened
  };
  // Opens the child directory hostName, never through a link: what was
  // opened, not what was listed, decides.  Nothing when the name is missing
  // or holds something other than a directory.
  [[nodiscard]] virtual Child openDirectory(const std::string& hostName) = 0;
  // The status of the entry hostName; nothing when it is missing.
  [[nodiscard]] virtual std::optional<EntryStatus> status(const std::string& hostName) = 0;

  // Renames from to to, in the directory toDirectory (this one or another
  // of the same host), never replacing what holds the name.
  [[nodiscard]] virtual MoveOutcome renameNoReplace(const std::string& from, HostDirectory& toDirectory,
                                                    const std::string& to) = 0;
  // Gives the file from the new name to as well, never replacing.
  [[nodiscard]] virtual MoveOutcome link(const std::string& from, HostDirectory& toDirectory,
                                         const std::string& to) = 0;
  // Creates the regular file hostName holding contents, only while the name
  // is free (the host's exclusive create, decided by the file system
  // itself); taken when an entry of any kind holds it.  A host whose rename
  // onto a file that holds data can lose the renamed file leaves it empty.  When the contents
  // cannot be written, the file is removed again and the call fails.
  [[nodiscard]] virtual MoveOutcome createExclusive(const std::string& hostName, std::string_view contents) = 0;
  // False when no placeholder (createExclusive) of a rename can be in the
  // directory, made by this run or an earlier one: its file system is one
  // whose own rename refuses a taken name, under whichever driver.
  [[nodiscard]] virtual bool mayHoldPlaceholders() { return true; }
  // Renames from to to as the host's plain rename does, which replaces a file
  // holding to: only onto a placeholder of the program's own
  // (createExclusive), or onto a name the program has just seen free where
  // the host tells every change (no_replace_rename.h), where neither of the
  // above is offered.
  virtual void renameReplacing(const std::string& from, HostDirectory& toDirectory, const std::string& to) = 0;
  // Removes the name hostName of a file.
  virtual void remove(const std::string& hostName) = 0;
  // Opens the file hostName as asked, never through a link, without waiting
  // on a FIFO or a device.
  [[nodiscard]] virtual std::unique_ptr<HostFile> openFile(const std::string& hostName, FileOpening how) = 0;
  // Brings the directory's entries to the device; nothing when that worked
  // or the file system has nothing to bring, else the failure's message.
  [[nodiscard]] virtual std::optional<std::string> sync() = 0;
};

// What the host's change notices tell of one watched directory.  A name
// that was added may have gone again meanwhile, and the other way round;
// `lost` means changes may have gone untold (a queue that overflowed, the
// directory itself moved or removed) and the directory must be read again;
// `ended` means the watch has ended as well, so that no more notices come.
enum class NoticeKind { added, removed, lost, ended };

struct ChangeNotice {
  std::uint64_t watch = 0;  // as ChangeNotices::watch gave it; 0 (lost) for every watch
  NoticeKind kind = NoticeKind::lost;
  std::string_view hostName;  // valid during the call only; empty for lost
};

class NoticeSink {
 public:
  virtual void notice(const ChangeNotice& notice) = 0;

 protected:
  ~NoticeSink() = default;
};

// The host's notices of changes to directories: every name added to or
// removed from a watched directory, by any program, this one included, in
// the order they happened.
class ChangeNotices {
 public:
  virtual ~ChangeNotices() = default;

  struct Watch {
    std::uint64_t id = 0;
    // True when every change is told, whoever makes it (a local file system
    // of the kernel's); false when only changes made through this machine
    // are (FUSE, network shares), so that the directory's stamp must be
    // looked at as well.
    bool complete = false;
    // True when the notice of a change is queued by the time the call that
    // made it returns (inotify), so that the order of the notices tells what
    // came before the program's own change; false where they come later
    // (ReadDirectoryChangesW).
    bool immediate = false;
  };
  // Starts watching directory, before it is read; nothing when the host
  // cannot.  A directory watched already gives the same watch.
  [[nodiscard]] virtual std::optional<Watch> watch(HostDirectory& directory) = 0;
  // Calls sink.notice for every notice queued since the last call, oldest
  // first, without waiting; one system call when there are none.
  virtual void read(NoticeSink& sink) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // The directory that stands for the current directory.  Fails with "Path
  // not found" when it is missing.
  [[nodiscard]] virtual std::unique_ptr<HostDirectory> openCurrentDirectory() = 0;
  // The status of hostPath, a path the user typed (relative to the current
  // directory, or absolute), links followed; nothing when it cannot be
  // reached.
  [[nodiscard]] virtual std::optional<EntryStatus> pathStatus(const std::string& hostPath) = 0;
  // Opens that path for reading, links followed, without waiting on a FIFO.
  [[nodiscard]] virtual std::unique_ptr<HostFile> openPath(const std::string& hostPath) = 0;

  // The Shift-JIS form of a host name into sjis; false when it has none.
  [[nodiscard]] virtual bool toSjis(std::string_view hostName, std::string& sjis) = 0;
  // The host name of a Shift-JIS name; nothing when it can have none.
  [[nodiscard]] virtual std::optional<std::string> fromSjis(std::string_view sjis) = 0;
  // UTF-8 to Shift-JIS, for a UTF-8 table; nothing when it does not convert.
  [[nodiscard]] virtual std::optional<std::string> utf8ToSjis(std::string_view utf8) = 0;
  // True when the DOS name component (upper case) names something outside
  // the directory wherever it stands, as device names do on Windows.
  [[nodiscard]] virtual bool reservesName(std::string_view component) = 0;
  // False when reservesName is false for every name, so that it need not be
  // asked; asked once.
  [[nodiscard]] virtual bool reservesNames() { return true; }

  // The host's change notices, or nullptr when it has none; asked once.
  [[nodiscard]] virtual std::unique_ptr<ChangeNotices> changeNotices() { return nullptr; }

  // The coarse clock, with which the file system stamps changes: no change
  // made after a reading carries an earlier time.
  [[nodiscard]] virtual HostTime coarseNow() = 0;
  // The fine clock: no change made before a reading carries a later time.
  [[nodiscard]] virtual HostTime fineNow() = 0;
  // A millisecond in the units of the clocks.
  [[nodiscard]] virtual HostTime millisecond() const = 0;
  // A safe point for the host's stop requests, which it ends by throwing.
  virtual void safePoint() = 0;
};

}  // namespace volra::files
