// Fuzz target: the key decoder, on a simulated clock.
//
// Layout: byte 0 chooses the terminal's charset (value % 3: UTF-8, EUC-JP,
// Shift-JIS) and, with its bit 0x80, the typed-keys form below; byte 1 gives
// the wait of each call to next() (bit i % 8 set: KeyWait::no), byte 2 the
// number g of gap bytes that follow.  The gap bytes are the milliseconds
// before each of the first g typed bytes arrives; the rest are the typed
// bytes.  The input ends after the last of them.
//
// Checked for any bytes and any gaps: every key is one byte or a lead byte
// and a second byte (on a UTF-8 or EUC-JP terminal a converted character, so
// never a lone lead byte and always a proper second byte); no key is made of
// nothing, so there are never more keys than bytes; the decoder reads the
// whole input before it says the input has ended, and says so ever after.
// Without ESC in the input: on a Shift-JIS terminal the keys are the typed
// bytes, each exactly once, in order; on a UTF-8 or EUC-JP terminal every
// ASCII byte typed is a key of its own, in order (ASCII never continues a
// character there).
//
// Typed-keys form (bit 0x80 of byte 0): the bytes after the header describe
// keys, each typed apart from the next by more than the decoder's delay, the
// bytes of one key arriving within it.  Each key gives at most one key; an
// ASCII key, an arrow (CSI or SS3, with or without parameters), ESC alone,
// and a character that has a Shift-JIS form each give exactly theirs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/linux/linux_charset.h"
#include "terminal/key_decoder.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

// Typed bytes on a simulated clock, as the key decoder's tests have them:
// waiting moves the clock on, and a byte is there once its time has come.
class TimedBytes : public KeyBytes {
 public:
  void add(long long atMs, unsigned char byte) { bytes_.push_back({atMs, byte}); }

  int nextByte(int timeoutMs) override {
    FUZZ_CHECK(timeoutMs == kForever || timeoutMs >= 0);
    if (next_ == bytes_.size()) return kEndOfInput;
    const auto [at, byte] = bytes_[next_];
    if (timeoutMs != kForever && at > nowMs_ + timeoutMs) {
      nowMs_ += timeoutMs;
      return kNoByte;
    }
    if (at > nowMs_) nowMs_ = at;
    ++next_;
    return byte;
  }
  // The program doing something else for a while.
  void idle(long long ms) { nowMs_ += ms; }

  std::size_t taken() const { return next_; }
  std::size_t size() const { return bytes_.size(); }
  long long lastAt() const { return bytes_.empty() ? 0 : bytes_.back().first; }

 private:
  std::vector<std::pair<long long, int>> bytes_;
  std::size_t next_ = 0;
  long long nowMs_ = 0;
};

bool isSecondByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

void checkKeyShape(const std::string& key, TerminalCharset charset) {
  FUZZ_CHECK(key.size() == 1 || key.size() == 2);
  const auto first = static_cast<unsigned char>(key[0]);
  if (key.size() == 2) FUZZ_CHECK(isLeadByte(first));
  if (charset == TerminalCharset::shiftJis) return;  // passed through as typed
  if (key.size() == 1) {
    FUZZ_CHECK(!isLeadByte(first));
  } else {
    FUZZ_CHECK(isSecondByte(static_cast<unsigned char>(key[1])));
  }
}

TerminalCharset charsetOf(std::uint8_t b) {
  switch (b % 3) {
    case 0:
      return TerminalCharset::utf8;
    case 1:
      return TerminalCharset::eucJp;
    default:
      return TerminalCharset::shiftJis;
  }
}

