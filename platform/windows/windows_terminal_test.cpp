// The Windows terminal over redirected input and output (pipes and files),
// with the console above it: the keys of console input records, the stop
// request, and what the host platform tells of standard output that is
// missing or fails.  The console window itself is tried under wine in a
// terminal (tests/windows/).

#include "platform/windows/windows_terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/windows/windows_charset.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_handle.h"
#include "platform/windows/windows_stop.h"
#include "services/host_platform.h"
#include "terminal/screen_model.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"

namespace volra {
namespace {

using ::volra::testing::sjis;
using ::volra::testing::TempDir;
using windows_host::UniqueHandle;

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
  Pipe() {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, nullptr, 1 << 20)) std::abort();
    read = UniqueHandle(r);
    write = UniqueHandle(w);
  }
  void put(const std::string& bytes) {
    DWORD n = 0;
    if (!::WriteFile(write.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) std::abort();
  }
  // Everything written until the write side was closed.
  std::string drain() {
    write.reset();
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(read.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return out;
  }
};

// The console as the host platform makes it: over the Windows terminal of
// the handles given, which it puts back when it goes.
std::unique_ptr<HostTerminal> terminalOf(HANDLE input, HANDLE output) {
  return std::make_unique<windows_host::WindowsTerminal>(input, output);
}

std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunFailure& failure) {
    return "failure: " + failure.message;
  } catch (const RunEnd&) {
    return "end";
  } catch (const RunStopped&) {
    return "end";  // a stop request ends the run as well (RunStopped: see the test below)
  }
  return "(none)";
}

TEST(WindowsConsoleRedirected, OutputIsTheExactBytesWithCrLf) {
  Pipe keys;
  Pipe screen;
  keys.write.reset();
  {
    Console console(terminalOf(keys.read.get(), screen.write.get()));
    EXPECT_FALSE(console.interactive());
    console.clearScreen();
    console.setColour(Colour::yellow);
    console.writeText(sjis("認識名 : A\rB\nC\r\n"));
    console.beep();
    console.setColour(Colour::white);
    console.writeLine("Rename ?( Y/N/ESC ) :Y\x1d");
    console.writeLine("");
  }
  EXPECT_EQ(screen.drain(), sjis("認識名 : A\r\nB\r\nC\r\n\r\n") + "\x07" + "Rename ?( Y/N/ESC ) :Y\x1d\r\n\r\n");
}

// NO_COLOR set and not empty turns the console's colours off; TERM, which
// the console has no use for, changes nothing.
TEST(WindowsConsoleTraits, NoColourTurnsColoursOff) {
  struct Case {
    const char* noColour;  // nullptr: not set
    bool colours;
  };
  Pipe keys;
  Pipe screen;
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}}) {
    ASSERT_EQ(::_putenv_s("NO_COLOR", c.noColour == nullptr ? "" : c.noColour), 0);
    ASSERT_EQ(::_putenv_s("TERM", "dumb"), 0);
    const std::unique_ptr<HostTerminal> terminal = terminalOf(keys.read.get(), screen.write.get());
    EXPECT_EQ(terminal->screenTraits().colours, c.colours) << (c.noColour == nullptr ? "unset" : c.noColour);
    EXPECT_FALSE(terminal->screenTraits().plainLines);
  }
  ASSERT_EQ(::_putenv_s("NO_COLOR", ""), 0);
  ASSERT_EQ(::_putenv_s("TERM", ""), 0);
}

// One byte a key, for polls and reads alike; at the end of the input a poll
// ends the run and a read fails.
TEST(WindowsConsoleRedirected, KeysAreTheInputsBytes) {
  struct Case {
    const char* what;
    bool pollAtTheEnd;
    std::string ending;
  };
  for (const Case& c : {Case{"poll", true, "end"}, Case{"read", false, "failure: Input past end of file"}}) {
    Pipe keys;
    Pipe screen;
    keys.put("Y\x1b" + sjis("あ"));
    keys.write.reset();
    Console console(terminalOf(keys.read.get(), screen.write.get()));
    EXPECT_EQ(console.readKey().bytes(), "Y") << c.what;
    EXPECT_EQ(console.pollKey().bytes(), "\x1b") << c.what;
    EXPECT_EQ(console.readKey().bytes(), "\x82") << c.what;
    EXPECT_EQ(console.pollKey().bytes(), "\xa0") << c.what;
    EXPECT_EQ(failureOf([&] { (void)(c.pollAtTheEnd ? console.pollKey() : console.readKey()); }), c.ending) << c.what;
  }
}

