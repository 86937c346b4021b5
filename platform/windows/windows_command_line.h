#pragma once
// The command line of a Windows process in the program's terms.  Windows
// side of the platform.

#include "services/command_line.h"

namespace volra::windows_host {

// The words of the wide command line (GetCommandLineW) after the program's
// name, split by the rules every Windows C runtime follows (quotes,
// backslashes before quotes): each converted to code page 932 and joined into
// the DOS command tail; the words themselves kept as typed, in UTF-8, as
// CommandLine::hostWords.  A character code page 932 lacks stands in the tail
// as 0x1A, the substitute character, which the name rules refuse: such a word
// names no file of the program's, only a host path.  "--help", "--version"
// and "--dry-run", whole and in lower case, set their flags and stay out of
// the tail.
[[nodiscard]] CommandLine windowsCommandLine(const wchar_t* commandLine);

}  // namespace volra::windows_host
