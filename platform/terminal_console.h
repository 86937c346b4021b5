#pragma once
// ConsoleServices over the process's standard input and output: a real
// terminal when they are one, redirected byte streams otherwise.

#include "platform/console_services.h"

namespace volra {

class TerminalConsole : public ConsoleServices {
 public:
  // Uses standard input (fd 0) and standard output (fd 1).
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clearScreen() override;
  void setColour(int n) override;
  void writeText(const SjisText& s) override;
  void writeLine(const SjisText& s) override;
  void beep() override;
  SjisText readKey() override;
  SjisText pollKey() override;
  bool interactive() const override;
  void flush() override;
};

}  // namespace volra
