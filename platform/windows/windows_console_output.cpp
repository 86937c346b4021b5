/*
 * Turns the program's text into what its destination takes: UTF-16 with terminal sequences for a
 * console, bytes with CR LF line ends for a file or pipe. Both kinds gather output in a string and
 * push it out when a write brings it to kFlushAt, on flush() and on destruction. On a console,
 * text, clearing and line ends pass through the screen model, and what the model returns is
 * gathered. Colours bypass that string and act on the console at once, so their order against the
 * text has to be kept by flushing.
 */
#include "platform/windows/windows_console_output.h"

#include <cstddef>
#include <string>

#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_console_guard.h"
#include "terminal/screen_model.h"
#include "terminal/terminal_glyph.h"

namespace volra::windows_host {
namespace {

constexpr std::size_t kFlushAt = 8192;
constexpr WORD kForeground = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

// Writes every byte to a file or pipe; what cannot be written is dropped.
void writeAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    // WriteFile may take only part of the bytes, so the next round goes on from done. A success
    // that took nothing also ends the loop, which would otherwise never finish.
    if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0) return;
    done += n;
  }
}

// The UTF-16 form of the model's bytes, which are UTF-8 glyphs and ASCII
// sequences; anything else would show as U+FFFD.
std::wstring wideOf(const std::string& utf8) {
  // The first call only measures, and the second fills a string of exactly that length. Empty
  // input or a failed conversion gives the empty string.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// The console's visible height, when it has fewer rows than the window.
int windowRows(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(screen, &info)) {
    // Both edges belong to the window, hence the + 1: Top 5 and Bottom 24 make 20 rows. A taller
    // window, or one whose size cannot be read, counts as kRows.
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (rows > 0 && rows < ScreenModel::kRows) return rows;
  }
  return ScreenModel::kRows;
}

class ConsoleScreen final : public ConsoleOutput {
 public:
  ConsoleScreen(HANDLE screen, ConsoleGuard& guard)
      : screen_(screen), guard_(guard), model_(windowRows(screen), [](std::string_view c) {
          return terminalGlyph(c, TerminalCharset::utf8, windowsCp932());
        }) {}
  ~ConsoleScreen() override { flush(); }

  void clear() override { gathered_ += model_.clear(); }
  void setColour(Colour c) override {
    // The attribute applies to whatever the console is sent from now on, so text gathered under
    // the old colour must go out first.
    flush();
    const WORD normal = guard_.normalAttributes();
    ::SetConsoleTextAttribute(screen_, c == Colour::yellow ? yellowOn(normal) : normal);
  }
  void write(std::string_view text) override {
    gathered_ += model_.write(text);
    if (gathered_.size() >= kFlushAt) flush();
  }
  void lineEnd() override { gathered_ += model_.lineEnd(); }
  void bell() override { gathered_ += '\x07'; }
  void atKeyPoll() override { flush(); }
  void flush() override {
    if (!gathered_.empty()) {
      const std::wstring wide = wideOf(gathered_);
      std::size_t done = 0;
      while (done < wide.size()) {
        DWORD n = 0;
        // done counts UTF-16 units, not bytes of gathered_. After a failure the rest is given up
        // and gathered_ is still cleared, so a later flush never repeats text already shown.
        if (!::WriteConsoleW(screen_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n, nullptr) ||
            n == 0) {
          break;
        }
        done += n;
      }
      gathered_.clear();
    }
    guard_.setMidLine(model_.column() != 1);
  }

 private:
  HANDLE screen_;
  // Must outlive this object, since the destructor's flush still uses it.
  ConsoleGuard& guard_;
  ScreenModel model_;
  std::string gathered_;
};

class RedirectedOutput final : public ConsoleOutput {
 public:
  explicit RedirectedOutput(HANDLE file) : file_(file) {}
  ~RedirectedOutput() override { flush(); }

  void clear() override {}
  void setColour(Colour) override {}
  void write(std::string_view text) override {
    for (const char c : text) {
      if (c == '\r' || c == '\n') {
        // Each control byte is replaced by itself, without looking at its neighbour: "A", CR, LF,
        // "B" comes out as A, CR LF, CR LF, B.
        gathered_ += "\r\n";
      } else {
        gathered_ += c;
      }
    }
    if (gathered_.size() >= kFlushAt) flush();
  }
  void lineEnd() override { gathered_ += "\r\n"; }
  void bell() override { gathered_ += '\x07'; }
  void atKeyPoll() override {}
  void flush() override {
    writeAll(file_, gathered_);
    gathered_.clear();
  }

 private:
  HANDLE file_;
  std::string gathered_;
};

}  // namespace

// Clears all four foreground bits, intensity included, and keeps the rest: 0x1F (bright white on
// blue) becomes 0x16.
WORD yellowOn(WORD normal) { return static_cast<WORD>((normal & ~kForeground) | FOREGROUND_RED | FOREGROUND_GREEN); }

std::unique_ptr<ConsoleOutput> consoleOutput(HANDLE screen, ConsoleGuard& guard) {
  return std::make_unique<ConsoleScreen>(screen, guard);
}

std::unique_ptr<ConsoleOutput> redirectedOutput(HANDLE file) { return std::make_unique<RedirectedOutput>(file); }

}  // namespace volra::windows_host
