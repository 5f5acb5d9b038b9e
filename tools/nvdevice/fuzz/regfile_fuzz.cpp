// libFuzzer target over the registry file parser of `nvdevice reg import`. People and tests hand
// it files written by hand or by other tools, so any file must be read or refused with a line
// and a reason, never a crash. A file that is accepted also checks the writer against the
// reader: every value it sets is written again as one line, and that line must read back to the
// same name, type and bytes, as an export followed by an import promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/nvdevice/regfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<nvreg::Section> sections;
  std::string error;
  if (!nvreg::Parse(bytes, &sections, &error)) {
    if (error.empty() || !sections.empty()) std::abort();
    return 0;
  }
  for (const nvreg::Section& section : sections) {
    for (const nvreg::Value& value : section.values) {
      if (value.remove) continue;
      std::string line;
      if (!nvreg::FormatValue(value.name, value.type, value.data, &line)) continue;
      std::string file = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Fuzz]\n" + line + "\n";
      std::vector<nvreg::Section> again;
      if (!nvreg::Parse(file, &again, &error)) std::abort();
      if (again.size() != 1 || again[0].values.size() != 1) std::abort();
      const nvreg::Value& back = again[0].values[0];
      if (back.remove || back.name != value.name || back.type != value.type ||
          back.data != value.data) {
        std::abort();
      }
    }
  }
  return 0;
}
