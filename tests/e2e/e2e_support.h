#pragma once
// Expected screens for end-to-end tests, as redirected output carries them.

#include <initializer_list>
#include <string>

#include "tests/support/sjis.h"

namespace volra::testing {

// The lines (UTF-8) as Shift-JIS, each followed by CR LF.
inline std::string screenLines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += sjis(line) + "\r\n";
  return out;
}

inline std::string bannerScreen() {
  return screenLines({"VOLRA ver1.07 Nimbal Binary_file convertor (X*.* ←→ filename)", ""});
}

inline std::string usageScreen() {
  return screenLines({
      "",
      "using  >VOLRA.EXE [-N|R|M|H] Table_filename(def.MIXTURE)",
      "",
      "option :[ -N ] Non_stop conv.",
      "option :[ -R ] Reverse conv.  (filename →X#######.###)",
      "option :[ -M ] Use LOG file type as mixture",
      "option :[ -H ] Help",
      "",
      "(Def.)   Conv. X#######.### to Filename  with use a MIXTURE(host file) .",
  });
}

// The usage text and the host's own words, as --help shows them.
inline std::string helpScreen() {
  return usageScreen() + screenLines({
                             "",
                             "option :[ --dry-run ] Show the -N run, renaming nothing and logging nothing",
                             "option :[ --table-encoding=shift-jis|utf-8|euc-jp ] Read the table so;",
                             "         without it the table's bytes tell (Shift-JIS when in doubt)",
                             "option :[ --help ] This text",
                             "option :[ --version ] The version line",
                         });
}

}  // namespace volra::testing
