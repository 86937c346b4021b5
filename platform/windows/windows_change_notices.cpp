#include "platform/windows/windows_change_notices.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_handle.h"

namespace volra::windows_host {
namespace {

using files::ChangeNotice;
using files::NoticeKind;

// The changes of a directory's names: a file's contents and attributes are
// not asked for.
constexpr DWORD kWatched = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

constexpr std::size_t kRecordHead = offsetof(FILE_NOTIFY_INFORMATION, FileName);

// STATUS_SUCCESS, as a completed request's OVERLAPPED holds it.
constexpr ULONG_PTR kStatusSuccess = 0;

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// The type of the drive the directory lies on, from its volume's root (a
// drive's, or the folder a volume is mounted on); DRIVE_REMOTE for a share
// reached by its own path, DRIVE_UNKNOWN when the system cannot say.
UINT driveTypeOf(HANDLE directory) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= path.size()) {
    path.resize(length);
    length = ::GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= path.size()) return DRIVE_UNKNOWN;
  path.resize(length);
  if (path.starts_with(L"\\\\?\\UNC\\")) return DRIVE_REMOTE;
  if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
  wchar_t root[MAX_PATH + 1];
  if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return DRIVE_UNKNOWN;
  return ::GetDriveTypeW(root);
}

bool volumeComplete(HANDLE directory) {
  wchar_t fileSystem[MAX_PATH + 1];
  if (!::GetVolumeInformationByHandleW(directory, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1)) {
    return false;
  }
  return noticesComplete(fileSystem, driveTypeOf(directory));
}

// One watched directory.  It does not move: the system writes to its
// OVERLAPPED and its buffer while a request is outstanding.
struct Watched {
  explicit Watched(DWORD bufferBytes) : buffer(bufferBytes / sizeof(std::uint64_t)) {}
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
  // An outstanding request is cancelled, and waited for, before the buffer
  // goes.
  ~Watched() {
    if (!pending) return;
    ::CancelIoEx(handle.get(), &overlapped);
    DWORD bytes = 0;
    (void)::GetOverlappedResult(handle.get(), &overlapped, &bytes, TRUE);
  }

  std::uint64_t id = 0;
  files::FileIdentity identity;
  bool complete = false;
  UniqueHandle handle;
  UniqueHandle event;  // set by the system when the request completes
  OVERLAPPED overlapped{};
  bool pending = false;
  std::vector<std::uint64_t> buffer;  // of 64-bit words, so that the records are aligned
};

class WindowsChangeNotices final : public files::ChangeNotices {
 public:
  WindowsChangeNotices(HANDLE (*handleOf)(files::HostDirectory&), DWORD bufferBytes)
      : handleOf_(handleOf), bufferBytes_(bufferBytes & ~DWORD{7}) {}

  std::optional<Watch> watch(files::HostDirectory& directory) override {
    const HANDLE held = handleOf_(directory);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(held, &info)) return std::nullopt;
    const files::FileIdentity identity{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow)};
    for (const std::unique_ptr<Watched>& watched : watches_) {
      if (watched->identity == identity) return Watch{watched->id, watched->complete};
    }
    auto watched = std::make_unique<Watched>(bufferBytes_);
    // Reopened from the handle held, so that it is the very directory; it
    // shares deleting, so that it holds nothing more than the view does.
    watched->handle =
        UniqueHandle(::ReOpenFile(held, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_OVERLAPPED));
    watched->event = UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!watched->handle.valid() || !watched->event.valid()) return std::nullopt;
    watched->identity = identity;
    watched->complete = volumeComplete(watched->handle.get());
    // The system keeps the changes from the first request on.
    if (!issue(*watched)) return std::nullopt;
    watched->id = ++lastId_;
    watches_.push_back(std::move(watched));
    return Watch{watches_.back()->id, watches_.back()->complete};
  }

  void read(files::NoticeSink& sink) override {
    for (auto it = watches_.begin(); it != watches_.end();) {
      if (drain(**it, sink)) {
        ++it;
      } else {
        it = watches_.erase(it);
      }
    }
  }

 private:
  // Issues the watch's request; false when the system refuses it.
  bool issue(Watched& watched) {
    watched.overlapped = OVERLAPPED{};
    watched.overlapped.hEvent = watched.event.get();
    watched.pending = ::ReadDirectoryChangesW(watched.handle.get(), watched.buffer.data(), bufferBytes_, FALSE,
                                              kWatched, nullptr, &watched.overlapped, nullptr) != 0;
    return watched.pending;
  }

  // Tells what the watch's requests completed with, issuing the next as
  // each completes, until one is outstanding or one issued by this read
  // has completed at once; false when the watch has ended.  An outstanding
  // request says so in its OVERLAPPED: nothing new costs no call.  A
  // request issued by this read gives at once what the system kept since
  // the last one completed (the new name of a rename whose old name alone
  // completed it, say), and so all there is up to now: the next is issued
  // at the next read, and a rename costs one request, not two.
  bool drain(Watched& watched, files::NoticeSink& sink) {
    for (;;) {
      const bool issuedNow = !watched.pending;
      if (issuedNow && !issue(watched)) {
        sink.notice(ChangeNotice{watched.id, NoticeKind::ended, {}});
        return false;
      }
      Completion completion;
      if (!HasOverlappedIoCompleted(&watched.overlapped) || !completed(watched, completion)) return true;
      watched.pending = false;
      if (!tellCompletion(watched.id, completion, watched.buffer.data(), sink)) return false;
      if (issuedNow) return true;
    }
  }

  // What the watch's request, which its OVERLAPPED shows completed, says;
  // false when it is outstanding after all.  A request that succeeded, as
  // nearly every one does, is read from the OVERLAPPED as
  // GetOverlappedResult reads it (the status, then the bytes written, which
  // the system sets before it), without the call; for any other the
  // system's own word is asked.
  static bool completed(Watched& watched, Completion& completion) {
    const volatile OVERLAPPED& done = watched.overlapped;
    if (done.Internal == kStatusSuccess) {
      completion.succeeded = true;
      completion.bytes = static_cast<DWORD>(done.InternalHigh);
      return true;
    }
    completion.succeeded =
        ::GetOverlappedResult(watched.handle.get(), &watched.overlapped, &completion.bytes, FALSE) != 0;
    if (!completion.succeeded) completion.error = ::GetLastError();
    return completion.succeeded || completion.error != ERROR_IO_INCOMPLETE;
  }

  HANDLE (*handleOf_)(files::HostDirectory&);
  DWORD bufferBytes_;
  std::uint64_t lastId_ = 0;
  std::vector<std::unique_ptr<Watched>> watches_;
};

}  // namespace