// Without an input handle (GetStdHandle gave none) the input has ended, as
// an empty file's has: a poll ends the run and a read fails.
TEST(WindowsConsoleRedirected, MissingInputEndsAsAnEmptyFileDoes) {
  for (const HANDLE missing : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    Pipe screen;
    Console console(terminalOf(missing, screen.write.get()));
    EXPECT_EQ(failureOf([&] { (void)console.pollKey(); }), "end") << missing;
    EXPECT_EQ(failureOf([&] { (void)console.readKey(); }), "failure: Input past end of file") << missing;
  }
}

// Standard handles of the test's own for the code that asks GetStdHandle,
// put back when it goes.
class StandardHandles {
 public:
  StandardHandles(HANDLE input, HANDLE output, HANDLE error) {
    for (const auto& [id, handle] : {std::pair{STD_INPUT_HANDLE, input}, std::pair{STD_OUTPUT_HANDLE, output},
                                     std::pair{STD_ERROR_HANDLE, error}}) {
      saved_.emplace_back(id, ::GetStdHandle(id));
      ::SetStdHandle(id, handle);
    }
  }
  ~StandardHandles() {
    for (const auto& [id, handle] : saved_) ::SetStdHandle(id, handle);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

 private:
  std::vector<std::pair<DWORD, HANDLE>> saved_;
};

// A write that standard output does not take (a pipe whose reader has gone)
// ends the run, and nothing more is written; once the console has gone, the
// host platform tells standard error the system's words for it, and so it
// does for a process started without standard output at all, which runs
// nothing.  The exit code is 255.
TEST(WindowsStandardOutput, FailingOrMissingOutputIsToldOnStandardError) {
  struct Case {
    const char* what;
    bool handle;  // false: GetStdHandle gives none
  };
  for (const Case& c : {Case{"a pipe without its reader", true}, Case{"no handle", false}}) {
    SCOPED_TRACE(c.what);
    Pipe keys;
    Pipe screen;
    Pipe error;
    keys.write.reset();
    screen.read.reset();
    std::string line;
    {
      const StandardHandles handles(keys.read.get(), c.handle ? screen.write.get() : nullptr, error.write.get());
      const std::unique_ptr<HostPlatform> host = makeHostPlatform(0, nullptr);
      EXPECT_EQ(host->outputClosed(), !c.handle);
      int exitCode = kExitNormal;
      if (c.handle) {
        host->console().writeLine("A");
        try {
          host->console().flush();
          ADD_FAILURE() << "the write did not fail";
        } catch (const OutputFailure& failure) {
          line = "volra: cannot write standard output: " + failure.reason + "\r\n";
          ASSERT_FALSE(failure.reason.empty());
          EXPECT_EQ(std::string(".\r\n").find(failure.reason.back()), std::string::npos) << failure.reason;
          exitCode = kExitFailure;
        }
        EXPECT_THROW(host->console().flush(), OutputFailure) << "tried again";
      } else {
        line = "volra: standard output is closed\r\n";
      }
      EXPECT_EQ(host->finish(exitCode), kExitFailure);
    }
    EXPECT_EQ(error.drain(), line);
  }
}

// The system's words for a code it has none for are its number.
TEST(WindowsStandardOutput, ReasonWithoutTheSystemsWordsIsTheCode) {
  EXPECT_EQ(windows_host::systemReason(0x2000FFFF), "Windows error 536936447");
}

// A key read waits for the program's output to be shown first, and a file
// of keys is left just after the last key taken.
TEST(WindowsConsoleRedirected, OutputIsPushedBeforeAReadAndAFileIsGivenBack) {
  TempDir dir;
  dir.write("keys", "YNrest");
  const std::wstring path = windows_host::utf8ToWide(dir / "keys").value();
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  Pipe screen;
  {
    Console console(terminalOf(file.get(), screen.write.get()));
    console.writeText("Rename ?");
    EXPECT_EQ(console.readKey().bytes(), "Y");
    DWORD available = 0;
    ASSERT_TRUE(::PeekNamedPipe(screen.read.get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 8u) << "the prompt was not shown before the key was read";
    EXPECT_EQ(console.pollKey().bytes(), "N");
  }
  char rest[16];
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(file.get(), rest, sizeof rest, &n, nullptr));
  EXPECT_EQ(std::string(rest, n), "rest");
}

// Ctrl-Break (or the window closed) while the run waits for a key from a pipe
// that has none: the wait is cancelled and the run ends as a normal end.
TEST(WindowsConsoleStop, BreakEndsAWaitingRunAtItsKeyRead) {
  Pipe keys;
  Pipe screen;
  Console console(terminalOf(keys.read.get(), screen.write.get()));
  EXPECT_FALSE(windows_host::stopRequested());
  std::thread breaker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(windows_host::onConsoleEvent(CTRL_BREAK_EVENT));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { (void)console.readKey(); }), "end");
  breaker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(windows_host::stopRequested());
  // Every later look for a key ends the run too, keys waiting or not.
  keys.put("Y");
  EXPECT_EQ(failureOf([&] { (void)console.pollKey(); }), "end");
}

