#pragma once
// Byte searches eight bytes at a time, for the loops that pass over every
// byte of a table line or of written text.  Eight bytes are read as one
// 64-bit word, the first of them in its lowest byte, and the bytes sought are
// marked in it by word arithmetic: the high bit of a byte is its mark.  The
// marks are exact up to the first marked byte, which is the first byte
// sought; a borrow from it can mark later bytes falsely, so only the first
// mark is ever used, and the first mark of several such words or-ed together
// is still the first byte any of them seeks.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace volra::byte_scan {

constexpr std::size_t kWordBytes = 8;
constexpr std::uint64_t kEach = 0x0101010101010101;  // a byte value in every byte of a word
constexpr std::uint64_t kHighBits = 0x80 * kEach;

// The eight bytes from p, the first in the lowest byte whatever the machine's
// byte order.
inline std::uint64_t wordAt(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t turned = 0;
    for (std::size_t i = 0; i < sizeof word; ++i) turned |= ((word >> (8 * i)) & 0xFF) << (8 * (sizeof word - 1 - i));
    word = turned;
  }
  return word;
}

// Marks the bytes of word below n (at most 0x80).  A byte at or above n takes
// n away without a borrow when none comes into it, and keeps its high bit
// clear; a byte below n borrows, and its high bit was clear and is now set.
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned char n) {
  return (word - kEach * n) & ~word & kHighBits;
}

// Marks the bytes of word that equal b: those that are 0 once b is taken out.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char b) { return bytesBelow(word ^ (kEach * b), 1); }

// Marks the bytes of word at or above 0x80; exact for every byte.
constexpr std::uint64_t highBytes(std::uint64_t word) { return word & kHighBits; }

// The offset of the first marked byte; marks is not zero.
constexpr std::size_t firstMarked(std::uint64_t marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

// The offset of the first byte of s at or after from (at most s.size()) that
// is one of Stops, all of them below 0x80, or s.size() when there is none.
// Eight bytes are passed over at once when none of them lies below the
// highest stop; a lower byte that is no stop is stepped over alone.
template <char... Stops>
std::size_t findFirstOf(std::string_view s, std::size_t from) {
  constexpr unsigned kBelow = 1 + std::max({static_cast<unsigned>(static_cast<unsigned char>(Stops))...});
  static_assert(kBelow <= 0x80, "the stops are below 0x80");
  const auto isStop = [](char c) { return ((c == Stops) || ...); };
  std::size_t i = from;
  while (s.size() - i >= kWordBytes) {
    const std::uint64_t marks = bytesBelow(wordAt(s.data() + i), static_cast<unsigned char>(kBelow));
    if (marks == 0) {
      i += kWordBytes;
      continue;
    }
    i += firstMarked(marks);
    if (isStop(s[i])) return i;
    ++i;
  }
  for (; i < s.size(); ++i) {
    if (isStop(s[i])) return i;
  }
  return s.size();
}

// The offset of the first byte of s at or after from (at most s.size()) that
// is stop or at or above 0x80, or s.size() when there is none.
inline std::size_t findByteOrHigh(std::string_view s, std::size_t from, char stop) {
  std::size_t i = from;
  const auto b = static_cast<unsigned char>(stop);
  for (; s.size() - i >= kWordBytes; i += kWordBytes) {
    const std::uint64_t word = wordAt(s.data() + i);
    const std::uint64_t marks = bytesEqual(word, b) | highBytes(word);
    if (marks != 0) return i + firstMarked(marks);
  }
  for (; i < s.size(); ++i) {
    if (s[i] == stop || static_cast<unsigned char>(s[i]) >= 0x80) return i;
  }
  return s.size();
}

// The offset of the first byte of s at or after from (at most s.size()) at or
// above 0x80, or s.size() when there is none.
inline std::size_t findHigh(std::string_view s, std::size_t from) {
  std::size_t i = from;
  for (; s.size() - i >= kWordBytes; i += kWordBytes) {
    const std::uint64_t marks = highBytes(wordAt(s.data() + i));
    if (marks != 0) return i + firstMarked(marks);
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
  }
  return s.size();
}

}  // namespace volra::byte_scan
