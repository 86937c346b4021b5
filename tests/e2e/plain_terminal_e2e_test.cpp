// The built program on a pseudo-terminal of its own, read byte for byte,
// with the environment a user's terminal gives it: NO_COLOR, which asks for
// no colours, and a TERM that names no terminal able to take cursor moves,
// which gets plain lines; and the dry run's summary, which fits 80 columns
// and rings no bell.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// volra with args on a pseudo-terminal of 100 by 30 in a UTF-8 locale, with
// env on top; what it writes is read as it is.
class PtyRun {
 public:
  PtyRun(const TempDir& dir, const std::vector<std::string>& args, const Environment& env) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    termios t{};
    ::tcgetattr(slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as volra wrote them
    ::tcsetattr(slave, TCSANOW, &t);
    ChildSetup setup;
    setup.terminal = slave;
    setup.dir = dir.path();
    setup.environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"NO_COLOR", std::nullopt}};
    setup.environment.insert(setup.environment.end(), env.begin(), env.end());
    std::vector<std::string> argv{volraBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = startProcess(argv, setup);
    ::close(slave);
  }
  ~PtyRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitFor(pid_);
    }
    ::close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  void type(const std::string& bytes) const { (void)!::write(master_, bytes.data(), bytes.size()); }
  // Reads until what has been shown ends with `tail`; false after 10 s.
  bool waitForScreenEnding(const std::string& tail) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      shown_ += readUntilQuiet(master_, 10);
      if (shown_.ends_with(tail)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The exit code once the program has ended within 10 s (-1 otherwise),
  // with everything it wrote read.
  int exitCode() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<Ending> ending;
    while (!(ending = endedYet(pid_)) && std::chrono::steady_clock::now() < deadline) {
      shown_ += readUntilQuiet(master_, 10);
    }
    if (!ending) return -1;
    pid_ = -1;
    shown_ += readUntilQuiet(master_, 10);
    return ending->signalled ? -1 : ending->code;
  }
  const std::string& shown() const { return shown_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
};

const std::string kRecord = "92/10/05 12:34:56 RECV FOO.LZH";
constexpr char kDownload[] = "X2A05123.456";

// One record whose download file is there, so that the run asks at once.
void oneRecord(const TempDir& dir) {
  dir.write("MIXTURE", kRecord + "\r\n");
  dir.write(kDownload, "contents");
}

// Every SGR sequence (a colour, or the colours reset) in bytes.
std::vector<std::string> colourSequences(const std::string& bytes) {
  static const std::regex kSgr("\x1b\\[[0-9;]*m");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kSgr); it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// With NO_COLOR set and not empty no colour sequence is sent, from the start
// of the run to the terminal put back; the same run without it shows its
// question in yellow.
TEST(TerminalEnvironment, NoColorSendsNoColourSequence) {
  struct Case {
    const char* what;
    std::optional<std::string> noColor;
    bool colours;
  };
  for (const Case& c :
       {Case{"NO_COLOR=1", "1", false}, Case{"NO_COLOR empty", "", true}, Case{"NO_COLOR unset", std::nullopt, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    oneRecord(dir);
    PtyRun run(dir, {}, {{"TERM", "xterm"}, {"NO_COLOR", c.noColor}});
    ASSERT_TRUE(run.waitForScreenEnding("Rename ?( Y/N/ESC ) :Y\x1b[D")) << run.shown();
    run.type("Y");
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(dir.read("FOO.LZH"), "contents");
    const std::vector<std::string> sequences = colourSequences(run.shown());
    if (c.colours) {
      EXPECT_NE(std::find(sequences.begin(), sequences.end(), "\x1b[33m"), sequences.end()) << run.shown();
    } else {
      EXPECT_TRUE(sequences.empty()) << sequences.front();
      EXPECT_NE(run.shown().find("\x1b["), std::string::npos) << "the window's cursor moves are still sent";
    }
  }
}

// A TERM that names no terminal able to take cursor moves gets the lines of
// redirected output, in UTF-8 as the locale says, with no escape sequence at
// all; the keys are still read raw: a "Y" with no Enter answers.
TEST(TerminalEnvironment, DumbTerminalGetsPlainLinesInItsCharsetAndRawKeys) {
  for (const std::optional<std::string>& term :
       {std::optional<std::string>("dumb"), std::optional<std::string>("unknown"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    SCOPED_TRACE(term ? "TERM=" + *term : "TERM unset");
    TempDir dir;
    oneRecord(dir);
    PtyRun run(dir, {}, {{"TERM", term}});
    const std::string question =
        "VOLRA ver1.07 Nimbal Binary_file convertor (X*.* ←→ filename)\r\n\r\n"
        "Tablefile : MIXTURE\r\n" +
        kRecord +
        "\r\n認識名 : FOO.LZH\r\n"
        "変換   : X2A05123.456 → FOO.LZH\r\n"
        "Rename ?( Y/N/ESC ) :Y";
    ASSERT_TRUE(run.waitForScreenEnding(question)) << run.shown();
    run.type("Y");
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.shown(), question + "Y\x07\r\n");  // the key, the bell, and the line the restore ends
    EXPECT_EQ(dir.read("FOO.LZH"), "contents");
  }
}

// The dry run on a terminal: no bell (a real run rings one at each rename), and each line of its summary within 80
// columns, on a terminal wider than that.  It polls the terminal's keys and
// waits for none.
TEST(TerminalEnvironment, DryRunSummaryFitsEightyColumnsAndRingsNoBell) {
  for (const char* term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    std::string table;
    for (int s = 50; s <= 59; ++s) {
      table += "92/10/05 12:34:" + std::to_string(s) + " RECV LONGNAME" + std::to_string(s) + ".LZH\r\n";
      if (s % 3 != 0) dir.write("X2A05123.4" + std::to_string(s), "");
    }
    dir.write("MIXTURE", table);
    PtyRun run(dir, {"--dry-run"}, {{"TERM", term}});
    EXPECT_EQ(run.exitCode(), 0) << run.shown();
    const std::string& shown = run.shown();
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    const std::size_t from = shown.find("Dry run: ");
    ASSERT_NE(from, std::string::npos) << shown;
    // The summary's lines, the sequences the window may send among them left out.
    const std::string summary = std::regex_replace(shown.substr(from), std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < summary.size();) {
      const std::size_t end = summary.find("\r\n", at);
      if (end == std::string::npos) break;
      lines.push_back(summary.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_EQ(lines.size(), 2u) << summary;
    EXPECT_EQ(lines[0], "Dry run: 7 files would be renamed,");
    EXPECT_EQ(lines[1], "3 download files are missing, 0 records found no free name.");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
}  // namespace volra::testing
