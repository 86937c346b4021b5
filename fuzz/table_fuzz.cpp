// Fuzz target: reading the table file.
//
// The fuzzer's bytes are written as a table file in a scratch directory and
// read back through the real files (openTable, tableAtEnd, readTableLine) as the
// table scan reads it.  The lines must be those of a plain model of the line
// rules: nothing after the first 0x1A, NUL bytes dropped, and a CR, an LF or
// a CR with the LF right after it ends a line, where "right after" means the
// very next byte: a NUL between them is dropped but still parts them.
//
// The encoding the table is read in must be one its bytes before the 0x1A
// fit, as glibc's own decoders and the plain pattern of EUC-JP tell, or
// Shift-JIS when none does.  As UTF-8, a byte-order mark at the start is
// dropped and each line is the CP932 form of its characters, one by one, as
// glibc converts them: "?" for each that has none or that would become an
// ASCII byte, save ¥ and ‾, which take their full-width cells.  As EUC-JP,
// each character is glibc's EUC-JP-MS to CP932 conversion of it, "?" for
// JIS X 0212 and the user-defined rows.  Whatever the encoding, no line
// holds more of an ASCII character other than "?" than its bytes held.
// Empty lines are left out of the comparison, since the scan skips them.  A
// line longer than a text can be (once converted) must end the run with
// "Illegal function call", and reading must always come to an end.

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/linux/linux_charset.h"
#include "services/host_platform.h"
#include "tests/support/temp_dir.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

struct ModelRead {
  TableEncoding encoding = TableEncoding::shiftJis;
  std::vector<std::string> lines;  // the non-empty ones
  bool tooLong = false;            // reading stops at a line too long for a text
};

// The code points of UTF-8 text as glibc decodes it, or nothing for bytes
// that are not UTF-8.
std::optional<std::u32string> decodeUtf8(const std::string& text) {
  static const iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  std::u32string points;
  for (std::size_t i = 0; i + 4 <= out.size() - outLeft; i += 4) {
    points += static_cast<char32_t>(static_cast<unsigned char>(out[i]) | static_cast<unsigned char>(out[i + 1]) << 8 |
                                    static_cast<unsigned char>(out[i + 2]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(out[i + 3])) << 24);
  }
  return points;
}

std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Character by character, "?" for one CP932 lacks or gives as ASCII.
std::string cp932Of(const std::string& utf8Line) {
  std::string line;
  const std::u32string characters = *decodeUtf8(utf8Line);
  for (const char32_t c : characters) {
    if (c == U'\u00A5') {
      line += "\x81\x8F";
      continue;
    }
    if (c == U'\u203E') {
      line += "\x81\x50";
      continue;
    }
    const std::optional<std::string> one = linux_host::utf8ToCp932(utf8Of(c));
    const bool ascii = one && one->size() == 1 && static_cast<unsigned char>((*one)[0]) < 0x80;
    line += one && (c < 0x80 || !ascii) ? *one : "?";
  }
  return line;
}

// The plain pattern of EUC-JP: ASCII, 0x8E and a half-width katakana, 0x8F
// and two bytes of 0xA1 to 0xFE, or two such bytes.
bool eucJpPattern(const std::string& text) {
  const auto euc = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    if (b < 0x80) {
      i += 1;
    } else if (b == 0x8E && at(1) >= 0xA1 && at(1) <= 0xDF) {
      i += 2;
    } else if (b == 0x8F && euc(at(1)) && euc(at(2))) {
      i += 3;
    } else if (euc(b) && euc(at(1))) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool cp932Decodes(const std::string& text) { return linux_host::cp932ToUtf8(text).has_value(); }

// An EUC-JP line, character by character, as glibc's EUC-JP-MS converts it.
std::string eucJpLineOf(const std::string& raw) {
  static const iconv_t cd = iconv_open("CP932", "EUC-JP-MS");
  std::string line;
  for (std::size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    const std::size_t n = b < 0x80 ? 1 : b == 0x8F ? 3 : 2;
    if (b < 0x80) {
      line += raw[i++];
      continue;
    }
    if (b == 0x8F || b >= 0xF5) {
      line += '?';
      i += n;
      continue;
    }
    std::string one = raw.substr(i, n);
    std::string out(8, '\0');
    char* in = one.data();
    std::size_t inLeft = one.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      line += '?';
    } else {
      line += out.substr(0, out.size() - outLeft);
    }
    i += n;
  }
  return line;
}

