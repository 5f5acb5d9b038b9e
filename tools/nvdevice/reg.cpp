// nvdevice reg: hands a registry sub-command to its own file.
#include <string>

#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

int Reg(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::string sub = argv[0];
  if (sub == "get") return RegGet(argc - 1, argv + 1);
  if (sub == "set") return RegSet(argc - 1, argv + 1);
  if (sub == "del") return RegDel(argc - 1, argv + 1);
  if (sub == "export") return RegExport(argc - 1, argv + 1);
  if (sub == "import") return RegImport(argc - 1, argv + 1);
  return Usage();
}

}  // namespace nvdevice
