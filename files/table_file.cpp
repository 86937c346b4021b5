/*
 * Adapts an owned host file to the byte source the table text reader takes, and passes that reader
 * the host's converter and safe point as callbacks.
 */
#include "files/table_file.h"

#include <utility>

namespace volra::files {
namespace {

// The bytes of the open table file, from its start.
class FileBlocks final : public dos::ByteBlocks {
 public:
  explicit FileBlocks(std::unique_ptr<HostFile> file) : file_(std::move(file)) {}
  std::size_t read(char* buffer, std::size_t size) override { return file_->read(buffer, size); }
  bool rewind(std::size_t skip) override { return file_->seek(skip); }

 private:
  std::unique_ptr<HostFile> file_;
};

}  // namespace

TableEncoding TableFile::start(std::unique_ptr<HostFile> file, std::optional<TableEncoding> named) {
  // Through this local the lambdas refer to the host itself, not to this TableFile, so the host
  // must outlive them.
  HostFiles& host = host_;
  return text_.start(
      std::make_unique<FileBlocks>(std::move(file)),
      [&host](std::string_view utf8Text) { return host.utf8ToSjis(utf8Text); }, [&host] { host.safePoint(); }, named);
}

}  // namespace volra::files
