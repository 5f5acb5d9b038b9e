// The Forecast view's rows while the data worker reloads the location: the worker lets go of the
// records it had loaded, and rows scrolled into sight before the view is filled again are still
// painted from what the rows were filled with (an AddressSanitizer build sees any read of the
// records let go of).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "console/tests/support/forecast_testutil.h"
#include "console/views/forecast/NVConsoleViewForecast.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/base/ProgramEnvironment.h"
#include "core/settings/UnitSettings.h"
#include "platform/controls/controls.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace {

constexpr RECT kView{0, 20, 240, 300};
constexpr int kDays = 24;

class ForecastReload : public ::testing::Test {
 public:
  void SetUp() override {
    g_ScreenDpiX = g_ScreenDpiY = 96;
    g_BaseDpi = 96;
    g_HighResScreen = false;
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
    g_DataPaths.Load();
    g_UnitSettings.m_TemperatureUnits = TEMPERATURE_CELSIUS;
    location.SetCityName(u"Oneton");
    location.m_Index = 0;
    location.m_Latitude = 51.5;
    location.m_Longitude = 0.12;
    location.m_ForecastSource = WEATHER_SOURCE_OWN_TEMPLATE;
    Load(0);
    ui.SetHook([this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
      if (msg == WM_DRAWITEM) *result = view.OnDrawItem(0, ui.Main(), lParam);
      else if (msg == WM_MEASUREITEM) *result = view.OnMeasureItem(0, ui.Main(), lParam);
      else if (msg == WM_NOTIFY) *result = view.OnNotify(0, ui.Main(), lParam);
      else return false;
      return true;
    });
  }
  void TearDown() override {
    ui.Run([this] { view.Deactivate(0); });
    ui.SetHook(nullptr);
    view.m_pLocation = nullptr;
  }

  // The location's forecast as a reload leaves it: a new record array of days from today.
  void Load(int warmer) {
    location.m_ForecastList.Clear();
    SYSTEMTIME today;
    location.GetLocalTime(&today);
    SYSTEMTIME now;
    GetSystemTime(&now);
    CWeatherRecord day;
    for (int d = 0; d < kDays; ++d) {
      forecasttest::FillDay(day, today, d, false);
      day.TempHigh.Set(14.0 + d + warmer, 0);
      location.m_ForecastList.AddOrMerge(day, &now, false);
    }
  }

  void RunAndIdle(const std::function<void()>& fn) {
    ui.Run(fn);
    ASSERT_TRUE(ui.Idle());
  }
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    RunAndIdle([&] { result = SendMessageW(view.m_hList, msg, wParam, lParam); });
    return result;
  }

  nvtest::UiThread ui;
  CNVConsoleViewForecast view;
  CWeatherForecast location;
};

TEST_F(ForecastReload, RowsScrolledIntoSightAfterAReloadDoNotReadTheOldRecords) {
  RunAndIdle([&] {
    int state = 0;
    CWeatherForecast* locations[] = {&location};
    view.Activate(nullptr, ui.Main(), nullptr, kView, state);
    view.GenerateCache(nullptr, ui.Main(), nullptr, kView, &state, false, locations, 1, nullptr);
  });
  ASSERT_NE(view.m_hList, nullptr);
  const int rows = (int)Send(LVM_GETITEMCOUNT, 0, 0);
  ASSERT_EQ(rows, kDays);
  ASSERT_LT(Send(LVM_GETCOUNTPERPAGE, 0, 0), rows) << "the list scrolls";

  // The worker reloads the location and marks the view; the window has not filled it again
  // when the list scrolls to rows it has not painted yet.
  Load(5);
  view.SetDirty(true, 0);
  for (int row = 0; row < rows; row += 3) {
    RunAndIdle([&] {
      SendMessageW(view.m_hList, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
      UpdateWindow(view.m_hList);
    });
  }
  // The next fill takes the reloaded records.
  RunAndIdle([&] {
    int state = 0;
    CWeatherForecast* locations[] = {&location};
    view.GenerateCache(nullptr, ui.Main(), nullptr, kView, &state, false, locations, 1, nullptr);
  });
  EXPECT_EQ(Send(LVM_GETITEMCOUNT, 0, 0), kDays);
}

}  // namespace