TEST(WindowsConsoleStop, StopIsReportedAsRunStopped) {
  Pipe keys;
  Pipe screen;
  keys.put("Y");
  Console console(terminalOf(keys.read.get(), screen.write.get()));
  EXPECT_TRUE(windows_host::onConsoleEvent(CTRL_BREAK_EVENT));
  try {
    (void)console.pollKey();
    ADD_FAILURE() << "no stop";
  } catch (const RunStopped& stop) {
    EXPECT_EQ(stop.signal, windows_host::kStopSignal);
  }
}

TEST(WindowsConsoleStop, OnlyTheEndingEventsAreStopRequests) {
  Pipe keys;
  Pipe screen;
  keys.put("Y");
  Console console(terminalOf(keys.read.get(), screen.write.get()));
  EXPECT_FALSE(windows_host::onConsoleEvent(0x1234));
  EXPECT_EQ(console.pollKey().bytes(), "Y");
  EXPECT_FALSE(windows_host::stopRequested());
}

INPUT_RECORD keyRecord(bool down, WORD virtualKey, wchar_t typed, WORD repeats = 1, DWORD controls = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeats;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = typed;
  record.Event.KeyEvent.dwControlKeyState = controls;
  return record;
}

struct RecordCase {
  const char* name;
  INPUT_RECORD record;
  std::vector<std::string> keys;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ConsoleRecords : public ::testing::TestWithParam<RecordCase> {};

// The keys the console makes of one input record: its bytes, typed at a
// terminal.
std::vector<std::string> keysOf(const INPUT_RECORD& record) {
  testing::FakeTerminal terminal;
  terminal.keysFromTerminal = true;
  terminal.input = {windows_host::terminalBytesOf(record)};
  Console console(terminal);
  std::vector<std::string> keys;
  try {
    for (;;) keys.push_back(console.readKey().bytes());
  } catch (const RunFailure&) {
  }
  return keys;
}

TEST_P(ConsoleRecords, GiveTheKeysATerminalWould) { EXPECT_EQ(keysOf(GetParam().record), GetParam().keys); }

INPUT_RECORD mouseRecord() {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    Records, ConsoleRecords,
    ::testing::Values(RecordCase{"UpperY", keyRecord(true, 'Y', L'Y', 1, SHIFT_PRESSED), {"Y"}},
                      RecordCase{"Enter", keyRecord(true, VK_RETURN, L'\r'), {"\r"}},
                      RecordCase{"Escape", keyRecord(true, VK_ESCAPE, L'\x1b'), {"\x1b"}},
                      RecordCase{"EscapeByItsKeyAlone", keyRecord(true, VK_ESCAPE, L'\0'), {"\x1b"}},
                      RecordCase{"CtrlCIsAnOrdinaryKey", keyRecord(true, 'C', L'\x03', 1, LEFT_CTRL_PRESSED), {"\x03"}},
                      RecordCase{"Hiragana", keyRecord(true, 0, L'\u3042'), {"\x82\xa0"}},
                      RecordCase{"HalfWidthKatakana", keyRecord(true, 0, L'\uff71'), {"\xb1"}},
                      RecordCase{"Up", keyRecord(true, VK_UP, L'\0'), {"\x1e"}},
                      RecordCase{"Down", keyRecord(true, VK_DOWN, L'\0'), {"\x1f"}},
                      RecordCase{"Right", keyRecord(true, VK_RIGHT, L'\0'), {"\x1c"}},
                      RecordCase{"Left", keyRecord(true, VK_LEFT, L'\0'), {"\x1d"}},
                      RecordCase{"HeldKeyRepeats", keyRecord(true, 'N', L'n', 3), {"n", "n", "n"}},
                      RecordCase{"ReleaseMakesNoKey", keyRecord(false, 'Y', L'y'), {}},
                      RecordCase{"AltCodeOnRelease", keyRecord(false, VK_MENU, L'\u00d7'), {"\x81\x7e"}},
                      RecordCase{"ShiftAloneMakesNoKey", keyRecord(true, VK_SHIFT, L'\0'), {}},
                      RecordCase{"FunctionKeyMakesNoKey", keyRecord(true, VK_F1, L'\0'), {}},
                      RecordCase{"CharacterShiftJisLacksMakesNoKey", keyRecord(true, 0, L'\u00e9'), {}},
                      RecordCase{"HalfOfASurrogatePairMakesNoKey", keyRecord(true, 0, L'\xd83d'), {}},
                      RecordCase{"MouseMakesNoKey", mouseRecord(), {}}),
    [](const ::testing::TestParamInfo<RecordCase>& testCase) { return std::string(testCase.param.name); });

TEST(ConsoleColours, YellowKeepsTheBackgroundOfTheStartAttributes) {
  struct Case {
    WORD normal;
    WORD yellow;
  };
  for (const Case& c : {Case{0x07, 0x06}, Case{0x0f, 0x06}, Case{0x1f, 0x16}, Case{0xf0, 0xf6}, Case{0x4e, 0x46}}) {
    EXPECT_EQ(windows_host::yellowOn(c.normal), c.yellow) << std::hex << c.normal;
  }
}

// Wine counts each character of these sequences as a cell of the row; the
// CR after a clear starts its row again where the cursor really is.
TEST(ConsoleRowRestarts, ACarriageReturnFollowsEachClearOnly) {
  struct Case {
    std::string_view bytes;
    std::string_view written;
  };
  const std::string clear =
      ScreenModel(ScreenModel::kRows, [](std::string_view c) { return TerminalGlyph{std::string(c)}; }).clear();
  for (const Case& c : {Case{"VOLRA\r\nTablefile", "VOLRA\r\nTablefile"},
                        Case{"\x1b"
                             "D\x1b[A\x1b"
                             "7\x1b[1;29r\x1b"
                             "8\x1b[H\x1b[2JVOLRA",
                             "\x1b"
                             "D\x1b[A\x1b"
                             "7\x1b[1;29r\x1b"
                             "8\x1b[H\x1b[2J\rVOLRA"},
                        Case{"A\x1b[H\x1b[2JB\x1b[H\x1b[2J", "A\x1b[H\x1b[2J\rB\x1b[H\x1b[2J\r"},
                        Case{"\x1b[H row 1", "\x1b[H row 1"}, Case{"\x1b[2J", "\x1b[2J"}, Case{"", ""}}) {
    EXPECT_EQ(windows_host::withRowRestarts(c.bytes), c.written) << c.bytes;
  }
  EXPECT_EQ(windows_host::withRowRestarts(clear), clear + "\r");
}

}  // namespace
}  // namespace volra
