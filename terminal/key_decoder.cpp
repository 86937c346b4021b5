#include "terminal/key_decoder.h"

#include <string>

namespace volra {
namespace {

constexpr int kEscape = 0x1B;

SjisText oneByte(int b) { return SjisText(std::string(1, static_cast<char>(b))); }

// The cursor key of an arrow sequence's final byte, or nothing.
std::optional<SjisText> arrowKey(int final) {
  switch (final) {
    case 'A':
      return oneByte(0x1E);
    case 'B':
      return oneByte(0x1F);
    case 'C':
      return oneByte(0x1C);
    case 'D':
      return oneByte(0x1D);
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyDecoder::Result KeyDecoder::next(KeyWait wait) {
  for (;;) {
    const int b = take(wait == KeyWait::yes ? KeyBytes::kForever : 0);
    if (b == KeyBytes::kNoByte) return {Result::Kind::none, {}};
    if (b == KeyBytes::kEndOfInput) return {Result::Kind::end, {}};
    std::optional<SjisText> key;
    if (b == kEscape) {
      key = afterEscape();
    } else if (b < 0x80) {
      key = oneByte(b);
    } else if (charset_ == TerminalCharset::utf8) {
      key = utf8Character(static_cast<unsigned char>(b));
    } else if (charset_ == TerminalCharset::eucJp) {
      key = eucJpCharacter(static_cast<unsigned char>(b));
    } else {
      key = shiftJisCharacter(static_cast<unsigned char>(b));
    }
    if (key) return {Result::Kind::key, *key};
  }
}

int KeyDecoder::take(int timeoutMs) {
  if (!pending_.empty()) {
    const int b = pending_.front();
    pending_.pop_front();
    return b;
  }
  return bytes_.nextByte(timeoutMs);
}

std::optional<SjisText> KeyDecoder::afterEscape() {
  const int c = take(kSequenceDelayMs);
  if (c == '[') return controlSequence();
  if (c == 'O') {
    const int final = take(kSequenceDelayMs);
    if (final >= 0x40 && final <= 0x7E) return arrowKey(final);
    if (final != KeyBytes::kNoByte) giveBack(final);
    giveBack('O');
    return oneByte(kEscape);
  }
  // ESC alone, or ESC and a key typed with Alt: the ESC is a key of its own.
  if (c != KeyBytes::kNoByte) giveBack(c);
  return oneByte(kEscape);
}

std::optional<SjisText> KeyDecoder::controlSequence() {
  int c = take(kSequenceDelayMs);
  if (c < 0) {  // ESC and "[" typed with Alt
    if (c == KeyBytes::kEndOfInput) giveBack(c);
    giveBack('[');
    return oneByte(kEscape);
  }
  if (c == '[') {  // the Linux console's function keys, "ESC [ [ A" to "ESC [ [ E"
    const int final = take(kSequenceDelayMs);
    if (final == KeyBytes::kEndOfInput) giveBack(final);
    return std::nullopt;
  }
  while (c >= 0x20 && c <= 0x3F) c = take(kSequenceDelayMs);  // parameters ("1;5" for Ctrl) and intermediates
  if (c >= 0x40 && c <= 0x7E) return arrowKey(c);
  // Cut short, or broken by a byte that cannot be part of it: that byte
  // begins the next key, and the rest is dropped.
  if (c != KeyBytes::kNoByte) giveBack(c);
  return std::nullopt;
}

std::optional<SjisText> KeyDecoder::utf8Character(unsigned char first) {
  int following = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    following = 1;
  } else if (first >= 0xE0 && first <= 0xEF) {
    following = 2;
  } else if (first >= 0xF0 && first <= 0xF4) {
    following = 3;
  } else {
    return std::nullopt;
  }
  std::string utf8(1, static_cast<char>(first));
  for (int i = 0; i < following; ++i) {
    const int c = take(kSequenceDelayMs);
    if (c < 0 || (c & 0xC0) != 0x80) {
      if (c != KeyBytes::kNoByte) giveBack(c);
      return std::nullopt;
    }
    utf8 += static_cast<char>(c);
  }
  // A character Shift-JIS lacks (an emoji, say) makes no key.
  const std::optional<std::string> sjis = cp932_.fromUtf8(utf8);
  if (!sjis || sjis->empty()) return std::nullopt;
  return SjisText(*sjis);
}

std::optional<SjisText> KeyDecoder::eucJpCharacter(unsigned char first) {
  // Two bytes of 0xA1 to 0xFE (JIS X 0208), 0x8E and a half-width katakana,
  // or 0x8F and two more (JIS X 0212, which has no Shift-JIS form).
  int following = 0;
  if (first == 0x8E || (first >= 0xA1 && first <= 0xFE)) {
    following = 1;
  } else if (first == 0x8F) {
    following = 2;
  } else {
    return std::nullopt;
  }
  std::string euc(1, static_cast<char>(first));
  for (int i = 0; i < following; ++i) {
    const int c = take(kSequenceDelayMs);
    if (c < 0xA1 || c > 0xFE) {
      if (c != KeyBytes::kNoByte) giveBack(c);
      return std::nullopt;
    }
    euc += static_cast<char>(c);
  }
  const std::optional<std::string> sjis = cp932_.fromEucJp(euc);
  if (!sjis || sjis->empty()) return std::nullopt;
  return SjisText(*sjis);
}

std::optional<SjisText> KeyDecoder::shiftJisCharacter(unsigned char first) {
  std::string key(1, static_cast<char>(first));
  if (isLeadByte(first)) {
    const int second = take(kSequenceDelayMs);
    if (second >= 0) {
      key += static_cast<char>(second);
    } else if (second == KeyBytes::kEndOfInput) {
      giveBack(second);
    }
  }
  return SjisText(key);
}

}  // namespace volra
