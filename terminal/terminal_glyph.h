#pragma once
// How a character of the text window appears on the host terminal.

#include <string_view>

#include "terminal/screen_model.h"
#include "terminal/terminal_charset.h"

namespace volra {

// The terminal form of one window character (one byte, or a lead byte and
// its second byte).  A character with no glyph of its own (a control byte, a
// lone lead byte, an unassigned code) becomes "?" for each column it takes.
// On an EUC-JP terminal a character that EUC-JP lacks (the NEC and IBM
// extensions such as "①" and "㈱") is "?" in each of its columns too.  A
// double-byte character that a UTF-8 or EUC-JP terminal may show one column
// wide (Greek, box drawing, arrows: East Asian Ambiguous in Unicode) is
// marked as of uncertain width.
TerminalGlyph terminalGlyph(std::string_view character, TerminalCharset charset, const Cp932Converter& cp932);

}  // namespace volra
