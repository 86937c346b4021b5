// volra: gives downloaded files back their own names.
#include "app/volra_run.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  const std::unique_ptr<volra::HostPlatform> host = volra::makeHostPlatform(argc, argv);
  return host->exitCode(volra::runVolra(host->console(), host->files(), host->commandLine()));
}
