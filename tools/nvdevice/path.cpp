// nvdevice path: tells where a device path lies on this host.
#include <cstdio>
#include <string>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

int Path(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::u16string devicePath;
  if (!nvtext::FromUtf8Strict(argv[0], &devicePath)) return Fail("the path is not UTF-8");
  std::string host = nvfs::MapPath(devicePath.c_str());
  if (host.empty()) return Fail(std::string(argv[0]) + ": " + Win32Error(GetLastError()));
  std::printf("%s\n", host.c_str());
  return 0;
}

}  // namespace nvdevice
