#pragma once
// Byte searches eight bytes at a time, for the loops that pass over every
// byte of a table line or of written text, and the word arithmetic beneath
// them, which toUpper uses too.  Eight bytes are read as one 64-bit word, the
// first of them in its lowest byte, and the bytes sought are marked in it by
// word arithmetic: the high bit of a byte is its mark.
//
// A byte below n is marked whatever comes before it.  A borrow from it can
// also mark the bytes after it falsely, but never a byte before it, so the
// first mark of a word is exact when no byte before it lies below n.  The
// last bytes of a text are read as the last word of it, over bytes already
// looked at, whose marks are dropped.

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

// A word as the machine's memory holds it, with its first byte made the
// lowest, or back: unchanged on a little-endian machine, turned round on a
// big-endian one.
constexpr std::uint64_t firstByteLowest(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t turned = 0;
    for (std::size_t i = 0; i < sizeof word; ++i) turned |= ((word >> (8 * i)) & 0xFF) << (8 * (sizeof word - 1 - i));
    return turned;
  }
  return word;
}

// The eight bytes from p, the first in the lowest byte whatever the machine's
// byte order.
inline std::uint64_t wordAt(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return firstByteLowest(word);
}

// Writes word as the eight bytes from p, its lowest byte first: wordAt(p)
// reads them back.
inline void putWord(char* p, std::uint64_t word) {
  word = firstByteLowest(word);
  std::memcpy(p, &word, sizeof word);
}

// Marks the bytes of word below n (1 to 0x7F).  A byte at or above n takes n
// away, and with a borrow from the byte before n + 1, which leaves its high
// bit clear unless it is n itself after a borrow; a byte below n borrows,
// and its high bit was clear and is now set.
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned char n) {
  return (word - kEach * n) & ~word & kHighBits;
}

// Marks the bytes of word from lo to hi (lo <= hi <= 0x7F), exactly, when no
// byte of word lies at or above 0x80.  Each such byte plus 0x80 - lo, or
// plus 0x7F - hi, stays below 0x100, so no sum carries into the next byte,
// and its high bit tells whether the byte is at least lo, or beyond hi.
// bytesWithin(wordAt("abc.LZH!"), 'a', 'z') marks the bytes 0 to 2.
constexpr std::uint64_t bytesWithin(std::uint64_t word, unsigned char lo, unsigned char hi) {
  return (word + kEach * (0x80U - lo)) & ~(word + kEach * (0x7FU - hi)) & kHighBits;
}

// Marks the bytes of word that equal b: those below 1 once b is taken out.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char b) { return bytesBelow(word ^ (kEach * b), 1); }

// Marks the bytes of word at or above 0x80; exact for every byte.
constexpr std::uint64_t highBytes(std::uint64_t word) { return word & kHighBits; }

// The offset of the first marked byte; marks is not zero.
constexpr std::size_t firstMarked(std::uint64_t marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

// The marks, or the bytes, of a word at and after offset `from` (below 8);
// those before it become zero.
constexpr std::uint64_t marksFrom(std::uint64_t marks, std::size_t from) {
  return marks & (~std::uint64_t{0} << (8 * from));
}

// Calls marksOf(word) for the words of s from offset `from` (at most
// s.size()) on, the last one overlapping the one before, and gives the
// offset of the first byte that a mark falls on and isSought takes, or
// s.size().  Every byte sought must be marked; a mark on any other byte is
// passed over.  A text shorter than a word is looked at byte by byte.
template <typename MarksOf, typename IsSought>
std::size_t findMarked(std::string_view s, std::size_t from, MarksOf marksOf, IsSought isSought) {
  const char* const data = s.data();
  const std::size_t size = s.size();
  if (size < kWordBytes) {
    for (std::size_t i = from; i < size; ++i) {
      if (isSought(data[i])) return i;
    }
    return size;
  }
  std::size_t i = from;
  for (; size - i > kWordBytes; i += kWordBytes) {
    for (std::uint64_t marks = marksOf(wordAt(data + i)); marks != 0; marks &= marks - 1) {
      const std::size_t found = i + firstMarked(marks);
      if (isSought(data[found])) return found;
    }
  }
  if (i == size) return size;
  // The last bytes as the text's last word; those before i in it have been
  // looked at.
  const std::size_t at = size - kWordBytes;
  for (std::uint64_t marks = marksFrom(marksOf(wordAt(data + at)), i - at); marks != 0; marks &= marks - 1) {
    const std::size_t found = at + firstMarked(marks);
    if (isSought(data[found])) return found;
  }
  return size;
}

// The offset of the first byte of s at or after from (at most s.size()) that
// is one of Stops, all of them below 0x7F, or s.size() when there is none.
// A word in which no byte lies below the highest stop is passed over at once.
template <char... Stops>
std::size_t findFirstOf(std::string_view s, std::size_t from) {
  constexpr unsigned kBelow = 1 + std::max({static_cast<unsigned>(static_cast<unsigned char>(Stops))...});
  static_assert(kBelow <= 0x7F, "the stops are below 0x7F");
  return findMarked(
      s, from, [](std::uint64_t word) { return bytesBelow(word, static_cast<unsigned char>(kBelow)); },
      [](char c) { return ((c == Stops) || ...); });
}

// The offset of the first byte of s at or after from (at most s.size()) that
// is stop or at or above 0x80, or s.size() when there is none.  In the
// whole words the first mark is exact; in the last one a byte left out, not
// looked at when it lies before from, may still mark the next falsely, so
// each mark there is looked at.
inline std::size_t findByteOrHigh(std::string_view s, std::size_t from, char stop) {
  const char* const data = s.data();
  const std::size_t size = s.size();
  const auto b = static_cast<unsigned char>(stop);
  std::size_t i = from;
  for (; size - i >= kWordBytes; i += kWordBytes) {
    const std::uint64_t word = wordAt(data + i);
    const std::uint64_t marks = bytesEqual(word, b) | highBytes(word);
    if (marks != 0) return i + firstMarked(marks);
  }
  if (i == size) return size;
  if (size >= kWordBytes) {
    const std::size_t at = size - kWordBytes;
    const std::uint64_t word = wordAt(data + at);
    for (std::uint64_t marks = marksFrom(bytesEqual(word, b) | highBytes(word), i - at); marks != 0;
         marks &= marks - 1) {
      const std::size_t found = at + firstMarked(marks);
      if (data[found] == stop || static_cast<unsigned char>(data[found]) >= 0x80) return found;
    }
    return size;
  }
  for (; i < size; ++i) {
    if (data[i] == stop || static_cast<unsigned char>(data[i]) >= 0x80) return i;
  }
  return size;
}

// The offset of the first byte of s at or after from (at most s.size()) at or
// above 0x80, or s.size() when there is none.
inline std::size_t findHigh(std::string_view s, std::size_t from) {
  return findMarked(s, from, highBytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace volra::byte_scan
