/*
 * Finds the charset a locale asks for: charsetOfLocaleName cuts the codeset out of a name and
 * charsetOfCodeset matches it, while ctypeLocaleName reads such a name from the environment.
 */
#include "terminal/terminal_charset.h"

#include <cctype>
#include <cstdlib>

namespace volra {

TerminalCharset charsetOfCodeset(std::string_view codeset) {
  std::string key;
  for (char c : codeset) {
    // toupper is undefined for negative values other than EOF, hence the cast.
    if (c != '-' && c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (key == "SHIFTJIS" || key == "SJIS" || key == "CP932" || key == "WINDOWS31J") return TerminalCharset::shiftJis;
  if (key == "EUCJP" || key == "EUCJPMS" || key == "UJIS") return TerminalCharset::eucJp;
  return TerminalCharset::utf8;
}

TerminalCharset charsetOfLocaleName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return charsetOfCodeset({});
  const std::string_view codeset = name.substr(dot + 1);
  return charsetOfCodeset(codeset.substr(0, codeset.find('@')));
}

std::string_view ctypeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // The view points into the environment's storage, so a later setenv may invalidate it.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace volra
