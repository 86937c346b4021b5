#pragma once
// The bytes of an open table file for the table's line rules
// (dos/table_text.h).  Windows side of the platform.

#include <memory>

#include "dos/table_text.h"
#include "platform/windows/windows_handle.h"

namespace volra::windows_host {

// Reads file from its current position; a read that fails ends the run with
// the host error.  A rewind goes back to that position.
[[nodiscard]] std::unique_ptr<dos::ByteBlocks> fileBlocks(UniqueHandle file);

}  // namespace volra::windows_host
