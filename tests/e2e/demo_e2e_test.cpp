// examples/demo.sh as a new user runs it, with the keys from a pipe: what it
// says before and after volra's run, what the run did in its scratch
// directory, and that the directory is gone at the end unless asked for.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_volra.h"
#include "tests/support/temp_dir.h"

namespace volra::testing {
namespace {

constexpr char kKeysSaid[] =
    "Keys at volra's question \"Rename ?( Y/N/ESC )\":\n"
    "  Y or Enter renames the file, any other key leaves it as it is,\n"
    "  ESC asks whether to quit (Y or Enter quits, any other key goes on).\n";

// The number of times text holds part.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The line of text that starts with prefix, without it, or nothing.
std::optional<std::string> lineAfter(const std::string& text, const std::string& prefix) {
  const std::string lines = "\n" + text;
  const std::size_t at = lines.find("\n" + prefix);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + 1 + prefix.size();
  return lines.substr(from, lines.find('\n', from) - from);
}

TEST(Demo, SaysTheKeysAndLeavesNoScratchDirectoryUnlessAsked) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> keepVariable;
    bool kept;
  };
  for (const Case& c : {
           Case{"removed", {}, std::nullopt, false},
           Case{"kept by --keep", {"--keep"}, std::nullopt, true},
           Case{"kept by VOLRA_DEMO_KEEP=1", {}, "1", true},
       }) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const int output = scratchFile("");
    ChildSetup setup;
    // A key for the look after each line ("x"), FOO.LZH renamed ("Y"),
    // [DL]LONGERNAME.ZIP left ("n"), then ESC and "Y" at the third question: quit.
    setup.input = scratchFile("xYxnx\x1bY");
    setup.output = output;
    setup.environment = {{"TMPDIR", tmp.path()},
                         {"VOLRA_BINARY", volraBinary()},
                         {"VOLRA_DEMO_KEEP", c.keepVariable},
                         {"LANG", "C.UTF-8"},
                         {"LC_ALL", "C.UTF-8"}};
    std::vector<std::string> argv{"bash", VOLRA_SOURCE_DIR "/examples/demo.sh"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = startProcess(argv, setup);
    ::close(setup.input);
    EXPECT_EQ(waitFor(pid), (Ending{false, 0}));
    ::lseek(output, 0, SEEK_SET);
    const std::string said = readAll(output);
    ::close(output);

    EXPECT_EQ(count(said, kKeysSaid), 2u) << "before the run and after it:\n" << said;
    EXPECT_LT(said.find(kKeysSaid), said.find("VOLRA ver1.07")) << said;
    const std::optional<std::string> scratch = lineAfter(said, "Scratch directory: ");
    ASSERT_TRUE(scratch) << said;
    const std::optional<std::string> after = lineAfter(said, "After:  ");
    ASSERT_TRUE(after) << said;
    EXPECT_NE(after->find("FOO.LZH"), std::string::npos) << *after;
    EXPECT_NE(after->find("X2A05123.610"), std::string::npos) << "declined, yet renamed: " << *after;
    EXPECT_NE(said.find("  No conv. : X2A05123.610"), std::string::npos) << said;
    if (c.kept) {
      EXPECT_EQ(tmp.list(), std::vector<std::string>{scratch->substr(tmp.path().size() + 1)});
      EXPECT_NE(said.find("Scratch directory kept: " + *scratch), std::string::npos) << said;
    } else {
      EXPECT_TRUE(tmp.list().empty()) << tmp.list().front();
    }
  }
}

}  // namespace
}  // namespace volra::testing
