#include "app/failure_ending.h"

#include "text/run_stop.h"

namespace volra {

int failureEnding(ConsoleServices& console, FileServices& files, const std::string& message) {
  // Each step is tried on its own: a failure inside the report (a console
  // gone, a key read past the end of input) must not keep the files open.
  try {
    console.setColour(Colour::white);
    console.writeLine("");
    console.writeLine(SjisText(message));
  } catch (const RunFailure&) {
  } catch (const RunEnd&) {
  }
  try {
    files.closeAll();
  } catch (const RunFailure&) {
  }
  try {
    if (console.interactive()) {
      console.writeLine("Hit any key to return to system");
      console.flush();
      (void)console.readKey();
    }
    console.flush();
  } catch (const RunFailure&) {
  } catch (const RunEnd&) {
  }
  return kExitFailure;
}

}  // namespace volra
