// console_probe: a few console calls made the way volra.exe makes them, with
// none of volra in between, to tell the console's faults from the
// program's.  Not part of volra; console_under_wine.sh runs it in a tmux
// pane and reads the pane.
//
// The console is taken as WindowsTerminal takes it: output with virtual-
// terminal processing and DISABLE_NEWLINE_AUTO_RETURN, input raw (no
// processed input, no line input, no echo).  Each case writes with
// WriteConsoleW, then waits `kLingerMs` so that the pane can be read:
//   bell   "bell" and three BEL characters: a console that processes
//          output sounds (or passes on) three bells.
//   up     four rows, then CSI 3 A, CR and "HOME": the cursor goes up three
//          rows, so HOME overwrites the first row.
//   keys   polls the input for 3 seconds, as volra does between records
//          (GetNumberOfConsoleInputEvents, then ReadConsoleInputW), and
//          writes "key N" for each key pressed with the character's code
//          N; ends with "keys done".
//   edge   the bytes volra.exe writes for an 80-column table line whose
//          last two columns hold "①", after "← → № ⅰ" in its columns 32
//          to 39: each such character of uncertain width as the window
//          model writes it (ECH 2, the glyph, CHA to the column after
//          it), then CR LF "next".  A console that takes ECH and CHA as
//          sequences shows the line as one row with "next" below it; one
//          that counts their characters as cells of the row breaks it.
// Exits 0, or 2 for an unknown case.

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr DWORD kLingerMs = 1500;
constexpr DWORD kKeysMs = 3000;
constexpr DWORD kPollMs = 50;

HANDLE gIn;
HANDLE gOut;

void write(std::wstring_view text) {
  DWORD n = 0;
  ::WriteConsoleW(gOut, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

void takeConsole() {
  DWORD mode = 0;
  if (::GetConsoleMode(gOut, &mode)) {
    ::SetConsoleMode(gOut, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                               ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
  }
  if (::GetConsoleMode(gIn, &mode)) {
    ::SetConsoleMode(gIn, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                     ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  }
}

void pollKeys() {
  for (DWORD waited = 0; waited < kKeysMs; waited += kPollMs) {
    DWORD count = 0;
    while (::GetNumberOfConsoleInputEvents(gIn, &count) && count > 0) {
      INPUT_RECORD record;
      DWORD read = 0;
      if (!::ReadConsoleInputW(gIn, &record, 1, &read) || read == 0) break;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (record.EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar == 0) continue;
      write(L"key " + std::to_wstring(static_cast<unsigned>(key.uChar.UnicodeChar)) + L"\r\n");
    }
    ::Sleep(kPollMs);
  }
  write(L"keys done\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  gIn = ::GetStdHandle(STD_INPUT_HANDLE);
  gOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
  takeConsole();
  const std::string_view which = argc > 1 ? argv[1] : "";
  if (which == "bell") {
    write(L"bell\a\a\a\r\n");
  } else if (which == "up") {
    write(L"row 1\r\nrow 2\r\nrow 3\r\nrow 4\x1b[3A\rHOME\r\n");
  } else if (which == "keys") {
    pollKeys();
  } else if (which == "edge") {
    std::wstring row = L"92/10/05 12:34:56 RECV FOO.LZH ";
    int column = 32;
    for (const wchar_t c : std::wstring_view(L"\u2190\u2192\u2116\u2170")) {
      column += 2;
      row += L"\x1b[2X" + std::wstring(1, c) + L"\x1b[" + std::to_wstring(column) + L"G";
    }
    write(row + std::wstring(39, L'x') + L"\x1b[2X\u2460\r\nnext\r\n");
  } else {
    std::fprintf(stderr, "usage: console_probe bell|up|keys|edge\n");
    return 2;
  }
  ::Sleep(kLingerMs);
  return 0;
}
