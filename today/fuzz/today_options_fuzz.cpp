// libFuzzer target over what the home-screen item reads that others write: its options, from a
// settings file (the settings program's import) and then from the registry (the item's own load,
// which clamps them), and a skin file with the item's directives (;DRAWTAB blocks and the rest),
// laid out as the item lays out its skin. The same bytes serve as both, so a seed of either kind
// reaches the other. No input may crash, show undefined behaviour or read outside a buffer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/records/NimbovaTodayScreenOptions.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "platform/fuzz/fuzz_device.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "today/options/TodayItemOptions.h"
#include "today/skin/TodaySkinDirectives.h"
#include "today/state/TodayItemState.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-today-options-fuzz");
  std::filesystem::create_directories(nvfuzz::FuzzDeviceRoot() / "fs" / "skins");
  ScreenDpi().x = ScreenDpi().y = 96;
  ScreenDpi().base = 96;
  InitImagingFactory();
  InstallTodaySkinDirectives();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nvfuzz::WriteDeviceFile("fuzz.nvs", data, size);
  nvfuzz::WriteDeviceFile("skins/fuzz.nvc", data, size);
  {
    CNimbovaTodayScreenOptions options;
    CSettingsFile file(u"\\fuzz.nvs", CSettingsFile::kRead);
    (void)options.Load(&file);
    CSettingsFile out(u"\\out.nvs", CSettingsFile::kWrite);
    options.Export(out);
  }
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\fuzz.nvc");
  if (TodayItem().options.Lock()->Load()) {
    if (CSkinLayout* layout = TodayItem().options.Lock()->SkinLayout()) {
      layout->Unload();
      (void)layout->LoadSkin(RECT{0, 0, 240, 80}, false, false, false, false);
    }
    // The item's geometry follows from what the options and the skin set.
    (void)TodayItem().options.Lock()->GetPanelHeight();
    (void)TodayItem().options.Lock()->GetTabBarHeight();
    (void)TodayItem().options.Lock()->GetItemHeight(0);
  }
  TodayItem().options.Lock()->DeleteSkinLayout();
  return 0;
}
