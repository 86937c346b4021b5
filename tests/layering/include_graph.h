#pragma once
// The include graph of the product, held to the one ARCHITECTURE.md states.
//
// A room is a top-level folder of product code, or platform/linux or
// platform/windows; the table in ARCHITECTURE.md's section "Which way the
// includes run" says, for each room, the rooms its product files may include
// besides its own.  A product file is a .cpp or .h outside tests/, fuzz/ and
// bench/ that is no *_test.cpp, and its room is the longest stated room that
// is a prefix of its path.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace volra::layering {

// For each room, the rooms it may include.
using RoomGraph = std::map<std::string, std::vector<std::string>>;

// The rows of the table in the section "Which way the includes run" of
// `markdown` (up to the next heading): `| room | may include |`, the rooms
// in backticks and separated by commas, a dash or nothing for none; the
// header row and the line under it are passed over.  Throws
// std::runtime_error when there is no such section, no row in it, a row
// without two cells, or a room stated twice.
[[nodiscard]] RoomGraph readRoomTable(std::string_view markdown);

// The longest room of graph that is a prefix of path (whole folders of it:
// "platform/linux/x.cpp" is in platform/linux, "platformx/y.h" in none), or
// the empty string when there is none.
[[nodiscard]] std::string roomOf(const RoomGraph& graph, std::string_view path);

// The circles of graph: each group of rooms that reach one another through
// the rows, and each room that lists itself, as the rooms in it, sorted.
[[nodiscard]] std::vector<std::vector<std::string>> circlesOf(const RoomGraph& graph);

// The names in the #include "..." lines of source, in order (not those in
// angle brackets).
[[nodiscard]] std::vector<std::string> quotedIncludes(std::string_view source);

// The product files under root, as paths from root with "/", sorted.  Hidden
// folders and build trees (folders holding a CMakeCache.txt) are passed over.
[[nodiscard]] std::vector<std::string> productFiles(const std::filesystem::path& root);

// What checkIncludes found; each line names the file and what is wrong.
struct Findings {
  std::size_t files = 0;
  std::size_t includesChecked = 0;
  std::vector<std::string> wrongWay;      // an include of a room the file's room may not include
  std::vector<std::string> unstated;      // a product file in a folder that no row states
  std::vector<std::string> missing;       // an include that names no file under root
  std::vector<std::string> unknownRooms;  // a room a row lists that no row states
  std::vector<std::vector<std::string>> circles;
};

// Reads every #include "..." of every product file under root (included
// names are taken from root) and holds it to graph.
[[nodiscard]] Findings checkIncludes(const std::filesystem::path& root, const RoomGraph& graph);

}  // namespace volra::layering
