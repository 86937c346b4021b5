#pragma once
// The search for a free name: a taken recognised name is replaced by the first
// free one of BASE.000 to BASE.128.

#include "services/console_services.h"
#include "services/file_services.h"
#include "text/sjis_text.h"

namespace volra {

// What the free-name search gives: the name, and whether a search for it
// (findFile) finds a file all the same, so that nothing may be renamed to it.
struct FreeName {
  SjisText name;
  bool taken = false;
};

// name upper-cased when no file has it; otherwise, after the yellow line
// "Find a same filename . ", the first of BASE.000 ... BASE.128 (BASE = name
// before its first ".") that findFile does not return as itself; BASE.128
// when all are taken.  taken: findFile finds something for the name given
// (BASE.128 when all are taken, or a numbered name with a directory part or
// a wildcard that finds a file).
[[nodiscard]] FreeName freeName(ConsoleServices& console, FileServices& files, const SjisText& name);

// The numbers of the numbered names, BASE.000 to BASE.128.
inline constexpr int kLastNumber = 128;

// The numbered name k of name, as freeName tries them: name upper-cased, with
// everything from its first "." on replaced by "." and k in three digits;
// numberedName("foo.lzh", 7) is "FOO.007".
[[nodiscard]] SjisText numberedName(const SjisText& name, int k);

}  // namespace volra
