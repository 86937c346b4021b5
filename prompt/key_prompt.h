#pragma once
// The program's single-key questions: the one prompt convention, and the quit
// dialogue that ESC opens.

#include "services/console_services.h"
#include "text/sjis_text.h"

namespace volra {

inline constexpr char kKeyEnter = '\r';
inline constexpr char kKeyEscape = '\x1b';

// Prints text (a prompt ending in ":Y") and a cursor-left, so that the cursor
// rests on the default "Y"; reads one key without echo and prints it over the
// "Y" when it is a double-byte character or a byte above 32.  Returns the key:
// one byte, or two for a double-byte character.  Callers compare it exactly:
// only "Y", CR and ESC mean anything ("y" is any other key).
[[nodiscard]] SjisText KeyPrompt(ConsoleServices& console, const SjisText& text);

// Asks "Quit ?( Y/N ) :Y".  "Y" or Enter ends the run normally (throws
// RunEnd, exit code 0); any other key returns with nothing changed.
void QuitDialogue(ConsoleServices& console);

}  // namespace volra
