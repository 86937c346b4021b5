/*
 * KeyPrompt asks and hands back the key unjudged; QuitDialogue compares it exactly and ends the
 * run by throwing RunEnd, otherwise it returns.
 */
#include "prompt/key_prompt.h"

#include "text/run_stop.h"

namespace volra {
namespace {

constexpr char kCursorLeft[] = "\x1d";

}  // namespace

SjisText KeyPrompt(ConsoleServices& console, const SjisText& text) {
  console.writeText(text);
  console.writeText(kCursorLeft);
  SjisText key = console.readKey();
  // The size test guards at(0) against an empty key; Enter (13) and ESC (27) stay unprinted.
  if (key.size() >= 2 || (key.size() == 1 && key.at(0) > 32)) console.writeText(key);
  return key;
}

void QuitDialogue(ConsoleServices& console) {
  console.writeLine("");
  const SjisText key = KeyPrompt(console, "Quit ?( Y/N ) :Y");
  if (key == SjisText("Y")) {
    console.beep();
    console.writeLine("");
    throw RunEnd{};
  }
  if (key == SjisText(std::string(1, kKeyEnter))) {
    console.beep();
    throw RunEnd{};
  }
  console.writeLine("");
}

}  // namespace volra
