// The built program in a real terminal: a tmux pane 100 columns wide, in a
// UTF-8 locale, with keys typed into it and its screen read back as tmux
// shows it.  The pane runs a script that records the terminal's settings
// (stty -g) before and after the program and its exit code.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_volra.h"
#include "tests/support/sjis.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

// Runs a program and returns what it wrote to standard output.
std::string output(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("TMUX");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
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

// One tmux server of its own, with one pane that runs volra from `dir`.
class TerminalRun {
 public:
  TerminalRun(const TempDir& dir, const std::vector<std::string>& args) : dir_(dir), socket_(dir / "tmux.socket") {
    std::string command = quoted(volraBinary());
    for (const auto& a : args) command.append(" ").append(quoted(a));
    dir.write("run.sh",
              "export LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
              "stty -g > stty.before\n"
              "sh -c 'echo $$ > volra.pid; exec \"$0\" \"$@\"' " + command + "\n"
              "echo $? > volra.rc\n"
              "stty -g > stty.after\n"
              "echo END\n"
              "exec sleep 600\n");
    tmux({"new-session", "-d", "-x", "100", "-y", "30", "-c", dir.path(), "sh run.sh"});
  }
  ~TerminalRun() { tmux({"kill-server"}); }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // The pane's lines, its history included; with colours as SGR sequences
  // when `withColours`.
  std::vector<std::string> lines(bool withColours = false) const {
    std::vector<std::string> args{"capture-pane", "-p", "-S", "-"};
    if (withColours) args.push_back("-e");
    return splitLines(tmux(args));
  }
  // The line the cursor is on and its column (1-based).
  std::pair<std::string, int> cursor() const {
    std::istringstream in(tmux({"display-message", "-p", "#{cursor_x} #{cursor_y}"}));
    int x = -1;
    int y = -1;
    in >> x >> y;
    const std::vector<std::string> visible = splitLines(tmux({"capture-pane", "-p"}));
    const std::string line = y >= 0 && y < static_cast<int>(visible.size()) ? visible[static_cast<std::size_t>(y)] : "";
    return {line, x + 1};
  }
  void keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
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
  // Waits for the script to record the settings after the run.
  bool waitForEnd() const {
    return waitUntil([&] {
      const std::string after = dir_.read("stty.after");
      return !after.empty() && after.back() == '\n';
    });
  }
  std::string screen() const {
    std::string s;
    for (const auto& l : lines()) s += l + "\n";
    return s;
  }

 private:
  static bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  std::string tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"tmux", "-u", "-f", "/dev/null", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return output(argv);
  }

  const TempDir& dir_;
  std::string socket_;
};

// The colour in effect where `text` starts on a line captured with its
// colours: the last SGR sequence before it, or "" for none.
std::string colourAt(const std::string& line, const std::string& text) {
  const std::size_t at = line.find(text);
  const std::size_t sgr = line.rfind("\x1b[", at);
  if (at == std::string::npos || sgr == std::string::npos) return "";
  return line.substr(sgr, line.find('m', sgr) + 1 - sgr);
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
  EXPECT_EQ(std::vector<std::string>(start.begin() + static_cast<long>(top), start.begin() + static_cast<long>(top) + 10),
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

}  // namespace
}  // namespace volra::testing
