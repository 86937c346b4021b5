/*
 * Serves an owned file handle as byte blocks: the position found at construction is the origin,
 * reads move on from the current position, and a rewind returns to the origin plus a skip.
 */
#include "platform/windows/windows_table_file.h"

#include "platform/windows/windows_errors.h"

namespace volra::windows_host {
namespace {

class FileBlocks final : public dos::ByteBlocks {
 public:
  explicit FileBlocks(UniqueHandle file) : file_(std::move(file)) {
    LARGE_INTEGER zero{};
    // The -1 marks a handle whose position cannot be told; rewind then returns false.
    if (!::SetFilePointerEx(file_.get(), zero, &start_, FILE_CURRENT)) start_.QuadPart = -1;
  }

  std::size_t read(char* buffer, std::size_t size) override {
    DWORD n = 0;
    const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!::ReadFile(file_.get(), buffer, wanted, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      // A pipe whose writer has closed counts as the end of the data, not as a failure.
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
      failWithError(error);
    }
    return n;
  }

  bool rewind(std::size_t skip) override {
    if (start_.QuadPart < 0) return false;
    LARGE_INTEGER to{};
    // With a start of 100 and a skip of 3, reading resumes at 103.
    to.QuadPart = start_.QuadPart + static_cast<LONGLONG>(skip);
    if (!::SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) failWithError(::GetLastError());
    return true;
  }

 private:
  UniqueHandle file_;
  LARGE_INTEGER start_{};
};

}  // namespace

std::unique_ptr<dos::ByteBlocks> fileBlocks(UniqueHandle file) { return std::make_unique<FileBlocks>(std::move(file)); }

}  // namespace volra::windows_host