bool noticesComplete(std::wstring_view fileSystem, UINT driveType) {
  // A share tells what its server chooses to tell (some servers tell
  // nothing, none tells what other machines do on their own copies), and a
  // drive the system cannot place is taken for one.
  if (driveType != DRIVE_FIXED && driveType != DRIVE_REMOVABLE && driveType != DRIVE_RAMDISK) return false;
  // The system's own file systems report every change of a name made
  // through them, and a volume of this machine is changed only through
  // them while it is mounted.  That holds for FAT and exFAT as much as for
  // NTFS and ReFS: their coarse times (2 seconds on FAT) weaken the stamps,
  // not the notices.  A file system of another maker (a user-mode one may
  // stand for anything) is not known to.
  return fileSystem == L"NTFS" || fileSystem == L"ReFS" || fileSystem == L"FAT" || fileSystem == L"FAT32" ||
         fileSystem == L"exFAT";
}

bool tellCompletion(std::uint64_t watch, const Completion& completion, const void* buffer, files::NoticeSink& sink) {
  // The system says that its buffer overflowed either way: a request that
  // completed with nothing, or one that failed with ERROR_NOTIFY_ENUM_DIR
  // (as wine does).
  if (!completion.succeeded && completion.error != ERROR_NOTIFY_ENUM_DIR) {
    sink.notice(ChangeNotice{watch, NoticeKind::ended, {}});
    return false;
  }
  if (!completion.succeeded || completion.bytes == 0) {
    sink.notice(ChangeNotice{watch, NoticeKind::lost, {}});
    return true;
  }
  const auto* records = static_cast<const unsigned char*>(buffer);
  std::string name;
  for (std::size_t at = 0;;) {
    if (completion.bytes - at < kRecordHead) break;
    const auto& record = *reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records + at);
    if (completion.bytes - at - kRecordHead < record.FileNameLength) break;
    NoticeKind kind = NoticeKind::lost;
    switch (record.Action) {
      case FILE_ACTION_ADDED:
      case FILE_ACTION_RENAMED_NEW_NAME:
        kind = NoticeKind::added;
        break;
      case FILE_ACTION_REMOVED:
      case FILE_ACTION_RENAMED_OLD_NAME:
        kind = NoticeKind::removed;
        break;
      default:  // a change of no name
        break;
    }
    // A name that is no UTF-16 is left out, as the listings leave it out.
    const std::wstring_view wide(record.FileName, record.FileNameLength / sizeof(wchar_t));
    if (kind != NoticeKind::lost && systemNameToUtf8(wide, name)) sink.notice(ChangeNotice{watch, kind, name});
    if (record.NextEntryOffset == 0) return true;
    at += record.NextEntryOffset;
    if (at >= completion.bytes) break;
  }
  // Records that run past what the system wrote: what they told is lost.
  sink.notice(ChangeNotice{watch, NoticeKind::lost, {}});
  return true;
}

std::unique_ptr<files::ChangeNotices> windowsChangeNotices(HANDLE (*handleOf)(files::HostDirectory&),
                                                           DWORD bufferBytes) {
  return std::make_unique<WindowsChangeNotices>(handleOf, bufferBytes);
}

}  // namespace volra::windows_host
