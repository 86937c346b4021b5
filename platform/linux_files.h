#pragma once
// FileServices over a Linux directory: the DOS view of upper-case 8.3 names
// mapped onto host files in whatever case they were copied.

#include <memory>
#include <string>
#include <vector>

#include "platform/file_services.h"

namespace volra {

class LinuxFiles : public FileServices {
 public:
  // args: the command-line arguments after the program's name, as the host
  // passed them (UTF-8, or raw bytes).  directory: the host directory that
  // stands for the current directory, the root of the program's drive.
  explicit LinuxFiles(std::vector<std::string> args, std::string directory = ".");
  ~LinuxFiles() override;
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  SjisText commandTail() override;
  SjisText findFile(const SjisText& spec) override;
  void renameFile(const SjisText& oldName, const SjisText& newName) override;
  void openLog(const SjisText& name) override;
  void logLine(const SjisText& line) override;
  void openTable(const SjisText& name) override;
  bool tableAtEnd() override;
  SjisText readTableLine() override;
  void closeAll() override;
  [[noreturn]] void endRun() override;

 private:
  std::vector<std::string> args_;
  // The host directory, its descriptor, the directory indexes and the two
  // open files (linux_files.cpp).
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace volra
