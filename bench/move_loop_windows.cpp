// The floor that volra.exe's Windows calls are counted against
// (windows_calls.sh): makes the planned renames with MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, one call a pair and nothing else.  No listing
// (the system finds a source whatever its case), no table, no screen, no
// error log.
//
//   volra_bench_move_loop DIR PLAN
//
// PLAN holds one "SOURCE TARGET" line per rename, as bench_dir.py writes
// them (UTF-8); it is read whole before the first rename.  The names are
// joined to DIR's full path in the literal form ("\\?\C:\DIR\NAME"), as
// volra.exe joins them.  Exits 0 when every rename was done, 1 at the first
// that failed, 2 for a wrong command line.

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring wide(const char* utf8, int size) {
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, size, text.data(), n);
  return text;
}

// The literal full path of path, without a separator at its end.
std::wstring literalPath(const std::wstring& path) {
  std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full.starts_with(L"\\\\") ? full : L"\\\\?\\" + full;
}

// The whole file at path; false when it cannot be read.
bool readWhole(const std::wstring& path, std::string& bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char block[64 * 1024];
  DWORD n = 0;
  bool read = true;
  while ((read = ::ReadFile(file, block, sizeof block, &n, nullptr) != 0) && n != 0) bytes.append(block, n);
  ::CloseHandle(file);
  return read;
}

// The plan's pairs, each name joined to directory.
std::vector<std::pair<std::wstring, std::wstring>> pairsOf(const std::string& plan, const std::wstring& directory) {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  std::size_t at = 0;
  while (at < plan.size()) {
    std::size_t end = plan.find('\n', at);
    if (end == std::string::npos) end = plan.size();
    const std::size_t space = plan.find(' ', at);
    if (space < end) {
      pairs.emplace_back(directory + L"\\" + wide(plan.data() + at, static_cast<int>(space - at)),
                         directory + L"\\" + wide(plan.data() + space + 1, static_cast<int>(end - space - 1)));
    }
    at = end + 1;
  }
  return pairs;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: volra_bench_move_loop DIR PLAN\n", stderr);
    return 2;
  }
  std::string plan;
  if (!readWhole(argv[2], plan)) {
    std::fprintf(stderr, "volra_bench_move_loop: the plan cannot be read (error %lu)\n", ::GetLastError());
    return 1;
  }
  const std::vector<std::pair<std::wstring, std::wstring>> pairs = pairsOf(plan, literalPath(argv[1]));
  long renamed = 0;
  for (const auto& [source, target] : pairs) {
    if (!::MoveFileExW(source.c_str(), target.c_str(), 0)) {
      std::fprintf(stderr, "volra_bench_move_loop: rename %ld failed (error %lu)\n", renamed + 1, ::GetLastError());
      return 1;
    }
    ++renamed;
  }
  std::printf("%ld renames\n", renamed);
  return 0;
}
