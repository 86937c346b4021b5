#include "app/failure_ending.h"

#include "text/run_stop.h"

namespace volra {

int failureEnding(ConsoleServices& console, FileServices& files, const std::string& message) {
  // Each step is tried on its own: a failure inside the report (a console
  // gone, a key read past the end of input, standard output taking no more)
  // must not keep the files open.  Once the output has failed, every later
  // step that writes fails at once, and no key is waited for.
  try {
    console.setColour(Colour::white);
    console.writeLine("");
    console.writeLine(SjisText(message));
  } catch (const RunFailure&) {
  } catch (const RunEnd&) {
  } catch (const OutputFailure&) {
  }
  try {
    files.closeAll();
  } catch (const RunFailure&) {
  }
  try {
    if (console.interactive()) {
      // The cursor waits on the words' row, so that a stop and fg at the
      // wait show them again, as they show a waiting prompt.
      console.writeText("Hit any key to return to system");
      console.flush();
      (void)console.readKey();
      console.writeLine("");
    }
    console.flush();
  } catch (const RunFailure&) {
  } catch (const RunEnd&) {
  } catch (const OutputFailure&) {
  }
  return kExitFailure;
}

}  // namespace volra
