#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace volra::byte_scan
