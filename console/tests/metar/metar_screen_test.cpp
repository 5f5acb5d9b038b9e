// The METAR tab as the console shows it, with the fixture's first location holding four
// stations decoded from recorded reports: the map (the plain day or night sky, the station
// symbols and their panels), one station's report (the strip of values over the table of
// texts) and the station list, at QVGA and VGA in portrait and landscape. The screens are
// judged by their pixels and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/metar_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/locations/WeatherForecast.h"
#include "core/weather/WeatherRecord.h"

namespace {

using namespace consoletest;

// The sky's plain colours (no sky picture is installed) and the strip's cell colour.
constexpr uint32_t kDaySky = 0xA5E0F1u;
constexpr uint32_t kNightSky = 0x087EA0u;
constexpr uint32_t kStripCell = 0xF1FEF4u;

// The first row below the heading. In landscape the view's top row covers the heading's
// separator line, so the heading's height stands in when there is no whole black row.
int Below(const Shot& shot) {
  const int separator = shot.SeparatorRow();
  return separator > 0 ? separator + 1 : shot.image.height / 14;
}

int Pixels(const Shot& shot, int top, uint32_t colour) {
  int count = 0;
  for (int y = top; y < shot.image.height; ++y) {
    for (int x = 0; x < shot.image.width; ++x) count += shot.At(x, y) == colour;
  }
  return count;
}

class MetarScreen : public ConsoleProgram {
 protected:
  MetarScreen() : ConsoleProgram("METAR") {}

  // The first fixture location gets the stations, their records and a position.
  void StoreStations() {
    CWeatherForecast location;
    metartest::FillLocation(&location, metartest::kStationCount, u"XXON");
    location.m_Index = 0;
    ASSERT_TRUE(location.Save(true));
    for (int i = 0; i < location.GetStationCount(); ++i) {
      ASSERT_TRUE(location.GetStationRecord(i)->Save(location.GetRegistryKey(), i));
    }
  }

  void ShowSubView(int subView) {
    PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_METAR, 0),
                 (LPARAM)PackState(0, subView));
  }
};

TEST_P(MetarScreen, TheMapTheReportAndTheListShowTheStations) {
  const int scale = Scale();
  StoreStations();
  StartConsole(u"0 1 0");
  Shot map = ScreenWhen("map", [scale](const Shot& shot) {
    const int top = Below(shot);
    const int sky = Pixels(shot, top, kDaySky) + Pixels(shot, top, kNightSky);
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    return sky > shot.image.width * shot.image.height / 3 && dark > 100 * scale * scale;
  });
  EXPECT_GT(map.image.width, 0);

  ShowSubView(1);
  Shot report = ScreenWhen("report", [scale](const Shot& shot) {
    const int top = Below(shot);
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    return Pixels(shot, top, kStripCell) > 2000 * scale * scale && dark > 400 * scale * scale;
  });
  EXPECT_GT(report.image.width, 0);

  ShowSubView(2);
  Shot list = ScreenWhen("list", [scale](const Shot& shot) {
    const int top = Below(shot);
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    return Pixels(shot, top, kStripCell) == 0 && Pixels(shot, top, kDaySky) == 0 &&
           dark > 400 * scale * scale;
  });
  EXPECT_GT(list.image.width, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, MetarScreen, AllScreens(), ScreenName);

}  // namespace
