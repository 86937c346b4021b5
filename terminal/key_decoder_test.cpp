/*
 * Runs KeyDecoder over scripted input and compares the Shift-JIS keys it gives. Bytes with arrival
 * times go into a fake KeyBytes whose clock moves only when the decoder waits, so the 50 ms limit
 * on a key's later bytes is tested exactly and without real delays. The table of cases covers a
 * UTF-8 terminal read to the end of input; the separate tests cover Shift-JIS and EUC-JP
 * terminals, polling, and input that ends after an ESC.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/host_cp932.h"

namespace volra {
namespace {

// Bytes that arrive together at a moment of a simulated clock.
struct Burst {
  // Bursts must be listed in rising order of time, since nextByte looks only at the first byte not
  // yet taken.
  int atMs;
  std::string bytes;
};

// Typed bytes on a simulated clock: waiting moves the clock on, and a byte is
// there only once its burst has arrived.  After the last burst the input ends.
class ScriptedBytes : public KeyBytes {
 public:
  explicit ScriptedBytes(std::vector<Burst> bursts) {
    for (const Burst& burst : bursts) {
      // Without the unsigned cast, a signed char would turn 0xFF into -1, which is kNoByte.
      for (char c : burst.bytes) bytes_.push_back({burst.atMs, static_cast<unsigned char>(c)});
    }
  }

  int nextByte(int timeoutMs) override {
    if (next_ == bytes_.size()) return kEndOfInput;
    const auto [at, byte] = bytes_[next_];
    // kForever is -1, so it must be tested before it can be added to the clock. A byte due exactly
    // at the limit still counts as arrived.
    if (timeoutMs != kForever && at > nowMs_ + timeoutMs) {
      // A wait that fails uses up its whole time: with "N" due at 100 and the clock at 0, a 50 ms
      // wait leaves the clock at 50.
      nowMs_ += timeoutMs;
      return kNoByte;
    }
    if (at > nowMs_) nowMs_ = at;
    ++next_;
    return byte;
  }

 private:
  std::vector<std::pair<int, int>> bytes_;
  std::size_t next_ = 0;
  int nowMs_ = 0;
};

// Every key up to the end of the input.
std::vector<std::string> allKeys(KeyDecoder& decoder) {
  std::vector<std::string> keys;
  for (;;) {
    const KeyDecoder::Result r = decoder.next(KeyWait::yes);
    // Waiting forever never gives Kind::none here, so the loop stops at the end of input.
    if (r.kind != KeyDecoder::Result::Kind::key) break;
    keys.push_back(r.key.bytes());
  }
  return keys;
}

struct KeyCase {
  const char* name;
  std::vector<Burst> input;
  std::vector<std::string> keys;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TypedKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TypedKeys, DecodeToShiftJisKeys) {
  ScriptedBytes bytes(GetParam().input);
  KeyDecoder decoder(bytes, TerminalCharset::utf8, testing::hostCp932());
  EXPECT_EQ(allKeys(decoder), GetParam().keys);
}

// The delay applies to each byte, not to the whole sequence: in SequenceSplitWithinTheDelay "["
// comes 30 ms after ESC and "A" 30 ms after that, so the arrow is recognised at 60 ms. In
// BytesAfterTheDelayAreKeys "[" is due at 80, past the limit of 50, so ESC, "[" and "A" are three
// keys. The lambda at the end makes each name part of a test name, so names must be unique and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedKeys,
    ::testing::Values(KeyCase{"LoneEscape", {{0, "\x1b"}}, {"\x1b"}},
                      KeyCase{"EscapeThenAKeyLater", {{0, "\x1b"}, {100, "N"}}, {"\x1b", "N"}},
                      KeyCase{"AltKeyIsEscapeThenTheKey", {{0, "\x1bx"}}, {"\x1b", "x"}},
                      KeyCase{"EscapeEscapeThenArrow", {{0, "\x1b\x1b[A"}}, {"\x1b", "\x1e"}},
                      KeyCase{"CsiArrows", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}}, {"\x1e", "\x1f", "\x1c", "\x1d"}},
                      KeyCase{"Ss3Arrows", {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}}, {"\x1e", "\x1f", "\x1c", "\x1d"}},
                      KeyCase{"ArrowWithModifier", {{0, "\x1b[1;5C"}}, {"\x1c"}},
                      KeyCase{"OtherSequencesDropped", {{0, "\x1b[15~\x1bOP\x1b[[A\x1b[H\x1b[2~Y"}}, {"Y"}},
                      KeyCase{"SequenceSplitWithinTheDelay", {{0, "\x1b"}, {30, "["}, {60, "A"}}, {"\x1e"}},
                      KeyCase{"BytesAfterTheDelayAreKeys", {{0, "\x1b"}, {80, "[A"}}, {"\x1b", "[", "A"}},
                      KeyCase{"AltBracketAndAltO", {{0, "\x1b["}, {100, "\x1bO"}}, {"\x1b", "[", "\x1b", "O"}},
                      KeyCase{"SequenceCutShortDropped", {{0, "\x1b[1;"}, {200, "Y"}}, {"Y"}},
                      KeyCase{"ByteBreakingASequenceIsAKey", {{0, "\x1b[1\r"}}, {"\r"}},
                      KeyCase{"ControlKeysAreOrdinaryKeys",
                              {{0, "\x03\x1a\x1c\x11\x13\r\x7f"}},
                              {"\x03", "\x1a", "\x1c", "\x11", "\x13", "\r", "\x7f"}},
                      KeyCase{"Utf8Hiragana", {{0, "\xe3\x81\x82"}}, {"\x82\xa0"}},       // あ
                      KeyCase{"Utf8Kanji", {{0, "\xe8\xaa\x8d"}}, {"\x94\x46"}},          // 認
                      KeyCase{"Utf8HalfWidthKatakana", {{0, "\xef\xbd\xb1"}}, {"\xb1"}},  // ｱ
                      KeyCase{"Utf8SplitWithinTheDelay", {{0, "\xe3"}, {20, "\x81"}, {40, "\x82"}}, {"\x82\xa0"}},
                      KeyCase{"CharacterWithoutShiftJisDropped", {{0, "\xf0\x9f\x98\x80Y"}}, {"Y"}},  // an emoji
                      KeyCase{"InvalidUtf8Dropped", {{0, "\xff\x80\xc0\xafY"}}, {"Y"}},
                      KeyCase{"TruncatedUtf8LeavesTheNextKey", {{0, "\xe3\x81Y"}}, {"Y"}}),
    [](const ::testing::TestParamInfo<KeyCase>& testCase) { return std::string(testCase.param.name); });

TEST(KeyDecoder, ShiftJisTerminalKeysPassThrough) {
  ScriptedBytes bytes({{0, "\x82\xa0\xb1"}, {10, "\x94"}, {20, "\x46\x1b[A"}});
  KeyDecoder decoder(bytes, TerminalCharset::shiftJis, testing::hostCp932());
  // 0xB1 is no lead byte and stands alone, while 0x94 waits for its second byte, which comes 10 ms
  // later.
  EXPECT_EQ(allKeys(decoder), (std::vector<std::string>{"\x82\xa0", "\xb1", "\x94\x46", "\x1e"}));
}

TEST(KeyDecoder, EucJpTerminalKeysBecomeShiftJis) {
  // あ, ｱ, ① (not EUC-JP), a JIS X 0212 kanji (no Shift-JIS form), 認 split
  // within the delay, a lead byte broken by "Y", and an arrow.
  ScriptedBytes bytes({{0, "\xa4\xa2\x8e\xb1\xad\xa1\x8f\xb0\xa1\xc7"}, {20, "\xa7\xa4Y\x1b[A"}});
  KeyDecoder decoder(bytes, TerminalCharset::eucJp, testing::hostCp932());
  // 0xC7 gets its second byte 20 ms later and becomes 0x94 0x46. "Y" is below 0xA1, so it is given
  // back and becomes the next key.
  EXPECT_EQ(allKeys(decoder), (std::vector<std::string>{"\x82\xa0", "\xb1", "\x94\x46", "Y", "\x1e"}));
}

TEST(KeyDecoder, PollReturnsAtOnceWhenNothingIsTyped) {
  ScriptedBytes bytes({{500, "Y"}});
  KeyDecoder decoder(bytes, TerminalCharset::utf8, testing::hostCp932());
  // A poll waits 0 ms, so the clock stays at 0 and "Y", due at 500, is not taken.
  EXPECT_EQ(decoder.next(KeyWait::no).kind, KeyDecoder::Result::Kind::none);
  const KeyDecoder::Result later = decoder.next(KeyWait::yes);
  ASSERT_EQ(later.kind, KeyDecoder::Result::Kind::key);
  EXPECT_EQ(later.key.bytes(), "Y");
}

TEST(KeyDecoder, PollWaitsOnlyForTheRestOfAKeyBegun) {
  ScriptedBytes bytes({{0, "\x1b"}, {30, "[B\x1b[15~"}, {1000, "N"}});
  KeyDecoder decoder(bytes, TerminalCharset::utf8, testing::hostCp932());
  const KeyDecoder::Result arrow = decoder.next(KeyWait::no);
  ASSERT_EQ(arrow.kind, KeyDecoder::Result::Kind::key);
  EXPECT_EQ(arrow.key.bytes(), "\x1f");
  // A dropped sequence with nothing after it is no key waiting.
  EXPECT_EQ(decoder.next(KeyWait::no).kind, KeyDecoder::Result::Kind::none);
}

TEST(KeyDecoder, EndOfInputAfterAnEscape) {
  ScriptedBytes bytes({{0, "\x1b"}});
  KeyDecoder decoder(bytes, TerminalCharset::utf8, testing::hostCp932());
  EXPECT_EQ(decoder.next(KeyWait::no).key.bytes(), "\x1b");
  // The end met while looking past the ESC was given back, so it comes out here, after the ESC key
  // and not in its place.
  EXPECT_EQ(decoder.next(KeyWait::no).kind, KeyDecoder::Result::Kind::end);
  EXPECT_EQ(decoder.next(KeyWait::yes).kind, KeyDecoder::Result::Kind::end);
}

}  // namespace
}  // namespace volra
