/*
 * Checks the quoted includes of a source tree against a table in a Markdown text that says which
 * folder, called a room, may include which. readRoomTable turns the table into a graph, and
 * checkIncludes takes that graph and walks the product files, mapping each file and each include
 * to its room with roomOf. Faults in the table's form throw, while faults in the tree, unknown
 * rooms and circles are collected in Findings, so one run can report many of them.
 */
#include "tests/layering/include_graph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

namespace volra::layering {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSection = "Which way the includes run";
// Left out only as folders directly under the root; a folder of the same name further down is
// walked.
const char* const kNotProduct[] = {"tests", "fuzz", "bench"};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A cell's room without its backticks.
std::string roomName(std::string_view cell) {
  cell = trimmed(cell);
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = trimmed(cell.substr(1, cell.size() - 2));
  return std::string(cell);
}

// Ways to write that a room includes nothing: an empty cell, a hyphen, an em dash or an en dash.
bool isNone(std::string_view cell) { return cell.empty() || cell == "-" || cell == "\u2014" || cell == "\u2013"; }

// The cells of a table line "| a | b |".
std::vector<std::string_view> cellsOf(std::string_view line) {
  line = trimmed(line);
  // The line must not be empty here; the caller passes only lines that start with a bar. Without
  // its outer bars "| a | |" still has two cells, "a" and an empty one.
  if (line.front() == '|') line.remove_prefix(1);
  if (!line.empty() && line.back() == '|') line.remove_suffix(1);
  std::vector<std::string_view> cells;
  for (std::size_t at = 0;;) {
    const std::size_t bar = line.find('|', at);
    cells.push_back(trimmed(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at)));
    if (bar == std::string_view::npos) return cells;
    at = bar + 1;
  }
}

// The line under a table's header, such as "|---|:--|". One empty cell is enough to make it an
// ordinary row.
bool isRuleLine(const std::vector<std::string_view>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](std::string_view c) {
    return !c.empty() && c.find_first_not_of("-: ") == std::string_view::npos;
  });
}

bool startsWithFolder(std::string_view path, std::string_view folder) {
  // The slash has to follow the folder's name, so that "src/fs" does not claim "src/fsx/a.cpp".
  // The size test comes first and keeps the index in range.
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

RoomGraph readRoomTable(std::string_view markdown) {
  std::istringstream lines{std::string(markdown)};
  bool inSection = false;
  bool sawSection = false;
  bool sawHeader = false;
  RoomGraph graph;
  bool inFence = false;  // a drawing or an example: no heading and no table
  for (std::string line; std::getline(lines, line);) {
    const std::string_view text = trimmed(line);
    if (text.starts_with("```")) inFence = !inFence;
    if (inFence || text.starts_with("```")) continue;
    // A heading is a run of # followed by a space: "## Rooms" has level 2 and a space at index 2,
    // while "#include" has an i at index 1 and is none. Empty lines and lines of # alone give
    // npos.
    if (const std::size_t level = text.find_first_not_of('#');
        level > 0 && level != std::string_view::npos && text[level] == ' ') {
      // Any other heading ends the section, a deeper one included.
      inSection = trimmed(text.substr(level)) == kSection;
      sawSection = sawSection || inSection;
      continue;
    }
    if (!inSection || !text.starts_with("|")) continue;
    const std::vector<std::string_view> cells = cellsOf(text);
    if (isRuleLine(cells)) continue;
    if (!sawHeader) {  // | Room | May include |
      sawHeader = true;
      continue;
    }
    if (cells.size() != 2) throw std::runtime_error("a row of the include table without two cells: " + line);
    const std::string room = roomName(cells[0]);
    if (room.empty()) throw std::runtime_error("a row of the include table without a room: " + line);
    std::vector<std::string> mayInclude;
    if (!isNone(cells[1])) {
      std::string_view rest = cells[1];
      // Takes one name per turn up to the next comma. For "a, b" the first turn finds the comma at
      // 1 and leaves " b"; the second finds none, takes "b" and empties rest, which ends the loop.
      for (std::size_t comma; !rest.empty(); rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1)) {
        comma = rest.find(',');
        const std::string other = roomName(rest.substr(0, comma));
        if (!isNone(other)) mayInclude.push_back(other);
      }
    }
    // emplace does not overwrite an existing row; it returns false, which is how a repeated room
    // is noticed.
    if (!graph.emplace(room, mayInclude).second) throw std::runtime_error("the room " + room + " is stated twice");
  }
  if (!sawSection) throw std::runtime_error("no section \"" + std::string(kSection) + "\"");
  if (graph.empty()) throw std::runtime_error("no rows in the include table");
  return graph;
}

