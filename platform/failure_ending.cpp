/*
 * Reports a failed run on the console, closes the files and returns the failure exit code, even
 * when the report itself fails with RunFailure or RunEnd.
 */
#include "platform/failure_ending.h"

#include "text/run_stop.h"

namespace volra {

int failureEnding(ConsoleServices& console, FileServices& files, const std::string& message) {
  try {
    console.setColour(kColourWhite);
    console.writeLine("");
    console.writeLine(SjisText(message));
    files.closeAll();
    if (console.interactive()) {
      console.writeLine("Hit any key to return to system");
      console.flush();
      (void)console.readKey();
    }
  } catch (const RunFailure&) {
  } catch (const RunEnd&) {
  }
  // Reached too when the report broke off before its own closeAll.
  try {
    files.closeAll();
    console.flush();
  } catch (...) {
  }
  return kExitFailure;
}

}  // namespace volra
