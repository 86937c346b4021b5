#pragma once
// Keys from the bytes a terminal sends when keys are typed.
//
// A typed character becomes its Shift-JIS bytes (one, or two for a
// double-byte character), whether the terminal sends UTF-8, EUC-JP or
// Shift-JIS; a character without a Shift-JIS form makes no key.
// The arrow keys, which a terminal sends as escape sequences (CSI "ESC [ A",
// or SS3 "ESC O A" in application mode), become the cursor keys 0x1E up,
// 0x1F down, 0x1C right and 0x1D left; every other escape sequence (function
// keys, Home, Insert and the like) is dropped.  A lone ESC is told from the
// start of a sequence by whether more bytes follow within kSequenceDelayMs,
// as terminal libraries do.  Pure logic: the bytes come from a KeyBytes.

#include <deque>
#include <optional>

#include "terminal/terminal_charset.h"
#include "text/sjis_text.h"

namespace volra {

// The source of typed bytes.
class KeyBytes {
 public:
  static constexpr int kNoByte = -1;      // none came in the time allowed
  static constexpr int kEndOfInput = -2;  // the terminal has gone

  virtual ~KeyBytes() = default;
  // The next byte (0-255), waiting at most timeoutMs milliseconds for it
  // (0: only a byte already there; kForever: as long as it takes); or kNoByte,
  // or kEndOfInput.
  virtual int nextByte(int timeoutMs) = 0;

  static constexpr int kForever = -1;
};

enum class KeyWait { no, yes };

class KeyDecoder {
 public:
  // Longest wait for the rest of an escape sequence or of a character.
  static constexpr int kSequenceDelayMs = 50;

  struct Result {
    enum class Kind { key, none, end };
    Kind kind;
    SjisText key;  // for Kind::key
  };

  KeyDecoder(KeyBytes& bytes, TerminalCharset charset, const Cp932Converter& cp932)
      : bytes_(bytes), charset_(charset), cp932_(cp932) {}

  // The next key.  With KeyWait::yes it waits for one; with KeyWait::no it
  // gives Kind::none at once when no byte is waiting (it still waits up to
  // kSequenceDelayMs for the rest of a key already begun).  Kind::end when
  // the input has ended.
  Result next(KeyWait wait);

 private:
  int take(int timeoutMs);
  void giveBack(int byte) { pending_.push_front(byte); }
  // Each returns the key, or nothing for bytes that make no key.
  std::optional<SjisText> afterEscape();
  std::optional<SjisText> controlSequence();
  std::optional<SjisText> utf8Character(unsigned char first);
  std::optional<SjisText> eucJpCharacter(unsigned char first);
  std::optional<SjisText> shiftJisCharacter(unsigned char first);

  KeyBytes& bytes_;
  TerminalCharset charset_;  // how the terminal sends typed characters
  const Cp932Converter& cp932_;
  std::deque<int> pending_;  // bytes read ahead that belong to the next key
};

}  // namespace volra
