#pragma once
// The change notices of a Windows host (files/host_files.h), from
// ReadDirectoryChangesW.  Windows side of the platform.
//
// - Each watched directory gets a handle of its own, reopened from the one
//   the view holds (never by path), shared for reading, writing and deleting
//   so that it keeps nobody from removing the directory, and opened for
//   overlapped requests.  One request for the changes of its names (files
//   and directories, not of the directories below) is issued as the watch
//   starts, and from then on the system keeps the changes that come
//   between two requests for the next.
// - A read looks at each request without waiting, and without a call while
//   it is outstanding; one that completed gives its records, oldest first
//   (read from its OVERLAPPED, without a call, when it succeeded), and the
//   next is issued.  A request issued by a read that completes at once
//   gives what the system kept since the last one: all there is, so that
//   the next is issued at the next read.  A request that completed with
//   nothing (the system's buffer overflowed) gives `lost`, one that failed
//   (the directory removed, the volume gone) `ended`.
// - A rename within the directory is told as its old name, then its new
//   one: a removal and an addition.  Names are the system's UTF-16 ones in
//   UTF-8, as the listings give them.
// - The notices are in order within each directory; the system gives no
//   order between directories.
// - A request belongs to the thread that issued it, and the system cancels
//   it when that thread ends: the notices are read on the thread that
//   watches, as the program's one thread does.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "files/host_files.h"

namespace volra::windows_host {

// The bytes of each watch's buffer: the largest a request on a network
// volume may ask for.
constexpr DWORD kNoticeBuffer = 64 * 1024;

// The notices.  handleOf gives the handle of a directory of the same host;
// bufferBytes is each watch's buffer (a multiple of 8), whose size the
// system also keeps the changes between two requests in.
[[nodiscard]] std::unique_ptr<files::ChangeNotices> windowsChangeNotices(HANDLE (*handleOf)(files::HostDirectory&),
                                                                         DWORD bufferBytes = kNoticeBuffer);

// True when the system tells every change of a volume of the file system
// named fileSystem (as GetVolumeInformationByHandleW names it) on a drive
// of driveType (GetDriveTypeW).
[[nodiscard]] bool noticesComplete(std::wstring_view fileSystem, UINT driveType);

// What one completed request says, for tellCompletion.
struct Completion {
  bool succeeded = false;  // the request completed without an error
  DWORD error = 0;         // else its error
  DWORD bytes = 0;         // the bytes of records in buffer
};

// Calls sink.notice for what a completed request of watch told, its records
// read from buffer; true when the watch goes on, false when it has ended
// (the `ended` notice given).
bool tellCompletion(std::uint64_t watch, const Completion& completion, const void* buffer, files::NoticeSink& sink);

}  // namespace volra::windows_host