// Each ASCII character but "?", as many times as it stands alone (not as a
// trail byte) in Shift-JIS text.
std::vector<int> asciiCounts(const std::string& sjisText) {
  std::vector<int> counts(128, 0);
  for (std::size_t i = 0; i < sjisText.size();) {
    const std::size_t n = charBytesAt(sjisText, i);
    if (n == 1 && static_cast<unsigned char>(sjisText[i]) < 0x80) ++counts[static_cast<unsigned char>(sjisText[i])];
    i += n;
  }
  counts['?'] = 0;
  return counts;
}

// The table's lines read in encoding.
ModelRead modelLines(const std::string& bytes, TableEncoding encoding) {
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  ModelRead read;
  read.encoding = encoding;
  if (encoding == TableEncoding::utf8 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char b = text[i];
    if (b == '\0') continue;
    if (b == '\r' || b == '\n') {
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += b;
  }
  if (!line.empty()) lines.push_back(line);
  for (const std::string& raw : lines) {
    std::string converted = raw;
    if (encoding == TableEncoding::utf8) converted = cp932Of(raw);
    if (encoding == TableEncoding::eucJp) converted = eucJpLineOf(raw);
    if (converted.size() > SjisText::kMaxBytes) {
      read.tooLong = true;
      break;
    }
    if (encoding != TableEncoding::shiftJis) {
      std::vector<int> before(128, 0);
      for (const char c : raw) {
        if (static_cast<unsigned char>(c) < 0x80) ++before[static_cast<unsigned char>(c)];
      }
      before['?'] = 0;
      FUZZ_CHECK(asciiCounts(converted) == before);
    }
    if (!converted.empty()) read.lines.push_back(converted);
  }
  return read;
}

// Whole lines of filler that end just before the file's first block boundary
// (the reader takes the file in blocks of 64 KiB), less `back` bytes, so that
// the fuzzer's bytes straddle the boundary.
std::string fillerBefore(std::size_t back) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string filler;
  while (filler.size() + 1002 <= kBlock - back) filler += std::string(1000, 'P') + "\r\n";
  filler += std::string(kBlock - back - filler.size() - 2, 'Q') + "\r\n";
  return filler;
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  static testing::TempDir dir;
  // The first byte chooses: a value whose low four bits are 0001 puts the
  // rest of the bytes across the first block boundary, starting (high four
  // bits) 0 to 15 bytes before it.  (Rarely, since it costs a large file.)
  const std::uint8_t where = size > 0 ? data[0] : 0;
  std::string bytes = (where & 0x0F) == 1 ? fillerBefore(where >> 4) : "";
  if (size > 0) bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  dir.write("TABLE.TXT", bytes);

  ModelRead got;
  const std::unique_ptr<FileServices> host = makeHostFiles(dir.path());
  FileServices& files = *host;
  try {
    got.encoding = files.openTable("TABLE.TXT");
    std::size_t reads = 0;
    while (!files.tableAtEnd()) {
      const SjisText line = files.readTableLine();
      FUZZ_CHECK(++reads <= bytes.size() + 1);
      if (!line.empty()) got.lines.push_back(line.bytes());
    }
    FUZZ_CHECK(files.tableAtEnd());
  } catch (const RunFailure& failure) {
    FUZZ_CHECK(failure.message == "Illegal function call");
    got.tooLong = true;
  }
  files.closeAll();

  // The encoding chosen is one the table fits, or Shift-JIS when none does.
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  const bool utf8 = decodeUtf8(text).has_value();
  switch (got.encoding) {
    case TableEncoding::utf8:
      FUZZ_CHECK(utf8);
      break;
    case TableEncoding::eucJp:
      FUZZ_CHECK(eucJpPattern(text));
      break;
    case TableEncoding::shiftJis:
      FUZZ_CHECK(cp932Decodes(text) || !utf8);
      break;
  }
  const ModelRead expected = modelLines(bytes, got.encoding);
  FUZZ_CHECK(got.tooLong == expected.tooLong);
  FUZZ_CHECK(got.lines == expected.lines);
  return 0;
}
