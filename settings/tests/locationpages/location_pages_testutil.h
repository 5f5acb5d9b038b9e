// Shared by the tests of the location pages: locations stored in the test device's registry and
// loaded into the list as the settings program loads them, and a page of the settings program
// made on a window thread of the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationList.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/controls/listview.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"

namespace pagetest {

inline std::string Text(const SharedString& text) {
  return text.IsEmpty() ? "" : nvtext::ToUtf8(text.GetText());
}

// Stores the location (code, name, enabled, with one map) at the list position.
inline void StoreLocation(int index, LPCWSTR code, LPCWSTR name, bool enabled = true) {
  CWeatherForecast location;
  location.m_Index = index;
  location.SetCityCode(code);
  location.SetCityName(name);
  location.SetCityCountry(u"FRANCE");
  location.m_Enabled = enabled;
  location.m_AutoUpdate = enabled;
  location.m_Latitude = 48.8667;
  location.m_Longitude = -2.3333;
  location.m_TimeZoneID = 105;
  location.m_ForecastSource = 0;
  location.m_CurrentConditionsSource = 0;
  CMapImage* map = location.AddMap();
  ASSERT_NE(map, nullptr);
  map->m_URL.Set(u"http://maps.example/one.png");
  map->m_Enable = true;
  // Listed first: a location's values are written under its key only while it is listed.
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(index + 1).c_str(), code));
  ASSERT_EQ(ChangeListedCode(code, &location), ListEditResult::kDone);
  ASSERT_TRUE(ReplaceStoredMaps(&location));
}

// The list loaded as the settings program loads it, but without default locations for an
// empty list (they would ask about the network).
inline void LoadList() {
  SetSignallingProgram(NVProgram_Skytune);
  CLocationListHooks hooks;
  hooks.launchUpdaterWhenEmpty = false;
  SetLocationListHooks(hooks);
  SetUpdaterLocationBuild(false);
  LoadCityIDs(nullptr, false);
}

inline std::u16string StoredCode(int number) {
  std::u16string code;
  (void)ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(), &code);
  return code;
}

inline std::u16string StoredText(LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  (void)ReadSettingString(nullptr, key, name, &text);
  return text;
}

inline DWORD StoredDword(LPCWSTR key, LPCWSTR name, DWORD missing = 0xFFFFFFFF) {
  DWORD value = missing;
  (void)ReadSettingDword(nullptr, key, name, &value);
  return value;
}

inline std::u16string RowText(HWND list, int row) {
  WCHAR text[256] = {};
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
  return text;
}

inline bool RowChecked(HWND list, int row) {
  return ((SendMessageW(list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK) &
           LVIS_STATEIMAGEMASK) >>
          12) == 2;
}

// Taps the row of the list at x pixels from its left edge.
inline void TapRow(nvtest::UiThread& ui, HWND list, int row, int x) {
  RECT window{}, item{};
  ui.Run([&] {
    GetWindowRect(list, &window);
    item.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&item);
  });
  ui.Tap(window.left + x, window.top + (item.top + item.bottom) / 2);
  ASSERT_TRUE(ui.Idle());
}

// A page made over the test's main window; the sub-pages it asks for are recorded.
template <class Page>
class PageFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    ui_.Run([&] { page_.reset(); });
    ClearLocationData();
  }

  // prepare runs on the new page before it is made (a parent page, a context value).
  void Open(int width = 240, int height = 268, std::function<void(Page&)> prepare = nullptr) {
    ui_.SetHook([this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
      if (message != WM_USER + 2) return false;
      pushed_.push_back({(int)wParam, (int)LOWORD(lParam), (int)HIWORD(lParam)});
      *result = 1;
      return true;
    });
    ui_.Run([&] {
      page_ = std::make_unique<Page>();
      if (prepare) prepare(*page_);
      ASSERT_TRUE(
          page_->Create(ui_.Main(), u"Test Page", nullptr, nullptr, nullptr, 0, 0, width, height));
    });
    ASSERT_TRUE(ui_.Idle());
  }

  struct Pushed {
    int type, parentTitle, title;
  };
  nvtest::UiThread ui_;
  std::unique_ptr<Page> page_;
  std::vector<Pushed> pushed_;
};

}  // namespace pagetest
