/*
 * Hands scripted keys to the program and records its console output, and runs the real DOS file
 * rules over an in-memory host. The rename, open and log overrides call the base first and note
 * the record after it, so a call that throws leaves none. Names are recorded as readName gives
 * them, not as the program typed them.
 */
#include "tests/support/fakes.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "dos/dos_name.h"
#include "text/run_stop.h"

namespace volra::testing {
namespace {

// A name as the records show it: "SUB\FOO.LZH".
std::string recordOf(const dos::DosPath& path) {
  std::string text;
  for (const std::string& directory : path.directories) text += directory + "\\";
  return text + path.file;
}

}  // namespace

void FakeConsole::clearScreen() { transcript += "{clear}"; }

void FakeConsole::setColour(Colour c) {
  colour = c;
  transcript += "{colour " + std::to_string(static_cast<int>(c)) + "}";
}

void FakeConsole::writeText(const SjisText& s) {
  std::string bytes;
  for (char c : s.bytes()) {
    // A line end of either kind becomes CR LF: "a\nb" goes out as "a\r\nb". The second byte of a
    // Shift-JIS character is 0x40 or higher, so it cannot match here.
    if (c == '\r' || c == '\n') {
      bytes += "\r\n";
    } else {
      bytes += c;
    }
  }
  output += bytes;
  transcript += bytes;
}

void FakeConsole::writeLine(const SjisText& s) {
  writeText(s);
  output += "\r\n";
  transcript += "\r\n";
}

void FakeConsole::beep() {
  output += '\x07';
  transcript += '\x07';
}

SjisText FakeConsole::readKey() {
  // Runs before the check for an empty queue, so the hook can supply the very key this read takes.
  if (whileWaiting) whileWaiting();
  if (keys.empty()) {
    endMet = true;
    throw RunFailure{"Input past end of file"};
  }
  SjisText key = keys.front();
  keys.pop_front();
  ++keysRead;
  return key;
}

// A waiting key goes through readKey, so the hook runs and keysRead rises for it as well. At the
// end of the input this throws RunEnd, where readKey throws RunFailure.
SjisText FakeConsole::pollKey() {
  if (keys.empty()) {
    if (inputEnds) {
      endMet = true;
      throw RunEnd{};
    }
    return SjisText();
  }
  return readKey();
}

// The base is built first and owns the host, so host() can be used for the members after it; the
// references point into that host and live no longer than it.
FakeFiles::FakeFiles()
    : files::DosFiles(std::make_unique<FakeHost>()),
      tableLines(static_cast<FakeHost&>(host()).tableLines),
      hostFiles(static_cast<FakeHost&>(host()).hostFiles),
      host_(static_cast<FakeHost&>(host())) {}

FakeFiles::~FakeFiles() = default;

void FakeFiles::addFiles(const std::vector<std::pair<std::string, std::string>>& pathsAndContents) {
  for (const auto& [hostPath, text] : pathsAndContents) addFile(hostPath, text);
}

std::map<std::string, std::string> FakeFiles::fileContents() const {
  std::map<std::string, std::string> all;
  for (const std::string& path : paths()) {
    // Directories have no contents and drop out here.
    if (std::optional<std::string> text = contents(path)) all[path] = *text;
  }
  return all;
}

void FakeFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  files::DosFiles::renameFile(oldName, newName);
  renames.emplace_back(recordOf(dos::readName(oldName, dos::NameUse::openOrRename)),
                       recordOf(dos::readName(newName, dos::NameUse::openOrRename)));
}

void FakeFiles::openLog(const SjisText& name) {
  files::DosFiles::openLog(name);
  logName = recordOf(dos::readName(name, dos::NameUse::openOrRename));
}

void FakeFiles::logLine(const SjisText& line) {
  files::DosFiles::logLine(line);
  logged.push_back(line.bytes());
}

TableEncoding FakeFiles::openTable(const SjisText& name) {
  const TableEncoding encoding = files::DosFiles::openTable(name);
  tableName = recordOf(dos::readName(name, dos::NameUse::openOrRename));
  return encoding;
}

TableEncoding FakeFiles::openHostTable(const std::string& hostPath) {
  const TableEncoding encoding = files::DosFiles::openHostTable(hostPath);
  tableName = hostPath;
  return encoding;
}

void FakeFiles::closeAll() {
  ++closeCount;
  files::DosFiles::closeAll();
}

}  // namespace volra::testing
