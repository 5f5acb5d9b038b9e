// libFuzzer target over settings-file imports: any file a person may be sent is imported as the
// settings program imports one from its command line (the locations cleared, every record loaded
// from the file and stored, in one change of the registry), then exported and imported again.
// None may crash, show undefined behaviour or read outside a buffer.
#include <cstdint>
#include <cstdlib>

#include "core/locations/LocationList.h"
#include "core/signalling/Signalling.h"
#include "platform/fuzz/fuzz_device.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/shell/SettingsTransfer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-settings-import-fuzz");
  SetSignallingProgram(NVProgram_Skytune);
  InitSettingsLocationList();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nvfuzz::WriteDeviceFile("fuzz.nvs", data, size);
  if (ImportSettingsFromFile(u"\\fuzz.nvs") && ExportSettingsToFile(u"\\again.nvs")) {
    // What the program wrote from the file it reads back.
    if (!ImportSettingsFromFile(u"\\again.nvs")) std::abort();
  }
  ClearLocationData();
  return 0;
}
