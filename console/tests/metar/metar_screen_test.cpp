// The METAR tab as the console shows it, with the fixture's first location holding four
// stations decoded from recorded reports: the map (the day or night sky picture, the station
// symbols and their panels), one station's report (the strip of values over the table of
// texts) and the station list, at QVGA and VGA in portrait and landscape. The screens are
// judged by their pixels and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/metar_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/locations/WeatherForecast.h"
#include "core/weather/WeatherRecord.h"

namespace {

using namespace consoletest;

// The sky's plain colours, which the map shows only without its sky pictures, and the
// strip's cell colour.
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

// The sky picture behind the map: blue pixels (day or night) in many shades, as its gradient
// has them, over at least a third of the band; the plain colours of a missing picture do not
// count.
struct SkyCount {
  int blue = 0;
  int shades = 0;
  int plain = 0;
};

SkyCount CountSky(const Shot& shot, int top) {
  SkyCount count;
  std::set<uint32_t> shades;
  for (int y = top; y < shot.image.height; ++y) {
    for (int x = 0; x < shot.image.width; ++x) {
      const uint32_t p = shot.At(x, y);
      const int r = (int)(p >> 16) & 0xFF, b = (int)p & 0xFF;
      if (p == kDaySky || p == kNightSky) {
        ++count.plain;
      } else if (b > r + 25) {
        ++count.blue;
        shades.insert(p);
      }
    }
  }
  count.shades = (int)shades.size();
  return count;
}

bool ShowsSkyPicture(const Shot& shot) {
  const SkyCount sky = CountSky(shot, Below(shot));
  return sky.blue > shot.image.width * shot.image.height / 3 && sky.shades >= 20;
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
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    return ShowsSkyPicture(shot) && dark > 100 * scale * scale;
  });
  EXPECT_GT(map.image.width, 0);
  const SkyCount sky = CountSky(map, Below(map));
  EXPECT_LT(sky.plain, map.image.width * map.image.height / 50) << "the plain colour of a missing sky picture";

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

// Enter on the map opens the report of the station selected there, even as the first report
// of the console; the report of a station with a TAF shows its TAF row (paged to with DOWN on
// a short screen), the TAF stored as the updater stores it.
TEST_P(MetarScreen, EnterOnTheMapShowsTheSelectedStationAndAReportShowsItsTaf) {
  const int scale = Scale();
  const int text = 10 * scale;
  StoreStations();
  StartConsole(u"0 1 0");
  auto onReport = [scale](const Shot& shot) {
    const int top = Below(shot);
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    return Pixels(shot, top, kStripCell) > 2000 * scale * scale && dark > 400 * scale * scale;
  };
  (void)ScreenWhen("map-selection", [](const Shot& shot) { return ShowsSkyPicture(shot); });
  // From the active station (the first) down to Manchester, the third.
  RunTool("key Skyloom DOWN");
  RunTool("key Skyloom DOWN");
  RunTool("key Skyloom RETURN");
  Shot chosen = ScreenWhen("chosen-report", [&](const Shot& shot) {
    return onReport(shot) && ShowsText(shot, u"EGCC", text, FW_NORMAL);
  });
  EXPECT_FALSE(ShowsText(chosen, u"EGLL", text, FW_NORMAL)) << "the active station's report";

  ShowSubView(1);  // London Heathrow, whose TAF was issued the day before
  Shot taf;
  bool shown = false;
  for (int page = 0; page < 6 && !shown; ++page) {
    if (page > 0) RunTool("key Skyloom DOWN");
    taf = ScreenWhen("taf-" + std::to_string(page), [&](const Shot& shot) {
      return onReport(shot) && (page > 0 || ShowsText(shot, u"EGLL", text, FW_NORMAL) ||
                                ShowsText(shot, u"1418/1518", text, FW_NORMAL));
    });
    shown = ShowsText(taf, u"1418/1518", text, FW_NORMAL);
  }
  EXPECT_TRUE(shown) << "the TAF row with the TAF's validity";
}

INSTANTIATE_TEST_SUITE_P(Screens, MetarScreen, AllScreens(), ScreenName);

}  // namespace
