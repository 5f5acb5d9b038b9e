// The Forecast view's list on a real window: its rows while the data worker reloads the location
// (the worker lets go of the records it had loaded, and rows scrolled into sight before the view
// is filled again are still painted from what the rows were filled with; an AddressSanitizer
// build sees any read of the records let go of), and its columns after each way of changing the
// mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "core/records/ConsoleSettings.h"
#include "core/tests/support/forecast_testutil.h"
#include "console/views/forecast/NVConsoleViewForecast.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "platform/controls/controls.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace {

constexpr RECT kView{0, 20, 240, 300};
constexpr int kDays = 24;

class ForecastList : public ::testing::Test {
 public:
  void SetUp() override {
    ScreenDpi().x = ScreenDpi().y = 96;
    ScreenDpi().base = 96;
    ScreenDpi().highRes = false;
    ConsoleSettings().m_dwViewSettings = 0;
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
    DataPaths().Load();
    UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS;
    location.SetCityName(u"Oneton");
    location.m_Index = 0;
    location.m_Latitude = 51.5;
    location.m_Longitude = 0.12;
    location.m_ForecastSource = WEATHER_SOURCE_OWN_TEMPLATE;
    Load(0);
    ui.SetHook([this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
      if (msg == WM_DRAWITEM)
        *result = view.OnDrawItem(0, ui.Main(), lParam);
      else if (msg == WM_MEASUREITEM)
        *result = view.OnMeasureItem(0, ui.Main(), lParam);
      else if (msg == WM_NOTIFY)
        *result = view.OnNotify(0, ui.Main(), lParam);
      else
        return false;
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
  consoletest::ListedLocations listed{&location};
};

TEST_F(ForecastList, RowsScrolledIntoSightAfterAReloadDoNotReadTheOldRecords) {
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

// The menu's mode items, Left/Right and Next (with "Next steps inside views") all leave the list
// as the view makes it for that mode from the start: the same columns and rows, not only a new
// heading.
TEST_F(ForecastList, EveryWayOfChangingTheModeLaysTheListOutForTheNewMode) {
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  CWeatherForecast* locations[] = {&location};
  auto fill = [&](int* state) {
    RunAndIdle([&] {
      view.GenerateCache(nullptr, ui.Main(), nullptr, kView, state, false, locations, 1, nullptr);
    });
  };
  auto show = [&](int state) {
    RunAndIdle([&] {
      view.Deactivate(0);
      view.Activate(nullptr, ui.Main(), nullptr, kView, state);
    });
    fill(&state);
    ASSERT_NE(view.m_hList, nullptr);
  };
  auto layout = [&] {
    std::vector<LRESULT> widths;
    for (int column = 0; column < NV_LIST_COLUMN_COUNT; ++column) {
      widths.push_back(Send(LVM_GETCOLUMNWIDTH, (WPARAM)column, 0));
    }
    widths.push_back(Send(LVM_GETITEMCOUNT, 0, 0));
    return widths;
  };

  struct Case {
    const char* way;
    int from;
    int to;
  };
  const Case cases[] = {{"right", 0, 1}, {"right", 1, 2}, {"left", 2, 1}, {"left", 1, 0},
                        {"next", 0, 1},  {"next", 1, 2},  {"menu", 0, 2}, {"menu", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.way) + " from " + std::to_string(c.from));
    show(c.to);
    const std::vector<LRESULT> expected = layout();
    show(c.from);
    ASSERT_NE(layout(), expected) << "the modes lay the list out alike";

    int state = c.from;
    const std::string way = c.way;
    if (way == "right") {
      ASSERT_TRUE(view.OnKeyRight(&state, 0));
    } else if (way == "left") {
      ASSERT_TRUE(view.OnKeyLeft(&state, 0));
    } else if (way == "next") {
      ASSERT_TRUE(view.OnNext(&state));
    } else {
      // What the shell does with the view's answer to a mode item.
      view.ResetCache(-1);
      state = c.to;
    }
    ASSERT_EQ(state, c.to);
    fill(&state);
    EXPECT_EQ(layout(), expected);
  }
}

}  // namespace
