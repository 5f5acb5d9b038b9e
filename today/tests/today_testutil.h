// Shared by the home-screen item's tests: registry helpers for the product key and its locations,
// and a reset of the item's process-wide state between tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "today/builder/PanelBuilder.h"
#include "today/list/TodayLocationList.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace todaytest {

inline void PutDword(LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, value));
}

inline void PutText(const std::u16string& key, LPCWSTR name, const std::u16string& value) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value.c_str()));
}

inline std::u16string LocationKey(const std::u16string& code) { return std::u16string(NV_REGISTRY_KEY u"\\") + code; }

// Location number (from 1) with its code; switched off when enabled is false.
inline void AddLocation(int number, const std::u16string& code, bool enabled = true) {
  std::u16string name = u"CityCode" + std::u16string(1, (char16_t)(u'0' + number));
  PutText(NV_REGISTRY_KEY, name.c_str(), code);
  if (!code.empty()) {
    PutText(LocationKey(code), u"CityName", code + u" town");
    if (!enabled) PutText(LocationKey(code), u"AutoUpdate", u"0");
  }
}

// A skin file in the device (its content does not matter to the tests that use it).
inline std::u16string MakeSkin(const std::string& name) {
  std::string host = nvtest::DeviceRoot() + "/fs/skins/" + name;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host) << ";TEXT\n";
  return u"\\skins\\" + std::u16string(name.begin(), name.end());
}

// The item's threads take the options' lock before any other (before a skin layout's own); a
// test that reads, paints or presses a skin on its one thread holds it as they do, for the whole
// test, so its locks come in the item's order.
class HoldItemOptions {
 public:
  HoldItemOptions() : held_(TodayItem().options) {}

 private:
  CGuarded<CTodayItemOptions>::Locked held_;
};

inline void ResetItemState() {
  ResetBuilderState();
  today::FreeLocationGlobals();
  SetCurrentSelectedCity(-1);
  TodayItem().options.Lock()->DeleteSkinLayout();
  CWeatherForecast::SetCurrentConditionsShown(true);
}

}  // namespace todaytest
