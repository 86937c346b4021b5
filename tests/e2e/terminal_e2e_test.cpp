// The built program in a real terminal: a tmux pane (100 by 30 unless a test
// says otherwise), in a UTF-8 locale unless a test sets another, with keys
// typed into it and its screen read back as tmux shows it.  The pane runs a
// script that records the terminal's settings (stty -g) before and after the
// program and its exit code, or, for stopping and continuing, an interactive
// shell.  The EUC-JP terminal is a pseudo-terminal read byte for byte, since
// tmux itself speaks UTF-8 only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

// Runs a program and returns what it wrote to standard output.
std::string output(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "";
  ChildSetup setup;
  setup.output = out[1];
  setup.environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TMUX", std::nullopt}};
  const pid_t pid = startProcess(argv, setup);
  ::close(out[1]);
  const std::string text = readAll(out[0]);
  ::close(out[0]);
  waitFor(pid);
  return text;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// tmux shows the arrows one column wide, each in the two columns the window
// gives it, the second blank.
constexpr char kBanner[] = "VOLRA ver1.07 Nimbal Binary_file convertor (X*.* ← →  filename)";
constexpr char kRenamePrompt[] = "Rename ?( Y/N/ESC ) :Y";
constexpr char kQuitPrompt[] = "Quit ?( Y/N ) :Y";

// How the pane is set up for a run.
struct Pane {
  int columns = 100;
  int rows = 30;
  // A shell line that sets the locale volra runs in.
  std::string locale = "export LANG=C.UTF-8 LC_ALL=C.UTF-8";
  // Shell commands run just before volra, and a command whose output is
  // piped into volra instead of the terminal's keys.
  std::string before;
  std::string feed;
};

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// One tmux server of its own, with one pane that runs `command` in `dir`.
class TmuxPane {
 public:
  TmuxPane(const TempDir& dir, int columns, int rows, const std::string& command) : socket_(dir / "tmux.socket") {
    tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", dir.path(), command});
  }
  ~TmuxPane() { tmux({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The pane's lines, its history included; with colours as SGR sequences
  // when `withColours`.
  std::vector<std::string> lines(bool withColours = false) const {
    std::vector<std::string> args{"capture-pane", "-p", "-S", "-"};
    if (withColours) args.push_back("-e");
    return splitLines(tmux(args));
  }
  // The rows of the pane as they are shown now, every one of them.
  std::vector<std::string> rows() const {
    std::vector<std::string> shown = splitLines(tmux({"capture-pane", "-p"}));
    shown.resize(static_cast<std::size_t>(std::stoi(tmux({"display-message", "-p", "#{pane_height}"}))));
    return shown;
  }
  // The line the cursor is on and its column (1-based).
  std::pair<std::string, int> cursor() const {
    const auto [x, y] = cursorPlace();
    const std::vector<std::string> visible = rows();
    const std::string line =
        y >= 1 && y <= static_cast<int>(visible.size()) ? visible[static_cast<std::size_t>(y - 1)] : "";
    return {line, x};
  }
  // The cursor's column and row, both 1-based.
  std::pair<int, int> cursorPlace() const {
    std::istringstream in(tmux({"display-message", "-p", "#{cursor_x} #{cursor_y}"}));
    int x = -1;
    int y = -1;
    in >> x >> y;
    return {x + 1, y + 1};
  }
  void keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  void resize(int columns, int rows) const {
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  // The pane's terminal device and the process that runs in it.
  std::string tty() const { return splitLines(tmux({"display-message", "-p", "#{pane_tty}"})).at(0); }
  pid_t process() const { return std::stoi(tmux({"display-message", "-p", "#{pane_pid}"})); }
  int count(const std::string& line) const {
    int n = 0;
    for (const auto& l : lines()) n += l == line;
    return n;
  }
  // Each waits up to 10 s and says whether it happened.
  bool waitForLine(const std::string& line) const {
    return waitUntil([&] { return count(line) >= 1; });
  }
  bool waitForCursorOn(const std::string& line) const {
    return waitUntil([&] { return cursor().first == line; });
  }
  // Waits for the rename prompt of the record shown as `recordLine`.
  bool waitForPrompt(const std::string& recordLine) const {
    return waitUntil([&] { return count(recordLine) == 1 && cursor().first == kRenamePrompt; });
  }
  std::string screen() const {
    std::string s;
    for (const auto& l : lines()) s += l + "\n";
    return s;
  }

 private:
  std::string tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"tmux", "-u", "-f", "/dev/null", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return output(argv);
  }

  std::string socket_;
};

// A pane that runs volra from a script, which records the terminal's
// settings (stty -g) before and after volra and its exit code.
class TerminalRun : public TmuxPane {
 public:
  TerminalRun(const TempDir& dir, const std::vector<std::string>& args, const Pane& pane = {})
      : TmuxPane(dir, pane.columns, pane.rows, script(dir, args, pane)), dir_(dir) {}

  const TempDir& dir() const { return dir_; }
  // Waits for the script to record the settings after the run.
  bool waitForEnd() const {
    return waitUntil([&] {
      const std::string after = dir_.read("stty.after");
      return !after.empty() && after.back() == '\n';
    });
  }

 private:
  static std::string script(const TempDir& dir, const std::vector<std::string>& args, const Pane& pane) {
    std::string command = quoted(volraBinary());
    for (const auto& a : args) command.append(" ").append(quoted(a));
    dir.write("run.sh",
              pane.locale +
                  "\n"
                  "trap : INT\n"  // the script lives on when a typed Ctrl-C stops volra
                  "stty -g > stty.before\n" +
                  pane.before + "\n" + (pane.feed.empty() ? "" : pane.feed + " | ") +
                  "sh -c 'echo $$ > volra.pid; exec \"$0\" \"$@\"' " + command +
                  "\n"
                  "echo $? > volra.rc\n"
                  "stty -g > stty.after\n"
                  "echo END\n"
                  "exec sleep 600\n");
    return "sh run.sh";
  }

  const TempDir& dir_;
};

// The colour in effect where `text` starts on a line captured with its
// colours: the last SGR sequence before it, or "" for none.
std::string colourAt(const std::string& line, const std::string& text) {
  const std::size_t at = line.find(text);
  const std::size_t sgr = line.rfind("\x1b[", at);
  if (at == std::string::npos || sgr == std::string::npos) return "";
  return line.substr(sgr, line.find('m', sgr) + 1 - sgr);
}

// The colour in effect where `text` first starts in a capture with colours:
// the last SGR sequence before it on any line, since tmux sends one only
// where the colour changes; "" for none.
std::string colourInForce(const std::vector<std::string>& capture, const std::string& text) {
  std::string all;
  for (const auto& l : capture) all += l + "\n";
  const std::size_t at = all.find(text);
  if (at == std::string::npos) return "";
  const std::size_t sgr = all.rfind("\x1b[", at);
  if (sgr == std::string::npos) return "";
  return all.substr(sgr, all.find('m', sgr) + 1 - sgr);
}

bool haveTmux() { return output({"tmux", "-V"}).rfind("tmux", 0) == 0; }

std::string record(int second, const std::string& name) {
  return "92/10/05 12:34:" + std::to_string(second) + " RECV " + name + "\r\n";
}
std::string download(int second) { return "X2A05123.4" + std::to_string(second); }
std::string declined(int second, const std::string& name) {
  return "変換しませんでした       : " + download(second) + "→ " + name;
}

TEST(TerminalRun, PromptsShowInUtf8AndKeysAreReadRaw) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string longLine = "92/10/05 12:34:56 " + std::string(72, '-');  // 90 columns
  const std::string fullLine = "92/10/05 12:34:56 " + std::string(62, '=');  // 80 columns
  dir.write("MIXTURE", longLine + "\r\n" + fullLine + "\r\n" + record(51, "FOO.LZH") + record(52, "BAR.LZH") +
                           record(53, "BAZ.LZH") + record(54, "QUX.LZH") + record(55, "QUUX.LZH"));
  for (int s = 51; s <= 55; ++s) dir.write(download(s), "");
  TerminalRun run(dir, {});

  ASSERT_TRUE(run.waitForCursorOn(kRenamePrompt)) << run.screen();
  const std::vector<std::string> start = run.lines();
  std::size_t top = 0;
  while (top < start.size() && start[top] != kBanner) ++top;
  ASSERT_LT(top + 9, start.size()) << run.screen();
  const std::vector<std::string> expected{kBanner,
                                          "",
                                          "Tablefile : MIXTURE",
                                          longLine.substr(0, 80),  // the window wraps at 80 in a wider terminal
                                          longLine.substr(80),
                                          fullLine,  // its line end adds no blank row
                                          "92/10/05 12:34:51 RECV FOO.LZH",
                                          "認識名 : FOO.LZH",
                                          "変換   : X2A05123.451 →  FOO.LZH",
                                          kRenamePrompt};
  EXPECT_EQ(
      std::vector<std::string>(start.begin() + static_cast<long>(top), start.begin() + static_cast<long>(top) + 10),
      expected);
  EXPECT_EQ(run.cursor(), std::make_pair(std::string(kRenamePrompt), 22));  // on the "Y"
  bool yellow = false;
  for (const auto& l : run.lines(true)) yellow = yellow || l.find("\x1b[33m認識名 : FOO.LZH") != std::string::npos;
  EXPECT_TRUE(yellow) << "the names are not shown in yellow";

  // Ctrl-C is a key like any other: not shown, the rename declined, the run
  // going on.
  run.keys({"C-c"});
  ASSERT_TRUE(run.waitForPrompt("92/10/05 12:34:52 RECV BAR.LZH")) << run.screen();
  EXPECT_EQ(run.count(declined(51, "FOO.LZH")), 1) << run.screen();
  EXPECT_EQ(run.count(kRenamePrompt), 2) << run.screen();

  // An arrow key is a cursor key, not the ESC that opens the quit dialogue.
  run.keys({"Up"});
  ASSERT_TRUE(run.waitForPrompt("92/10/05 12:34:53 RECV BAZ.LZH")) << run.screen();
  EXPECT_EQ(run.count(declined(52, "BAR.LZH")), 1) << run.screen();
  EXPECT_EQ(run.count(kQuitPrompt), 0) << run.screen();

  // A typed Japanese character overwrites the "Y".
  run.keys({"-l", "あ"});
  ASSERT_TRUE(run.waitForPrompt("92/10/05 12:34:54 RECV QUX.LZH")) << run.screen();
  EXPECT_EQ(run.count("Rename ?( Y/N/ESC ) :あ"), 1) << run.screen();
  EXPECT_EQ(run.count(declined(53, "BAZ.LZH")), 1) << run.screen();

  // ESC opens the quit dialogue; "N" is shown over its "Y" and the run goes on.
  run.keys({"Escape"});
  ASSERT_TRUE(run.waitForCursorOn(kQuitPrompt)) << run.screen();
  EXPECT_EQ(run.cursor(), std::make_pair(std::string(kQuitPrompt), 16));
  run.keys({"N"});
  ASSERT_TRUE(run.waitForPrompt("92/10/05 12:34:55 RECV QUUX.LZH")) << run.screen();
  EXPECT_EQ(run.count("Quit ?( Y/N ) :N"), 1) << run.screen();

  // ESC and "Y" end the run normally.
  run.keys({"Escape"});
  ASSERT_TRUE(run.waitForCursorOn(kQuitPrompt)) << run.screen();
  run.keys({"Y"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  EXPECT_EQ(run.count("Quit ?( Y/N ) :Y"), 1) << run.screen();
  EXPECT_EQ(dir.read("volra.rc"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  EXPECT_TRUE(dir.exists(download(55)));  // nothing was renamed
}

TEST(TerminalRun, FailureEndingWaitsForAKeyAndRestoresTheTerminal) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  dir.write(download(51), "");
  ASSERT_EQ(::mkdir((dir / "FOO.LZH").c_str(), 0700), 0);  // a directory holds the target name
  TerminalRun run(dir, {"-N"});

  ASSERT_TRUE(run.waitForLine("Hit any key to return to system")) << run.screen();
  EXPECT_EQ(run.count("File already exists"), 1) << run.screen();
  EXPECT_TRUE(dir.read("volra.rc").empty());  // still waiting for the key
  run.keys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  EXPECT_EQ(dir.read("volra.rc"), "255\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  // Whatever the shell writes afterwards is in the default colour.
  for (const auto& l : run.lines(true)) {
    if (l.find("END") != std::string::npos) {
      EXPECT_NE(colourAt(l, "END"), "\x1b[33m") << l;
    }
  }
}

TEST(TerminalRun, SigtermAtAPromptRestoresTheTerminal) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  dir.write(download(51), "");
  TerminalRun run(dir, {});

  ASSERT_TRUE(run.waitForCursorOn(kRenamePrompt)) << run.screen();
  const pid_t volra = std::stoi(dir.read("volra.pid"));
  ASSERT_EQ(::kill(volra, SIGTERM), 0);
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  EXPECT_EQ(dir.read("volra.rc"), std::to_string(128 + SIGTERM) + "\n");  // ended by the signal
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  bool endShown = false;
  for (const auto& l : run.lines(true)) {
    if (l.find("END") == std::string::npos) continue;
    endShown = true;
    EXPECT_NE(colourAt(l, "END"), "\x1b[33m") << "left in yellow: " << l;
  }
  EXPECT_TRUE(endShown) << run.screen();
}

// ---- The charset ------------------------------------------------------------

struct LocaleCase {
  const char* name;
  std::string locale;  // the shell line that sets it
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleOfATerminal : public ::testing::TestWithParam<LocaleCase> {};

// Only C, C.UTF-8 and POSIX are installed here; the terminal is UTF-8.
TEST_P(LocaleOfATerminal, JapaneseIsShownInUtf8) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  dir.write(download(51), "");
  Pane pane;
  pane.locale = GetParam().locale;
  TerminalRun run(dir, {}, pane);
  ASSERT_TRUE(run.waitForCursorOn(kRenamePrompt)) << run.screen();
  EXPECT_EQ(run.count(kBanner), 1) << run.screen();
  EXPECT_EQ(run.count("認識名 : FOO.LZH"), 1) << run.screen();
  EXPECT_EQ(run.count("変換   : X2A05123.451 →  FOO.LZH"), 1) << run.screen();
  run.keys({"Escape"});
  ASSERT_TRUE(run.waitForCursorOn(kQuitPrompt)) << run.screen();
  run.keys({"Y"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleOfATerminal,
    ::testing::Values(LocaleCase{"LangUnset", "unset LANG LC_ALL LC_CTYPE"},
                      LocaleCase{"UninstalledJapaneseUtf8", "unset LC_ALL LC_CTYPE; export LANG=ja_JP.UTF-8"},
                      LocaleCase{"CLocale", "unset LANG LC_CTYPE; export LC_ALL=C"}),
    [](const ::testing::TestParamInfo<LocaleCase>& testCase) { return std::string(testCase.param.name); });

// volra on a pseudo-terminal of its own, with the environment given; the
// bytes it writes are read as they are.
class PtyRun {
 public:
  PtyRun(const TempDir& dir, const std::vector<std::pair<const char*, const char*>>& env) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    termios t{};
    ::tcgetattr(slave_, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave_, TCSANOW, &t);
    ChildSetup setup;
    setup.terminal = slave_;
    setup.dir = dir.path();
    for (const auto& [name, value] : env) {
      setup.environment.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
    }
    pid_ = startProcess({volraBinary()}, setup);
    ::close(slave_);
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
    return waitUntil([&] {
      readWaiting();
      return shown_.ends_with(tail);
    });
  }
  // The exit code, once the program has ended.
  int exitCode() {
    const Ending ending = waitFor(pid_);
    pid_ = -1;
    readWaiting();
    return ending.signalled ? -1 : ending.code;
  }
  const std::string& shown() const { return shown_; }

 private:
  void readWaiting() { shown_ += readUntilQuiet(master_, 10); }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
};

// ①, an NEC extension, has no EUC-JP form; the arrows, of ambiguous width,
// are given their two columns explicitly.
TEST(TerminalRun, EucJpUnderAnEucJpLocaleName) {
  TempDir dir;
  dir.write("MIXTURE", sjis("92/10/05 12:34:51 RECV FOO.LZH ①\r\n"));
  dir.write(download(51), "");
  PtyRun run(dir, {{"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", "ja_JP.eucJP"}});
  const std::string prompt = "Rename ?( Y/N/ESC ) :Y\x1b[D";
  ASSERT_TRUE(run.waitForScreenEnding(prompt)) << run.shown();
  const std::string& screen = run.shown();
  EXPECT_NE(screen.find("(X*.* \x1b[2X\xa2\xab\x1b[52G\x1b[2X\xa2\xaa\x1b[54G filename)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("92/10/05 12:34:51 RECV FOO.LZH ??\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\xc7\xa7\xbc\xb1\xcc\xbe : FOO.LZH\r\n"), std::string::npos) << screen;  // 認識名
  run.type("\xa4\xa2");  // あ, typed in EUC-JP: not a "Y", so the rename is declined
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_NE(run.shown().find(prompt + "\xa4\xa2"), std::string::npos) << run.shown();
  EXPECT_EQ(dir.read("VOLRA105.ERR"), sjis("No conv. : X2A05123.451→FOO.LZH\r\n"));
}

// ---- Small windows --------------------------------------------------------------

// Characters of ambiguous width, which tmux shows one column wide.
const std::string kSymbols = "○△□αβγ→←★";

std::string longRecord(int second, const std::string& name) {
  return "92/10/05 12:34:" + std::to_string(second) + " RECV " + name + " cc" + kSymbols + kSymbols + kSymbols +
         "ABCDEFGHIJ" + kSymbols + kSymbols + "END";
}

std::string withoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

// True when the pane shows every character of `line` in order, as one run
// of text across its lines (blanks aside: tmux fills the second column of
// each symbol with one).
bool showsWhole(const TmuxPane& pane, const std::string& line) {
  std::string all;
  for (const auto& l : pane.lines()) all += withoutBlanks(l);
  return all.find(withoutBlanks(line)) != std::string::npos;
}

struct WindowCase {
  const char* name;
  int columns;  // at the start
  int rows;
  bool resizedToSixtyByTwenty;  // at the first prompt
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class SmallWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SmallWindow, LosesNoCharacterOfALongLine) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const WindowCase& c = GetParam();
  TempDir dir;
  dir.write("MIXTURE", sjis(longRecord(51, "FOO.LZH") + "\r\n" + longRecord(52, "BAR.LZH") + "\r\n"));
  dir.write(download(51), "");
  dir.write(download(52), "");
  Pane pane;
  pane.columns = c.columns;
  pane.rows = c.rows;
  TerminalRun run(dir, {}, pane);
  ASSERT_TRUE(run.waitForCursorOn(kRenamePrompt)) << run.screen();
  if (c.resizedToSixtyByTwenty) {
    run.resize(60, 20);
    ASSERT_TRUE(waitUntil([&] { return run.rows().size() == 20; }));
  } else {
    EXPECT_TRUE(showsWhole(run, longRecord(51, "FOO.LZH"))) << run.screen();
  }
  run.keys({"N"});
  ASSERT_TRUE(waitUntil([&] {
    return run.count("Rename ?( Y/N/ESC ) :N") == 1 && run.cursor().first == kRenamePrompt;
  })) << run.screen();
  EXPECT_TRUE(showsWhole(run, longRecord(52, "BAR.LZH"))) << run.screen();
  EXPECT_EQ(run.cursor(), std::make_pair(std::string(kRenamePrompt), 22));
  EXPECT_EQ(run.rows().back(), "");  // the last row is left alone on a small window too
  EXPECT_TRUE(showsWhole(run, declined(51, "FOO.LZH"))) << run.screen();
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallWindow,
                         ::testing::Values(WindowCase{"SixtyByTwenty", 60, 20, false},
                                           WindowCase{"ResizedToSixtyByTwenty", 100, 30, true},
                                           WindowCase{"FortyByTen", 40, 10, false}),
                         [](const ::testing::TestParamInfo<WindowCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// A double-width character that would straddle the fold goes to the next
// line whole: no line is wider than the terminal less one, and none starts
// with a blank.
struct FoldCase {
  const char* name;
  int columns;
  int rows;
  std::vector<std::string> lines;  // the record's lines on the terminal
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class FoldOfANarrowWindow : public ::testing::TestWithParam<FoldCase> {};

std::string aa(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "あ";
  return s;
}

TEST_P(FoldOfANarrowWindow, DoubleWidthCharactersFoldWhole) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const FoldCase& c = GetParam();
  TempDir dir;
  const std::string line = "92/10/05 12:00:00 RECV A.DOC x";  // 30 columns
  dir.write("MIXTURE", sjis(line + aa(25) + "\r\n"));
  Pane pane;
  pane.columns = c.columns;
  pane.rows = c.rows;
  TerminalRun run(dir, {"-N"}, pane);
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  const std::vector<std::string> shown = run.lines();
  const auto first = std::find(shown.begin(), shown.end(), c.lines.front());
  ASSERT_NE(first, shown.end()) << run.screen();
  ASSERT_GE(shown.end() - first, static_cast<long>(c.lines.size())) << run.screen();
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(c.lines.size())), c.lines) << run.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldOfANarrowWindow,
    ::testing::Values(FoldCase{"FortyByTen", 40, 10, {"92/10/05 12:00:00 RECV A.DOC x" + aa(4), aa(19), aa(2)}},
                      FoldCase{"SixtyByTwenty", 60, 20, {"92/10/05 12:00:00 RECV A.DOC x" + aa(14), aa(11)}}),
    [](const ::testing::TestParamInfo<FoldCase>& testCase) { return std::string(testCase.param.name); });

// ---- The last row, the start colour, output at once ---------------------------

// F10.LZH for second 10.
std::string numberedName(int second) {
  std::string name = "F";
  name += std::to_string(second);
  name += ".LZH";
  return name;
}

TEST(TerminalRun, LastRowOfTheTerminalIsNeverWritten) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string table;
  for (int s = 10; s < 50; ++s) table += record(s, numberedName(s));
  dir.write("MIXTURE", table);
  for (int s = 46; s < 50; ++s) dir.write(download(s), "");
  Pane pane;
  pane.columns = 80;
  pane.rows = 30;
  TerminalRun run(dir, {}, pane);
  bool lastRowWritten = false;
  const auto watching = [&](const std::function<bool()>& done) {
    return waitUntil([&] {
      lastRowWritten = lastRowWritten || !run.rows().back().empty();
      return done();
    });
  };
  for (int s = 46; s < 50; ++s) {
    const std::string line = "92/10/05 12:34:" + std::to_string(s) + " RECV " + numberedName(s);
    ASSERT_TRUE(watching([&] { return run.count(line) == 1 && run.cursor().first == kRenamePrompt; })) << run.screen();
    EXPECT_EQ(run.cursorPlace(), std::make_pair(22, 29));
    EXPECT_EQ(run.rows().back(), "");
    run.keys({"N"});
  }
  ASSERT_TRUE(watching([&] { return !run.dir().read("volra.rc").empty(); })) << run.screen();
  EXPECT_FALSE(lastRowWritten);
  for (int s = 10; s < 50; ++s) {  // nothing was lost on the way up
    EXPECT_EQ(run.count("92/10/05 12:34:" + std::to_string(s) + " RECV " + numberedName(s)), 1) << s;
  }
}

TEST(TerminalRun, RunStartsInColourSevenWhateverWasLeft) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  Pane pane;
  pane.before = "printf '\\033[33mYELLOW\\n'";
  TerminalRun run(dir, {"-N"}, pane);
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  const std::vector<std::string> capture = run.lines(true);
  EXPECT_EQ(colourInForce(capture, "YELLOW"), "\x1b[33m") << run.screen();  // the script's yellow took
  for (const char* text : {"VOLRA ver1.07", "Tablefile : MIXTURE", "92/10/05 12:34:51"}) {
    EXPECT_NE(run.screen().find(text), std::string::npos) << text;
    EXPECT_NE(colourInForce(capture, text), "\x1b[33m") << text;
  }
}

// The table is sparse: NUL bytes that take no room on the disk and minutes
// to read.
TEST(TerminalRun, BannerIsShownWhileAHugeTableIsRead) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", "");
  ASSERT_EQ(::truncate((dir / "MIXTURE").c_str(), 64LL << 30), 0);
  const auto start = std::chrono::steady_clock::now();
  TerminalRun run(dir, {});
  ASSERT_TRUE(run.waitForLine("Tablefile : MIXTURE")) << run.screen();
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ figures  ] banner shown " << tookMs << " ms after the pane was made\n";
  EXPECT_EQ(run.count(kBanner), 1) << run.screen();
  const pid_t volra = std::stoi(run.dir().read("volra.pid"));
  EXPECT_TRUE(run.dir().read("volra.rc").empty()) << "the table was read already";
  // Reading the table is a safe point: a SIGTERM ends the run there.
  ASSERT_EQ(::kill(volra, SIGTERM), 0);
  if (!run.waitForEnd()) {
    ::kill(volra, SIGKILL);
    FAIL() << "the run went on reading after SIGTERM";
  }
  EXPECT_EQ(run.dir().read("volra.rc"), std::to_string(128 + SIGTERM) + "\n");
}

// ---- Stopped and continued ------------------------------------------------------

termios settingsOf(const std::string& tty) {
  termios t{};
  const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY);
  if (fd >= 0) {
    ::tcgetattr(fd, &t);
    ::close(fd);
  }
  return t;
}

// The state letter of a process ('T' when stopped), or 0.
char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

pid_t firstChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

struct StopCase {
  const char* name;
  int signal;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedAndContinued : public ::testing::TestWithParam<StopCase> {};

// An interactive shell with job control but without line editing (dash), so
// that the terminal's settings while volra is stopped are volra's doing.
// Its prompt "$ " is captured without the blank.
TEST_P(StoppedAndContinued, TerminalIsCookedWhileStoppedAndRawAgainAfterFg) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "dash is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH") + record(52, "BAR.LZH"));
  dir.write(download(51), "");
  TmuxPane shell(dir, 100, 30, "env PS1='$ ' ENV= LANG=C.UTF-8 LC_ALL=C.UTF-8 dash -i");
  ASSERT_TRUE(shell.waitForCursorOn("$")) << shell.screen();
  const termios cooked = settingsOf(shell.tty());
  shell.keys({"-l", quoted(volraBinary())});
  shell.keys({"Enter"});
  ASSERT_TRUE(shell.waitForCursorOn(kRenamePrompt)) << shell.screen();
  const pid_t volra = firstChildOf(shell.process());
  ASSERT_GT(volra, 0);

  ASSERT_EQ(::kill(volra, GetParam().signal), 0);
  ASSERT_TRUE(waitUntil([&] { return stateOf(volra) == 'T'; })) << shell.screen();
  EXPECT_TRUE(sameSettings(settingsOf(shell.tty()), cooked)) << "the terminal is not cooked while volra is stopped";
  shell.keys({"-l", "echo WHILE-STOPPED"});
  shell.keys({"Enter"});
  ASSERT_TRUE(shell.waitForLine("WHILE-STOPPED")) << shell.screen();
  EXPECT_NE(colourInForce(shell.lines(true), "\nWHILE-STOPPED"), "\x1b[33m") << "the shell's lines are yellow";

  shell.keys({"-l", "fg"});
  shell.keys({"Enter"});
  // The prompt is shown again, on a fresh row, with the cursor on its "Y".
  ASSERT_TRUE(waitUntil([&] { return shell.count(kRenamePrompt) == 2 && shell.cursor().first == kRenamePrompt; }))
      << shell.screen();
  EXPECT_EQ(shell.cursor().second, 22);
  const termios raw = settingsOf(shell.tty());
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  std::vector<std::string> capture = shell.lines(true);
  const auto fg =
      std::find_if(capture.begin(), capture.end(), [](const std::string& l) { return l.starts_with("$ fg"); });
  ASSERT_NE(fg, capture.end()) << shell.screen();
  EXPECT_EQ(colourInForce(std::vector<std::string>(fg, capture.end()), kRenamePrompt), "\x1b[33m")
      << "the prompt shown again is not yellow";

  shell.keys({"Enter"});
  ASSERT_TRUE(waitUntil([&] { return dir.exists("FOO.LZH"); })) << shell.screen();
  ASSERT_TRUE(shell.waitForCursorOn("$")) << shell.screen();
  shell.keys({"-l", "echo rc=$?"});
  shell.keys({"Enter"});
  EXPECT_TRUE(shell.waitForLine("rc=0")) << shell.screen();
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "JOB1/No file : X2A05123.452\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedAndContinued,
                         ::testing::Values(StopCase{"Tstp", SIGTSTP}, StopCase{"Ttin", SIGTTIN},
                                           StopCase{"Ttou", SIGTTOU}),
                         [](const ::testing::TestParamInfo<StopCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// A stop that cannot be caught: the shell's job control sets the keyboard
// back to cooked meanwhile (here the test does), and the continue brings
// raw mode back, with the prompt shown again: a "Y" is taken at once.
TEST(TerminalRun, RawAgainAfterSigstopAndContinue) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  dir.write(download(51), "");
  TerminalRun run(dir, {});
  ASSERT_TRUE(run.waitForCursorOn(kRenamePrompt)) << run.screen();
  const pid_t volra = std::stoi(dir.read("volra.pid"));
  ASSERT_EQ(::kill(volra, SIGSTOP), 0);
  ASSERT_TRUE(waitUntil([&] { return stateOf(volra) == 'T'; }));
  {
    const int fd = ::open(run.tty().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios cooked{};
    ::tcgetattr(fd, &cooked);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL;
    ::tcsetattr(fd, TCSANOW, &cooked);
    ::close(fd);
  }
  ASSERT_EQ(::kill(volra, SIGCONT), 0);
  ASSERT_TRUE(waitUntil([&] { return run.count(kRenamePrompt) == 2 && run.cursor().first == kRenamePrompt; }))
      << run.screen();
  EXPECT_EQ(settingsOf(run.tty()).c_lflag & (ICANON | ECHO), 0u);
  run.keys({"Y"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  EXPECT_TRUE(dir.exists("FOO.LZH"));
  EXPECT_EQ(dir.read("volra.rc"), "0\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// A stop and a continue at the failure ending's wait show its words again,
// with the cursor after them.  SIGSTOP, since the script's process group is
// orphaned, where the kernel drops a SIGTSTP; the row is shown again on
// every continue alike.
TEST(TerminalRun, FailureEndingsWaitIsShownAgainAfterAStop) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  dir.write(download(51), "");
  ASSERT_EQ(::mkdir((dir / "FOO.LZH").c_str(), 0700), 0);  // a directory holds the target name
  TerminalRun run(dir, {"-N"});
  const std::string wait = "Hit any key to return to system";
  ASSERT_TRUE(run.waitForLine(wait)) << run.screen();
  const pid_t volra = std::stoi(dir.read("volra.pid"));
  ASSERT_EQ(::kill(volra, SIGSTOP), 0);
  ASSERT_TRUE(waitUntil([&] { return stateOf(volra) == 'T'; }));
  ASSERT_EQ(::kill(volra, SIGCONT), 0);
  ASSERT_TRUE(waitUntil([&] { return run.count(wait) == 2; })) << run.screen();
  EXPECT_EQ(run.cursor(), std::make_pair(wait, 32));
  run.keys({"x"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  EXPECT_EQ(dir.read("volra.rc"), "255\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// With keys from a pipe the terminal is not raw, and a typed Ctrl-C is
// SIGINT: it ends the wait at the prompt, by the signal.
TEST(TerminalRun, TypedCtrlCWithInputRedirectedEndsTheRunBySigint) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("MIXTURE", record(51, "FOO.LZH"));
  dir.write(download(51), "");
  Pane pane;
  pane.feed = "sleep 600";
  TerminalRun run(dir, {}, pane);
  ASSERT_TRUE(run.waitForCursorOn(kRenamePrompt)) << run.screen();
  run.keys({"C-c"});
  ASSERT_TRUE(run.waitForEnd()) << run.screen();
  EXPECT_EQ(dir.read("volra.rc"), std::to_string(128 + SIGINT) + "\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  EXPECT_TRUE(dir.exists(download(51)));
  EXPECT_EQ(dir.read("VOLRA105.ERR"), "");
}

}  // namespace
}  // namespace volra::testing
