#include "platform/linux/linux_charset.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace volra::linux_host {
namespace {

using ::volra::testing::ScopedEnv;

TEST(LinuxCharset, CharsetFollowsTheLocale) {
  {
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(localeCharset(), TerminalCharset::utf8);
  }
  {
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(localeCharset(), TerminalCharset::shiftJis);
  }
}

TEST(LinuxCharset, ConvertsBothWaysAndRefusesWhatDoesNotConvert) {
  EXPECT_EQ(cp932ToUtf8("\x82\xa0"), "\xe3\x81\x82");  // HIRAGANA A
  EXPECT_EQ(utf8ToCp932("\xe3\x81\x82"), "\x82\xa0");
  EXPECT_EQ(utf8ToCp932("\xf0\x9f\x98\x80"), std::nullopt);  // an emoji CP932 lacks
  EXPECT_EQ(cp932ToUtf8("\x82"), std::nullopt);                  // a lone lead byte
}

}  // namespace
}  // namespace volra::linux_host
