#pragma once
// How a character of the text window appears on the host terminal.  Linux
// side of the platform only.

#include <string_view>

#include "platform/screen_model.h"

namespace volra::linux_host {

// The terminal's character set, from the locale's codeset: UTF-8, or else
// the program's own Shift-JIS bytes passed through unchanged.
enum class TerminalCharset { utf8, shiftJis };

// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG), read without
// changing the program's own locale.
TerminalCharset localeCharset();

// The terminal form of one window character (one byte, or a lead byte and
// its second byte).  A character with no glyph of its own (a control byte, a
// lone lead byte, an unassigned code) becomes "?" for each column it takes.
// A double-byte character whose UTF-8 form the terminal may show one column
// wide (Greek, box drawing, arrows) is marked as of uncertain width.
TerminalGlyph terminalGlyph(std::string_view character, TerminalCharset charset);

}  // namespace volra::linux_host