// Every key until the decoder says the input has ended.
std::vector<std::string> decodeAll(TimedBytes& bytes, TerminalCharset charset, std::uint8_t waits) {
  KeyDecoder decoder(bytes, charset, linux_host::iconvCp932());
  std::vector<std::string> keys;
  const long long idleCalls = bytes.lastAt() / 10 + 2;
  long long nones = 0;
  for (unsigned call = 0;; ++call) {
    const KeyWait wait = (waits >> (call % 8)) & 1 ? KeyWait::no : KeyWait::yes;
    const KeyDecoder::Result r = decoder.next(wait);
    if (r.kind == KeyDecoder::Result::Kind::end) break;
    if (r.kind == KeyDecoder::Result::Kind::none) {
      FUZZ_CHECK(wait == KeyWait::no);
      FUZZ_CHECK(++nones <= idleCalls + static_cast<long long>(bytes.size()));
      bytes.idle(10);
      continue;
    }
    FUZZ_CHECK(!r.key.empty());
    checkKeyShape(r.key.bytes(), charset);
    keys.push_back(r.key.bytes());
    FUZZ_CHECK(keys.size() <= bytes.taken());
  }
  FUZZ_CHECK(bytes.taken() == bytes.size());
  FUZZ_CHECK(decoder.next(KeyWait::no).kind == KeyDecoder::Result::Kind::end);
  FUZZ_CHECK(decoder.next(KeyWait::yes).kind == KeyDecoder::Result::Kind::end);
  return keys;
}

void rawBytes(ByteReader& in, TerminalCharset charset, std::uint8_t waits) {
  const std::string gaps = in.text(in.byte());
  const std::string typed = in.rest();
  TimedBytes bytes;
  long long at = 0;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (i < gaps.size()) at += static_cast<unsigned char>(gaps[i]);
    bytes.add(at, static_cast<unsigned char>(typed[i]));
  }
  const std::vector<std::string> keys = decodeAll(bytes, charset, waits);
  if (typed.find('\x1b') != std::string::npos) return;
  if (charset == TerminalCharset::shiftJis) {
    std::string all;
    for (const std::string& key : keys) all += key;
    FUZZ_CHECK(all == typed);
    return;
  }
  // Every ASCII byte typed is a key of its own, in order.  (A character
  // converted from UTF-8 may be ASCII too: U+00A5 is 0x5C in CP932.)
  std::size_t k = 0;
  for (const char c : typed) {
    if (static_cast<unsigned char>(c) >= 0x80) continue;
    while (k < keys.size() && keys[k] != std::string(1, c)) ++k;
    FUZZ_CHECK(k < keys.size());
    ++k;
  }
}

// One typed key of the typed-keys form: its bytes, and the key it must give
// (none: exactly no key; any: at most one).
struct TypedKey {
  enum class Gives { key, none, any };
  std::string bytes;
  Gives gives = Gives::any;
  std::string key;
};

TypedKey typedKey(ByteReader& in, TerminalCharset charset) {
  using Gives = TypedKey::Gives;
  const std::uint8_t kind = in.byte();
  const std::uint8_t a = in.byte();
  static const char kFinals[] = "ABCD";
  static const char kArrows[] = "\x1e\x1f\x1c\x1d";
  auto parameters = [&] {
    std::string params = in.text(in.byte() % 8);
    for (char& c : params) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x20);
    return params;
  };
  // A final byte of a sequence that is no arrow.
  auto otherFinal = [&] {
    const char c = static_cast<char>(0x40 + a % 0x3F);
    return c >= 'A' && c <= 'D' ? 'H' : c;
  };
  switch (kind % 8) {
    case 0: {  // an ASCII key other than ESC
      const char c = static_cast<char>(a % 0x80 == 0x1b ? 'x' : a % 0x80);
      return {std::string(1, c), Gives::key, std::string(1, c)};
    }
    case 1:
      return {"\x1b", Gives::key, "\x1b"};
    case 2:  // an arrow, with parameters ("1;5" for Ctrl) or without
      return {"\x1b[" + parameters() + kFinals[a % 4], Gives::key, std::string(1, kArrows[a % 4])};
    case 3:  // an arrow in application mode
      return {std::string("\x1bO") + kFinals[a % 4], Gives::key, std::string(1, kArrows[a % 4])};
    case 4: {  // another key's escape sequence: dropped
      const std::uint8_t which = in.byte() % 3;
      if (which == 0) return {"\x1b[" + parameters() + otherFinal(), Gives::none, ""};
      if (which == 1) return {std::string("\x1bO") + otherFinal(), Gives::none, ""};
      return {std::string("\x1b[[") + static_cast<char>('A' + a % 5), Gives::none, ""};
    }
    case 5: {  // a double-byte Shift-JIS character, typed in the terminal's charset
      const int index = a % 0x3C;
      const auto lead = static_cast<unsigned char>(index < 0x1F ? 0x81 + index : 0xE0 + index - 0x1F);
      const auto second = static_cast<unsigned char>(0x40 + in.byte() % 0xBD);
      if (second == 0x7F) return {};
      const std::string sjis{static_cast<char>(lead), static_cast<char>(second)};
      if (charset == TerminalCharset::shiftJis) return {sjis, Gives::key, sjis};
      const Cp932Converter& cp932 = linux_host::iconvCp932();
      const bool utf8 = charset == TerminalCharset::utf8;
      const std::optional<std::string> typed = utf8 ? cp932.toUtf8(sjis) : cp932.toEucJp(sjis);
      if (!typed || typed->empty()) return {};
      // CP932 has a few characters twice: the key is the form the typed one converts back to.
      const std::optional<std::string> back = utf8 ? cp932.fromUtf8(*typed) : cp932.fromEucJp(*typed);
      if (!back || back->empty()) return {*typed, Gives::any, ""};
      return {*typed, Gives::key, *back};
    }
    default: {  // one character of any bytes, broken or without a Shift-JIS form
      std::string character(1, static_cast<char>(0x80 | a));
      const std::size_t more = charset == TerminalCharset::utf8                   ? 3
                               : charset == TerminalCharset::eucJp                ? (a == 0x8F ? 2 : 1)
                               : isLeadByte(static_cast<unsigned char>(0x80 | a)) ? 1
                                                                                  : 0;
      const std::size_t n = in.byte() % (more + 1);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in.byte();
        character += static_cast<char>(charset == TerminalCharset::utf8    ? 0x80 | (b & 0x3F)
                                       : charset == TerminalCharset::eucJp ? 0x80 | b
                                                                           : b);
      }
      return {character, Gives::any, ""};
    }
  }
}