std::string roomOf(const RoomGraph& graph, std::string_view path) {
  std::string best;
  for (const auto& [room, mayInclude] : graph) {
    // The longest match wins: with rooms "src" and "src/fs", the file "src/fs/a.cpp" belongs to
    // "src/fs". A path under no room gives the empty string.
    if (startsWithFolder(path, room) && room.size() > best.size()) best = room;
  }
  return best;
}

std::vector<std::vector<std::string>> circlesOf(const RoomGraph& graph) {
  // Rooms that reach each other both ways are in one circle.
  std::map<std::string, std::set<std::string>> reaches;
  for (const auto& [room, mayInclude] : graph) {
    std::set<std::string>& seen = reaches[room];
    // The search starts from what the room may include and not from the room itself, so the room
    // turns up in seen only if some path leads back to it.
    std::vector<std::string> todo(mayInclude);
    while (!todo.empty()) {
      const std::string next = todo.back();
      todo.pop_back();
      // A room already seen is not expanded again, which is what ends the search in a graph with
      // circles.
      if (!seen.insert(next).second) continue;
      if (const auto row = graph.find(next); row != graph.end())
        todo.insert(todo.end(), row->second.begin(), row->second.end());
    }
  }
  std::vector<std::vector<std::string>> circles;
  std::set<std::string> placed;
  for (const auto& [room, seen] : reaches) {
    // With a and b including each other and c including a, a yields the circle {a, b}, b is
    // already placed, and c is passed over because it does not reach itself.
    if (placed.contains(room) || !seen.contains(room)) continue;
    std::vector<std::string> circle;
    for (const std::string& other : seen) {
      if (const auto back = reaches.find(other); back != reaches.end() && back->second.contains(room)) {
        circle.push_back(other);
      }
    }
    placed.insert(circle.begin(), circle.end());
    circles.push_back(circle);
  }
  return circles;
}

// Reads line by line without a preprocessor, so an include inside an inactive #if counts as well.
// Spaces around the # are accepted, and includes in angle brackets are left out.
std::vector<std::string> quotedIncludes(std::string_view source) {
  std::vector<std::string> names;
  std::istringstream lines{std::string(source)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view text = trimmed(line);
    if (!text.starts_with("#")) continue;
    text = trimmed(text.substr(1));
    if (!text.starts_with("include")) continue;
    text = trimmed(text.substr(std::string_view("include").size()));
    if (!text.starts_with("\"")) continue;
    const std::size_t close = text.find('"', 1);
    if (close != std::string_view::npos) names.emplace_back(text.substr(1, close - 1));
  }
  return names;
}

std::vector<std::string> productFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // Generic form has forward slashes on every platform, as startsWithFolder expects.
    const std::string relative = path.lexically_relative(root).generic_string();
    if (it->is_directory()) {
      const bool notProduct =
          it.depth() == 0 && std::find(std::begin(kNotProduct), std::end(kNotProduct), name) != std::end(kNotProduct);
      // Hidden folders and CMake build trees, known by their CMakeCache.txt, are not entered
      // either.
      if (name.starts_with(".") || notProduct || fs::exists(path / "CMakeCache.txt")) it.disable_recursion_pending();
      continue;
    }
    const std::string extension = path.extension().string();
    if ((extension != ".cpp" && extension != ".h") || name.ends_with("_test.cpp")) continue;
    files.push_back(relative);
  }
  // Directory order is unspecified; sorting keeps the findings in the same order from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

Findings checkIncludes(const fs::path& root, const RoomGraph& graph) {
  Findings findings;
  for (const auto& [room, mayInclude] : graph) {
    for (const std::string& other : mayInclude) {
      if (!graph.contains(other)) findings.unknownRooms.push_back(room + " lists " + other + ", which no row states");
    }
  }
  findings.circles = circlesOf(graph);
  for (const std::string& file : productFiles(root)) {
    ++findings.files;
    const std::string room = roomOf(graph, file);
    // The file is not skipped: its includes are still counted and checked for existence, though
    // with no row of its own there is no direction to check.
    if (room.empty()) findings.unstated.push_back(file + ": its folder is no room of the table");
    for (const std::string& included : quotedIncludes(readFile(root / file))) {
      ++findings.includesChecked;
      // Includes are looked up from the root only, so a header named relative to the including
      // file's folder is reported as missing.
      if (!fs::is_regular_file(root / included)) {
        findings.missing.push_back(file + " includes " + included + ", which is no file");
        continue;
      }
      const std::string target = roomOf(graph, included);
      if (room.empty() || target == room) continue;
      // at cannot throw here, because a room that is not empty came out of this same graph.
      const std::vector<std::string>& allowed = graph.at(room);
      if (target.empty()) {
        findings.wrongWay.push_back(file + " includes " + included + ", which is in no room of the table");
      } else if (std::find(allowed.begin(), allowed.end(), target) == allowed.end()) {
        findings.wrongWay.push_back(file + " includes " + included + ": " + room + " may not include " + target);
      }
    }
  }
  return findings;
}

}  // namespace volra::layering
