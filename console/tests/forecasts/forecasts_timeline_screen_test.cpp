// The Forecasts view's icon timeline as the console shows it, for Sydney in the evening, when
// today's icon (its sunrise long past) is held at the timeline's left edge and tomorrow's
// sunrise lies less than an icon's width further on: with an icon set of coloured squares, one
// colour a day, each icon on the screen shows whole, left of the next day's. At QVGA and VGA in
// portrait and landscape; the screens are kept as PNGs with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/tests/support/console_program_testutil.h"
#include "console/views/NVConsoleView.h"
#include "console/views/forecasts/ForecastsModes.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "skin/tests/support/block_icons_testutil.h"

namespace {

using namespace consoletest;

// Twelve days, each with an icon whose code stays the same by day and a colour found nowhere
// else on the screen.
const std::vector<blockicons::Block> kDays = {
    {30, 0x13C4A7}, {26, 0x2B1FE3}, {28, 0xE3D11F}, {10, 0xD61FE3}, {12, 0x1FB8E3}, {14, 0xE3761F},
    {16, 0x7A1FE3}, {20, 0x1FE37D}, {21, 0xE31F86}, {5, 0x8CE31F},  {6, 0xB3151B},  {8, 0x15B33A}};

class ForecastsTimelineScreen : public ConsoleProgram {
 protected:
  ForecastsTimelineScreen() : ConsoleProgram("ForecastsTimeline") {}

  void SetUp() override {
    ConsoleProgram::SetUp();
    // 08:00 UTC: 19:00 in Sydney, some eleven hours before its next sunrise.
    ASSERT_NO_FATAL_FAILURE(SetDeviceClockToUtcHour(8));
    // No automatic update rewrites the weather while the test looks at it.
    ASSERT_TRUE(RegWriteUserDword(
        nullptr, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
        NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_OTHER_AUTO_DISABLED | NV_UPDATE_CELLULAR_DISABLED));
    SYSTEMTIME now{};
    GetSystemTime(&now);
    WriteSydney(now);
    m_Size = 32 * Scale();
    blockicons::Register(u"Blocks", u"\\storage card\\blocks", m_Size, kDays);
    for (int i = 0; i < 4; ++i) {
      const std::u16string name = u"SelectedIcons" + std::u16string(1, (char16_t)(u'0' + i));
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name.c_str(), u"Blocks"));
    }
  }

  // The second location is Sydney with twelve days from its date of today, one icon a day.
  static void WriteSydney(const SYSTEMTIME& utc) {
    forecasttest::WriteForecast(u"XXTW", -33.87, -151.21, 11.0f, 0, 0, false);
    SYSTEMTIME local = utc;
    AddToSystemTime(&local, 0, 0, 0, 11, 0, 0);
    const std::u16string key = forecasttest::LocationKey(u"XXTW");
    CWeatherRecord day;
    for (int d = 0; d < (int)kDays.size(); ++d) {
      forecasttest::FillDay(day, local, d, false);
      day.Icon = kDays[(size_t)d].first;
      ASSERT_TRUE(day.SaveListValue(key.c_str(), d + 1, u"WD"));
    }
  }

  struct Square {
    int count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
  };

  static Square Find(const Shot& shot, uint32_t rgb) {
    Square s;
    for (int y = 0; y < shot.image.height; ++y) {
      for (int x = 0; x < shot.image.width; ++x) {
        if (shot.At(x, y) != rgb) continue;
        if (s.count++ == 0) {
          s = Square{1, x, y, x + 1, y + 1};
          continue;
        }
        s.left = std::min(s.left, x);
        s.top = std::min(s.top, y);
        s.right = std::max(s.right, x + 1);
        s.bottom = std::max(s.bottom, y + 1);
      }
    }
    return s;
  }

  int m_Size = 0;
};

TEST_P(ForecastsTimelineScreen, DayIconsOfSydneyInTheEveningDoNotOverlap) {
  StartConsole(u"0 4 0");
  const unsigned started = StartupChange();
  const unsigned mark = ChangeMark();
  PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged,
               (WPARAM)PackState(NV_VIEW_FORECASTS, 0xFFF), (LPARAM)kForecastsIconTimeline);
  const unsigned change = AwaitChange("m_NV_Msg_LocationAndSelectedTabChanged", mark);
  ASSERT_GT(change, mark) << "the console did not take the mode";
  const Shot shot = ScreenOfPaint("timeline", std::max(change, started), [](const Painted& p) {
    return p.state == kForecastsIconTimeline;
  });
  ASSERT_GT(shot.SeparatorRow(), 0);

  // The days in their order, left to right, each a whole square: none covers another. The rows
  // are wider than the screen: the day the screen's edge cuts ends the look.
  int drawn = 0, right = 0, top = -1;
  for (const auto& [code, colour] : kDays) {
    SCOPED_TRACE(code);
    const Square icon = Find(shot, colour);
    if (icon.count == 0 || icon.right >= shot.image.width) break;
    ++drawn;
    EXPECT_EQ(icon.count, m_Size * m_Size) << "covered in part";
    EXPECT_EQ(icon.right - icon.left, m_Size);
    EXPECT_GE(icon.left, right) << "over the day before";
    if (top >= 0) {
      EXPECT_EQ(icon.top, top) << "out of the row";
    }
    right = icon.right;
    top = icon.top;
  }
  EXPECT_GE(drawn, 3) << "days on the screen";
}

INSTANTIATE_TEST_SUITE_P(Screens, ForecastsTimelineScreen, AllScreens(), ScreenName);

}  // namespace
