// nvdevice: manages one device (NIMBOVA_DEVICE, or the user's default device): makes it, reads
// and writes its registry, installs the built suite into it, runs its programs and tells where
// its files lie on this host. This file only picks the command; each lives in a file of its own.

#include <cstdio>
#include <string>

#include "platform/kernel/process_init.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

int main(int argc, char** argv) {
  // nvdevice is no program of the device: it has no command-line text of its own to record.
  char* self[] = {argv[0], nullptr};
  nvk::InitProcess(1, self);
  if (argc < 2) return nvdevice::Usage();
  std::string cmd = argv[1];
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::fputs(nvdevice::kUsage, stdout);
    return 0;
  }
  if (cmd == "init") return nvdevice::Init(argc - 2, argv + 2);
  if (cmd == "reg") return nvdevice::Reg(argc - 2, argv + 2);
  if (cmd == "install") return nvdevice::Install(argc - 2, argv + 2);
  if (cmd == "run") return nvdevice::Run(argc - 2, argv + 2);
  if (cmd == "path") return nvdevice::Path(argc - 2, argv + 2);
  if (cmd == "screenshot") return nvdevice::Screenshot(argc - 2, argv + 2);
  return nvdevice::Usage();
}

