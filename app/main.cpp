// volra: gives downloaded files back their own names.
#include <memory>
#include <optional>
#include <string>

#include "app/failure_ending.h"
#include "app/volra_run.h"
#include "services/host_platform.h"
#include "text/run_stop.h"

int main(int argc, char** argv) {
  const std::unique_ptr<volra::HostPlatform> host = volra::makeHostPlatform(argc, argv);
  // With nowhere to show it, nothing is run: finish says why.
  if (host->outputClosed()) return host->finish(volra::kExitFailure);
  const std::optional<std::string>& failure = host->commandLineFailure();
  const volra::CommandLine& commandLine = host->commandLine();
  // For scripts: one line straight to standard output, with no console made.
  // --help wins over it.
  if (!failure && commandLine.version && !commandLine.help) {
    const bool written = host->writeStandardOutput("volra " VOLRA_VERSION "\n");
    return host->finish(written ? volra::kExitNormal : volra::kExitFailure);
  }
  volra::RunReport report;
  const int exitCode = failure ? volra::failureEnding(host->console(), host->files(), *failure)
                               : volra::runVolra(host->console(), host->files(), commandLine, report);
  // The note goes to standard error, after the terminal is put back.
  if (report.inputEndNote) host->noteOnStandardError(*report.inputEndNote);
  return host->finish(exitCode);
}
