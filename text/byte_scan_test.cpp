#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace volra::byte_scan {
namespace {

// The plain loop each search stands for.
template <typename IsSought>
std::size_t firstByLoop(const std::string& s, std::size_t from, IsSought isSought) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (isSought(static_cast<unsigned char>(s[i]))) return i;
  }
  return s.size();
}

// Texts of every length up to three words, with one byte at every offset
// (or none) on a filler; each search must find what the plain loop finds
// from every start.  The fillers and placed bytes lie just beside the bytes
// sought, where a mark could spill over: 0x01 after a 0x00 borrows from it,
// 0x7F and 0x80 border the high bytes, TAB and 0x1B lie below a stop or just
// above the highest.
template <typename Search, typename IsSought>
void expectAsTheLoop(Search search, IsSought isSought) {
  const std::string fillers[] = {"A", std::string(1, '\x01'), "\x7F", "\x1B\x0E", "\t\x0D", "\x80\xFF", "\x20\x21"};
  const std::string placed[] = {
      std::string(1, '\0'), "\n", "\r", "\x1A", " ", ".", "\t", "\x7F", "\x80", "\x82", "\xFF"};
  for (const std::string& filler : fillers) {
    for (std::size_t size = 0; size <= 3 * kWordBytes + 1; ++size) {
      std::string base;
      while (base.size() < size) base += filler[base.size() % filler.size()];
      for (std::size_t at = 0; at <= size; ++at) {
        for (const std::string& b : placed) {
          std::string s = base;
          if (at < size) s[at] = b[0];
          for (std::size_t from = 0; from <= size; ++from) {
            ASSERT_EQ(search(s, from), firstByLoop(s, from, isSought))
                << "size " << size << " at " << at << " from " << from << " byte " << int(b[0]);
          }
        }
      }
    }
  }
}

TEST(ByteScanTest, FindsTheFirstStopAtAnyOffset) {
  expectAsTheLoop([](const std::string& s, std::size_t from) { return findFirstOf<'\0', '\n', '\r', '\x1A'>(s, from); },
                  [](unsigned char c) { return c == 0 || c == '\n' || c == '\r' || c == 0x1A; });
  expectAsTheLoop([](const std::string& s, std::size_t from) { return findFirstOf<'\r', '\n'>(s, from); },
                  [](unsigned char c) { return c == '\r' || c == '\n'; });
}

TEST(ByteScanTest, FindsTheFirstHighByteOrTheOneSought) {
  for (const char stop : {' ', '.', '\0', '\x7F', '\xA5'}) {
    expectAsTheLoop([stop](const std::string& s, std::size_t from) { return findByteOrHigh(s, from, stop); },
                    [stop](unsigned char c) { return c == static_cast<unsigned char>(stop) || c >= 0x80; });
  }
  expectAsTheLoop([](const std::string& s, std::size_t from) { return findHigh(s, from); },
                  [](unsigned char c) { return c >= 0x80; });
}

// Every byte below 0x80 at every offset of a word of another such byte: the
// marks are exactly the bytes within the range, as no sum carries over.
TEST(ByteScanTest, MarksTheBytesWithinARange) {
  const std::pair<unsigned char, unsigned char> ranges[] = {{'a', 'z'}, {0, 0},     {0x7F, 0x7F},
                                                            {0, 0x7F},  {'A', 'A'}, {' ', '@'}};
  for (const auto& [lo, hi] : ranges) {
    int wrong = 0;
    for (unsigned filler = 0; filler < 0x80; ++filler) {
      for (unsigned placed = 0; placed < 0x80; ++placed) {
        for (std::size_t at = 0; at < kWordBytes; ++at) {
          std::uint64_t word = kEach * filler;
          word = (word & ~(std::uint64_t{0xFF} << (8 * at))) | (std::uint64_t{placed} << (8 * at));
          std::uint64_t expected = 0;
          for (std::size_t k = 0; k < kWordBytes; ++k) {
            const unsigned b = (word >> (8 * k)) & 0xFF;
            if (b >= lo && b <= hi) expected |= std::uint64_t{0x80} << (8 * k);
          }
          if (bytesWithin(word, lo, hi) != expected && ++wrong <= 5) {
            ADD_FAILURE() << "range " << int(lo) << "-" << int(hi) << " filler " << filler << " byte " << placed
                          << " at " << at;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "range " << int(lo) << "-" << int(hi);
  }
}

// The first byte in memory is the lowest of the word, written and read
// alike; the bytes before an offset can be dropped from it.
TEST(ByteScanTest, WordsKeepTheFirstByteLowest) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08";
  EXPECT_EQ(wordAt(bytes.data()), 0x0807060504030201U);
  char out[kWordBytes + 2] = {'<', 0, 0, 0, 0, 0, 0, 0, 0, '>'};
  putWord(out + 1, 0x0807060504030201U);
  EXPECT_EQ(std::string(out, sizeof out), "<" + bytes + ">");
  EXPECT_EQ(marksFrom(wordAt("abcdefgh"), 3), wordAt(std::string("\0\0\0defgh", kWordBytes).data()));
  EXPECT_EQ(marksFrom(wordAt("abcdefgh"), 0), wordAt("abcdefgh"));
}

}  // namespace
}  // namespace volra::byte_scan