void typedKeys(ByteReader& in, TerminalCharset charset, std::uint8_t waits) {
  std::vector<TypedKey> typed;
  TimedBytes bytes;
  std::vector<std::size_t> keyOfByte;
  long long at = 0;
  while (!in.empty()) {
    TypedKey key = typedKey(in, charset);
    if (key.bytes.empty()) continue;
    at += KeyDecoder::kSequenceDelayMs + 1 + in.byte();
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
      if (i > 0) at += in.byte() % (KeyDecoder::kSequenceDelayMs + 1);
      bytes.add(at, static_cast<unsigned char>(key.bytes[i]));
      keyOfByte.push_back(typed.size());
    }
    // The next key comes later than the delay after this one's last byte.
    at += KeyDecoder::kSequenceDelayMs;
    typed.push_back(std::move(key));
  }
  KeyDecoder decoder(bytes, charset, linux_host::iconvCp932());
  std::vector<std::vector<std::string>> keysOf(typed.size());
  for (unsigned call = 0;; ++call) {
    const KeyWait wait = (waits >> (call % 8)) & 1 ? KeyWait::no : KeyWait::yes;
    const KeyDecoder::Result r = decoder.next(wait);
    if (r.kind == KeyDecoder::Result::Kind::end) break;
    if (r.kind == KeyDecoder::Result::Kind::none) {
      bytes.idle(KeyDecoder::kSequenceDelayMs + 1);
      continue;
    }
    FUZZ_CHECK(bytes.taken() > 0);
    checkKeyShape(r.key.bytes(), charset);
    // The key is that of the typed key whose last byte the decoder read.
    keysOf[keyOfByte[bytes.taken() - 1]].push_back(r.key.bytes());
  }
  FUZZ_CHECK(bytes.taken() == bytes.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    FUZZ_CHECK(keysOf[i].size() <= 1);
    if (typed[i].gives == TypedKey::Gives::none) FUZZ_CHECK(keysOf[i].empty());
    if (typed[i].gives == TypedKey::Gives::key) {
      FUZZ_CHECK(keysOf[i].size() == 1);
      FUZZ_CHECK(keysOf[i][0] == typed[i].key);
    }
  }
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  ByteReader in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t waits = in.byte();
  const TerminalCharset charset = charsetOf(mode & 0x7F);
  if (mode & 0x80) {
    typedKeys(in, charset, waits);
  } else {
    rawBytes(in, charset, waits);
  }
  return 0;
}
