#pragma once
// What the fuzz targets share: a check that aborts (libFuzzer then keeps the
// input as a crash) and a reader that takes numbers and texts from the
// fuzzer's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Aborts with the failed condition when cond is false.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace volra::fuzzing {

// Takes values from the front of the fuzzer's bytes; past the end every
// value is zero and every text empty.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::int16_t int16() { return static_cast<std::int16_t>(byte() | (byte() << 8)); }
  // The next n bytes (fewer at the end).
  std::string text(std::size_t n) {
    const std::string_view t = rest_.substr(0, n);
    rest_.remove_prefix(t.size());
    return std::string(t);
  }
  // A text whose length is given by the next byte.
  std::string shortText() { return text(byte()); }
  std::string rest() { return text(rest_.size()); }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace volra::fuzzing
