#include "tests/support/fakes.h"

#include "text/run_stop.h"

namespace volra::testing {
namespace {

// DOS-style match of one field ("*" takes the rest of the field).
bool fieldMatches(const std::string& pattern, const std::string& field) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= field.size()) return pattern[i] == '?' && pattern.find_first_not_of('?', i) == std::string::npos;
    if (pattern[i] != '?' && pattern[i] != field[i]) return false;
  }
  return i == field.size();
}

std::pair<std::string, std::string> splitName(const std::string& name) {
  auto dot = name.find('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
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
  if (keys.empty()) throw RunFailure{"Input past end of file"};
  SjisText key = keys.front();
  keys.pop_front();
  ++keysRead;
  return key;
}

SjisText FakeConsole::pollKey() {
  if (keys.empty()) {
    if (inputEnds) throw RunEnd{};
    return SjisText();
  }
  return readKey();
}

SjisText FakeFiles::findFile(const SjisText& pattern) {
  const std::string wanted = toUpper(pattern).bytes();
  const auto [wantedBase, wantedExt] = splitName(wanted);
  for (const auto& [name, contents] : files) {
    if (wanted.empty()) return SjisText(name);
    const auto [base, ext] = splitName(name);
    if (fieldMatches(wantedBase, base) && fieldMatches(wantedExt, ext)) return SjisText(name);
  }
  return SjisText();
}

void FakeFiles::renameFile(const SjisText& oldName, const SjisText& newName) {
  const std::string from = toUpper(oldName).bytes();
  std::string to = toUpper(newName).bytes();
  if (!to.empty() && to.back() == '.') to.pop_back();
  auto it = files.find(from);
  if (it == files.end()) throw RunFailure{"File not found"};
  if (removeSecondName(from, to)) return;
  if (files.count(to) != 0) throw RunFailure{"File already exists"};
  files[to] = it->second;
  files.erase(from);
  renames.emplace_back(from, to);
}

void FakeFiles::openLog(const SjisText& name) {
  logName = toUpper(name).bytes();
  files[logName];
}

void FakeFiles::logLine(const SjisText& line) {
  logged.push_back(line.bytes());
  files[logName] += line.bytes() + "\r\n";
}

void FakeFiles::openTable(const SjisText& name) {
  if (name.empty()) throw RunFailure{"Bad file name or number"};
  tableName = toUpper(name).bytes();
  if (files.count(tableName) == 0) throw RunFailure{"File not found"};
}

SjisText FakeFiles::readTableLine() {
  if (tableLines.empty()) return SjisText();
  SjisText line = tableLines.front();
  tableLines.pop_front();
  return line;
}

bool FakeFiles::sameFile(const SjisText& a, const SjisText& b) {
  const std::string first = toUpper(a).bytes(), second = toUpper(b).bytes();
  return oneFile.count({first, second}) != 0 || oneFile.count({second, first}) != 0;
}

bool FakeFiles::hasSecondName(const SjisText& name) {
  const std::string wanted = toUpper(name).bytes();
  for (const auto& [first, second] : oneFile) {
    if (first == wanted || second == wanted) return true;
  }
  return false;
}

bool FakeFiles::removeSecondName(const std::string& from, const std::string& to) {
  if (!sameFile(SjisText(from), SjisText(to))) return false;
  files.erase(from);
  oneFile.erase({from, to});
  oneFile.erase({to, from});
  renames.emplace_back(from, to);
  return true;
}

}  // namespace volra::testing
