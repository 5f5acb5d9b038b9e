// libFuzzer target over location-file imports: any file is added as a location to a device that
// has one already (whose code a file may repeat), as the settings program adds a location file
// from its command line. No input may crash, show undefined behaviour or read outside a buffer,
// and a location a file added must be exported again as a location file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/fuzz/fuzz_device.h"
#include "platform/registry/registry.h"
#include "settings/locations/LocationFiles.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/shell/SettingsTransfer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-location-import-fuzz");
  SetSignallingProgram(NVProgram_Skytune);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The device's one location, as every round starts.
  (void)DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY);
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"USNY0996");
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\USNY0996", u"CityName", u"New York");
  InitSettingsLocationList();
  nvfuzz::WriteDeviceFile("fuzz.nvl", data, size);
  std::u16string listed;
  if (ImportLocation(u"\\fuzz.nvl", &listed) == LocationImportResult::kAdded) {
    CWeatherForecast* added = GetLocation(GetLocationCount() - 1);
    if (!added || !ExportLocationFile(added, u"\\again.nvl")) std::abort();
  }
  ClearLocationData();
  return 0;
}
