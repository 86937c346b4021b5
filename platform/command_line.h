#pragma once
// The command line as the platform hands it to the program.

#include <string>
#include <vector>

#include "text/sjis_text.h"

namespace volra {

struct CommandLine {
  // The text typed after the program's name, as DOS gives it: leading ASCII
  // blanks removed, ASCII a-z upper-cased, double-byte characters unchanged,
  // ending at a CR or a NUL.
  SjisText tail;
  // The words as the user typed them, in the host's own form (UTF-8 on
  // Linux; on Windows the UTF-8 form of the wide arguments), not
  // upper-cased: a table name may be taken as a host path.
  std::vector<std::string> hostWords;
};

}  // namespace volra
