// Fuzz target: the download name and the recognised name.
//
// The words come from the fuzzer's bytes, upper-cased as the table scan
// passes them.  Checked are what the callers rely on: a download name always
// begins with "X"; a recognised name is empty or a stem of at most 8 bytes,
// a ".", and an extension from the list, with no wildcard left in it; the
// next word counts only when the name word holds no "."; and a name that is
// already clean comes back unchanged.  The DOS reading of a name takes a
// shortcut for plain names, which must give what its rules give.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "dos/dos_name.h"
#include "fuzz/fuzz_check.h"
#include "names/download_name.h"
#include "names/recognised_name.h"
#include "tests/support/plain_name.h"
#include "tests/support/text_extras.h"
#include "text/run_stop.h"
#include "text/sjis_text.h"

namespace volra::fuzzing {
namespace {

const std::string kExtensionList = "LZH EXE COM BAT DAT ARC PAK ZIP BDF DBF SYS TXT JPG";

SjisText upperWord(const std::string& bytes) { return toUpper(SjisText(bytes)); }

void checkDownloadName(const SjisText& date, const SjisText& time) {
  const SjisText name = downloadName(date.view(), time.view());
  FUZZ_CHECK(!name.empty() && name.at(0) == 'X');
  FUZZ_CHECK(testing::byteFind(name, ".") > 0);

  // A month of two ASCII digits reads as its number, written in hex.
  const SjisText month = byteMid(date, 4, 2);
  if (month.size() == 2 && std::isdigit(month.at(0)) && std::isdigit(month.at(1))) {
    FUZZ_CHECK(readMonth(month) == (month.at(0) - '0') * 10 + (month.at(1) - '0'));
  }
  const std::int32_t value = readMonth(date);  // any length, any bytes
  const SjisText hex = hexText(value);
  FUZZ_CHECK(!hex.empty() && hex.size() <= 8);
  FUZZ_CHECK(hex.size() == 1 || hex.at(0) != '0');
  FUZZ_CHECK(std::strtoul(hex.bytes().c_str(), nullptr, 16) == static_cast<std::uint32_t>(value));
}

bool isCleanName(const std::string& s) {
  const std::size_t dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 8 || s.size() - dot - 1 != 3) return false;
  for (std::size_t i = 0; i < dot; ++i) {
    if (!std::isupper(static_cast<unsigned char>(s[i])) && !std::isdigit(static_cast<unsigned char>(s[i])) &&
        s[i] != '_') {
      return false;
    }
  }
  const std::string ext = s.substr(dot + 1);
  return kExtensionList.find(ext) != std::string::npos && ext.find(' ') == std::string::npos;
}

void checkRecognisedName(const SjisText& word, const SjisText& next) {
  SjisText result;
  try {
    result = recognisedName(word.view(), next.view());
  } catch (const RunFailure& failure) {
    // Only the joined word can outgrow a text.
    FUZZ_CHECK(failure.message == "Illegal function call");
    FUZZ_CHECK(charFind(word, ".") == 0 && word.size() + next.size() > static_cast<int>(SjisText::kMaxBytes));
    return;
  }
  if (charFind(word, ".") != 0) FUZZ_CHECK(result == recognisedName(word.view(), ""));
  if (isCleanName(word.bytes())) FUZZ_CHECK(result == word);
  if (result.empty()) return;

  // The extension holds no "." (it is part of the list), so the last "."
  // byte is the one between stem and extension.
  const std::string& r = result.bytes();
  const std::size_t dot = r.rfind('.');
  FUZZ_CHECK(dot != std::string::npos);
  const std::string ext = r.substr(dot + 1);
  FUZZ_CHECK(dot <= 8 && ext.size() <= 3);
  FUZZ_CHECK(kExtensionList.find(ext) != std::string::npos);
  FUZZ_CHECK(charFind(result, "*") == 0 && charFind(result, "?") == 0);
}

// With one character replaced by another single character, the search
// misses nothing and the text keeps its length in characters.
void checkReplaceAll(SjisText target, const SjisText& find, const SjisText& replacement) {
  if (charLength(find) != 1 || charLength(replacement) != 1 || find == replacement) return;
  const int chars = charLength(target);
  replaceAll(target, find, replacement);
  FUZZ_CHECK(charFind(target, find) == 0);
  FUZZ_CHECK(charLength(target) == chars);
}

// readName either way: its result, or the failure it ends with.
std::string readOutcome(const SjisText& name, dos::NameUse use, bool byRules) {
  try {
    const dos::DosPath path = byRules ? dos::readNameByRules(name, use) : dos::readName(name, use);
    std::string outcome;
    for (const std::string& directory : path.directories) outcome += directory + "\\";
    return outcome + "|" + path.file;
  } catch (const RunFailure& failure) {
    return "failure: " + failure.message;
  }
}

// The shortcut for plain names gives what the rules give, and only such
// names take it.
void checkNameShortcut(const SjisText& name) {
  for (const dos::NameUse use : {dos::NameUse::search, dos::NameUse::openOrRename}) {
    FUZZ_CHECK(readOutcome(name, use, false) == readOutcome(name, use, true));
  }
  const std::optional<std::string> plain = testing::plainStoredName(name.view());
  if (!plain) {
    if (dos::isPlainText(name.view())) FUZZ_CHECK(!dos::isStoredName(toUpper(name).view()));
    return;
  }
  FUZZ_CHECK(readOutcome(name, dos::NameUse::openOrRename, true) == "|" + *plain);
  FUZZ_CHECK(dos::isStoredName(*plain));
}

}  // namespace
}  // namespace volra::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volra;
  using namespace volra::fuzzing;
  ByteReader in(data, size);
  const SjisText date = upperWord(in.shortText());
  const SjisText time = upperWord(in.shortText());
  const SjisText next = upperWord(in.shortText());
  const SjisText find(in.text(2));
  const SjisText replacement(in.text(2));
  std::string rest = in.rest();
  if (rest.size() > SjisText::kMaxBytes) rest.resize(SjisText::kMaxBytes);
  const SjisText word = upperWord(rest);
  checkNameShortcut(SjisText(rest));

  checkDownloadName(date, time);
  checkRecognisedName(word, next);
  checkReplaceAll(word, charMid(find, 1, 1), charMid(replacement, 1, 1));
  return 0;
}
