// nvdevice reg import: applies a .reg file to the device registry.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/regfile.h"

namespace nvdevice {

// Sections are applied in file order, and the first registry error stops the import, leaving the
// earlier changes in place. An empty file parses to no sections and succeeds without changing
// anything.
int RegImport(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) return Fail("cannot read " + std::string(argv[0]) + ": " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<nvreg::Section> sections;
  std::string error;
  // The whole file is checked before anything is written.
  if (!nvreg::Parse(ss.str(), &sections, &error)) return Fail(std::string(argv[0]) + ": " + error);
  for (const auto& s : sections) {
    std::string where = std::string(argv[0]) + ": line " + std::to_string(s.line);
    if (s.remove) {
      LONG r = RegDeleteKeyW(s.root, s.subKey.c_str());
      // A key that is already gone is what the file asks for, so the same file can be imported
      // twice.
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return Fail(where + ": " + Win32Error(r));
      // Nothing is skipped here: Parse refuses values under a deleted key.
      continue;
    }
    HKEY h = nullptr;
    // Opens the key or makes it, even when the section has no values, which is how empty keys
    // written by the export come back.
    LONG r = RegCreateKeyExW(s.root, s.subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                             nullptr);
    if (r != ERROR_SUCCESS) return Fail(where + ": " + Win32Error(r));
    for (const auto& v : s.values) {
      if (v.remove) {
        r = RegDeleteValueW(h, v.name.c_str());
        // As with keys, deleting a value that is not there counts as done.
        if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
      } else {
        r = RegSetValueExW(h, v.name.c_str(), 0, v.type, v.data.data(),
                           static_cast<DWORD>(v.data.size()));
      }
      if (r != ERROR_SUCCESS) {
        RegCloseKey(h);
        return Fail(where + ": value " + Narrow(v.name) + ": " + Win32Error(r));
      }
    }
    RegCloseKey(h);
  }
  return 0;
}

}  // namespace nvdevice
