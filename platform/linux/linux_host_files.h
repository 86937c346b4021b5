#pragma once
// The file primitives of a Linux host (files/host_files.h): directories held
// as descriptors and reached with the *at calls, never through a symbolic
// link; UTF-8 host names, a name that does not convert taken as its bytes.

#include <memory>
#include <string>

#include "files/host_files.h"
#include "platform/linux/linux_fd.h"

namespace volra::linux_host {

// directory: the host directory that stands for the current directory.
[[nodiscard]] std::unique_ptr<files::HostFiles> linuxHostFiles(std::string directory = ".");
// The file primitive over an open descriptor.
[[nodiscard]] std::unique_ptr<files::HostFile> linuxHostFile(UniqueFd fd);

}  // namespace volra::linux_host
