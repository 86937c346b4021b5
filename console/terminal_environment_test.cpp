/*
 * Runs withEnvironment over a table of term and noColor pairs, checking the two traits it may
 * change and two it must leave alone.
 */
#include "console/terminal_environment.h"

#include <gtest/gtest.h>

#include <string>

namespace volra {
namespace {

TEST(TerminalEnvironment, NoColorAndTermChangeOnlyWhatTheySay) {
  struct Case {
    const char* term;
    const char* noColor;
    bool colours;
    bool plainLines;
  };
  for (const Case& c : {
           Case{"xterm-256color", nullptr, true, false},
           Case{"xterm", "", true, false},  // set but empty: colours as usual
           Case{"xterm", "1", false, false}, Case{"dumb", nullptr, true, true}, Case{"unknown", "yes", false, true},
           Case{"", nullptr, true, true}, Case{nullptr, nullptr, true, true},
           Case{"dumber", nullptr, true, false},  // only the names themselves
       }) {
    // Spelling out nullptr keeps an unset value apart from an empty one in the trace.
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " / " + (c.noColor ? c.noColor : "(unset)"));
    // colours and plainLines are left at their defaults, so the first row passes only if those are
    // true and false.
    const ScreenTraits traits = withEnvironment({.colourSequences = false, .lastRowKeptOut = false}, c.term, c.noColor);
    EXPECT_EQ(traits.colours, c.colours);
    EXPECT_EQ(traits.plainLines, c.plainLines);
    EXPECT_FALSE(traits.colourSequences);
    EXPECT_FALSE(traits.lastRowKeptOut);
  }
}

}  // namespace
}  // namespace volra
