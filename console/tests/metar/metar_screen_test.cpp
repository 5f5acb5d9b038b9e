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
#include "core/locations/LocationListEdit.h"
#include "core/tests/support/screen_text_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"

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
  void StoreStations(int activeStation = 0) {
    CWeatherForecast location;
    metartest::FillLocation(&location, metartest::kStationCount, u"XXON");
    location.m_Index = 0;
    location.m_ActiveStation = activeStation;
    ASSERT_EQ(ChangeListedCode(location.m_CityCode.GetText(), &location), ListEditResult::kDone);
    ASSERT_TRUE(location.SaveStationChoiceAndViews(nullptr));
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

// A station without a report (EGKK) stands on the map with "??" for every value. A station whose
// stored elevation was damaged (now read as not set) shows
// "??" as its elevation in its report, not the -1000 m that marks an elevation not known.
TEST_P(MetarScreen, ValuesNotSetShowAsUnknown) {
  const int scale = Scale();
  StoreStations();
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + u"XXON";
  CWeatherForecast stored;
  stored.SetCityCode(u"XXON");
  // Station 1's observation is gone, as for a station that never answered.
  ASSERT_TRUE(CWeatherRecord().Save(stored.GetRegistryKey(), 1));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ICAOStation",
                                      u"EGLL:     |0.461400|51.477501|1000000.0|London Heathrow"));
  StartConsole(u"0 1 0");
  // The map with EGKK's panel (its "??" are checked on the panel's text by the map's own tests:
  // the panels' small font is not read off the screen).
  (void)ScreenWhen("unknown-map", [](const Shot& shot) { return ShowsSkyPicture(shot); });

  ShowSubView(1);
  const int text = 10 * scale;
  Shot report = ScreenWhen("unknown-elevation", [&](const Shot& shot) {
    return Pixels(shot, Below(shot), kStripCell) > 2000 * scale * scale &&
           ShowsText(shot, u"EGLL", text, FW_NORMAL);
  });
  EXPECT_FALSE(ShowsText(report, u"-3280.84 ft", text, FW_NORMAL)) << "the mark of no elevation";
  EXPECT_TRUE(ShowsText(report, u"??", text, FW_NORMAL)) << "the elevation not known";
}

INSTANTIATE_TEST_SUITE_P(Screens, MetarScreen, AllScreens(), ScreenName);

// The centre of the map's red cross-hairs over the selected station: the row and the column
// with the most pure red; (-1, -1) without a cross.
POINT CrossCentre(const Shot& shot) {
  int bestRow = -1, bestColumn = -1, rowCount = 0, columnCount = 0;
  for (int y = 0; y < shot.image.height; ++y) {
    int n = 0;
    for (int x = 0; x < shot.image.width; ++x) n += shot.At(x, y) == 0xFF0000u;
    if (n > rowCount) rowCount = n, bestRow = y;
  }
  for (int x = 0; x < shot.image.width; ++x) {
    int n = 0;
    for (int y = 0; y < shot.image.height; ++y) n += shot.At(x, y) == 0xFF0000u;
    if (n > columnCount) columnCount = n, bestColumn = x;
  }
  if (rowCount < 20 || columnCount < 20) return POINT{-1, -1};
  return POINT{bestColumn, bestRow};
}

class MetarTabAtQvga : public MetarScreen {};

// The location's active station (Manchester, the third) is the one the map lights at its first
// display, the one its Enter opens and the one the tab's menu opens the report of.
TEST_P(MetarTabAtQvga, TheFirstMapLightsTheActiveStationWhichEnterAndTheMenuOpen) {
  const int text = 10 * Scale();
  StoreStations(2);
  StartConsole(u"0 1 0");
  Shot first = ScreenWhen("first-map", [](const Shot& shot) {
    return ShowsSkyPicture(shot) && CrossCentre(shot).x >= 0;
  });
  const POINT lit = CrossCentre(first);
  // Down and back up: the map lights the same station again, by its state.
  RunTool("key Skyloom DOWN");
  (void)ScreenWhen("moved", [&](const Shot& shot) {
    const POINT p = CrossCentre(shot);
    return p.x >= 0 && (p.x != lit.x || p.y != lit.y);
  });
  RunTool("key Skyloom UP");
  Shot back = ScreenWhen("back", [](const Shot& shot) { return CrossCentre(shot).x >= 0; });
  for (int i = 0; i < 3; ++i) back = Screenshot("back-settled");
  const POINT again = CrossCentre(back);
  EXPECT_EQ(again.x, lit.x) << "the first display lit another station than the active one";
  EXPECT_EQ(again.y, lit.y);

  // The tab's menu: the report of the station lit; back to the map by the menu, the same
  // station lit; Enter there: its report again.
  auto report = [&](const std::string& name) {
    Shot shot = ScreenWhen(name, [&](const Shot& s) {
      return !ShowsSkyPicture(s) &&
             (ShowsText(s, u"EGCC", text, FW_NORMAL) || ShowsText(s, u"EGLL", text, FW_NORMAL));
    });
    EXPECT_TRUE(ShowsText(shot, u"EGCC", text, FW_NORMAL)) << name << ": another station than the lit one";
  };
  PostMessageW(Window(), WM_COMMAND, (WPARAM)kTextStationReport, 0);
  report("menu-report");
  PostMessageW(Window(), WM_COMMAND, (WPARAM)kTextStationMapItem, 0);
  Shot map = ScreenWhen("menu-map", [](const Shot& shot) {
    return ShowsSkyPicture(shot) && CrossCentre(shot).x >= 0;
  });
  EXPECT_EQ(CrossCentre(map).x, lit.x);
  EXPECT_EQ(CrossCentre(map).y, lit.y);
  RunTool("key Skyloom RETURN");
  report("entered-report");
}

// Leaving the tab from its station list (chosen after the map was shown) for another tab by
// its key: the other tab's view, not the list, fills the screen below the new heading.
TEST_P(MetarTabAtQvga, AnotherTabsKeyHidesTheListShownAfterTheMap) {
  const int scale = Scale();
  StoreStations();
  StartConsole(u"0 1 0");
  (void)ScreenWhen("map", [](const Shot& shot) { return ShowsSkyPicture(shot); });
  ShowSubView(2);
  Shot list = ScreenWhen("list", [scale](const Shot& shot) {
    const int top = Below(shot);
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    return Pixels(shot, top, kStripCell) == 0 && Pixels(shot, top, kDaySky) == 0 && !ShowsSkyPicture(shot) &&
           dark > 400 * scale * scale;
  });
  const int top = Below(list);
  const std::string heading = list.Row(0, top - 1);
  // The list's column headings, and its rows.
  const std::string headings = list.Row(top, top + 12 * scale);
  const std::string rows = list.Row(top, list.image.height * 3 / 4);

  RunTool("key Skyloom 1");
  Shot other = ScreenAfterPaint("other-tab",
                                [&](const Shot& shot) { return shot.Row(0, top - 1) != heading; });
  EXPECT_NE(other.Row(top, top + 12 * scale), headings) << "the station list is still on screen";
  EXPECT_NE(other.Row(top, other.image.height * 3 / 4), rows) << "the station list is still on screen";
}

// The device's time zone changed while the METAR tab was open: the map's panels kept the report
// times of the old zone ("Today 10:50 PM"), and the report and the list theirs until the view was
// entered again, while a console started then showed them in the new one. Now each open sub-view
// shows what a console started after the change shows.
TEST_P(MetarTabAtQvga, EachSubViewFollowsAChangeOfTheDevicesTimeZone) {
  const int scale = Scale();
  auto differing = [](const Shot& a, const Shot& b) {
    if (a.image.width != b.image.width || a.image.height != b.image.height) return 1 << 30;
    int n = 0;
    for (int y = 0; y < a.image.height; ++y)
      for (int x = 0; x < a.image.width; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  // Whether the screen shows the sub-view (as the tab's screen test tells them apart).
  auto shows = [scale](int subView, const Shot& shot) {
    const int top = Below(shot);
    int dark = 0, coloured = 0;
    shot.Count(top, shot.image.height, &dark, &coloured);
    if (subView == 0) return ShowsSkyPicture(shot);
    if (subView == 1) return Pixels(shot, top, kStripCell) > 2000 * scale * scale && dark > 400 * scale * scale;
    return Pixels(shot, top, kStripCell) == 0 && Pixels(shot, top, kDaySky) == 0 && dark > 400 * scale * scale;
  };
  // The sub-view once three screens in a row are alike after the paint of the change.
  auto settled = [&](const std::string& name, int subView, unsigned change) {
    (void)ScreenOfPaint(name, change);
    std::string last;
    int alike = 0;
    return ScreenWhen(name, [&](const Shot& shot) {
      std::string now = Signature(shot);
      alike = now == last && shows(subView, shot) ? alike + 1 : 0;
      last = std::move(now);
      return alike >= 2;
    });
  };
  for (int subView : {0, 1, 2}) {
    SCOPED_TRACE(subView);
    const std::string name = "zone" + std::to_string(subView);
    SetDeviceClockToUtcHour(12);
    StoreStations();
    StartConsole(u"0 1 0");
    if (subView > 0) ShowSubView(subView);
    const Shot before = settled(name + "-before", subView, 0);
    const unsigned mark = ChangeMark();
    RunTool("reg set 'HKLM\\Platform' TimeZone sz Asia/Tokyo");
    const unsigned taken = AwaitChange("Skyloom time zone changed", mark);
    ASSERT_GT(taken, 0u);
    const Shot after = settled(name + "-after", subView, taken);
    EXPECT_GT(differing(before, after), 12) << "the new zone's times do not show";

    EndConsole();
    StartConsole(u"0 1 0");
    if (subView > 0) ShowSubView(subView);
    int fewest = 1 << 30;
    (void)ScreenWhen(name + "-fresh", [&](const Shot& shot) {
      fewest = std::min(fewest, differing(shot, after));
      return fewest <= 12;
    });
    EXPECT_LE(fewest, 12) << "the open sub-view does not show what a console started now shows";
    EndConsole();
  }
}

INSTANTIATE_TEST_SUITE_P(Qvga, MetarTabAtQvga, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

class MetarTabPortrait : public MetarScreen {
 protected:
  // Screens until the report of a station is shown (its strip of values over its texts).
  Shot Report(const std::string& name) {
    const int scale = Scale(), text = 10 * Scale();
    return ScreenWhen(name, [&](const Shot& shot) {
      const int top = Below(shot);
      int dark = 0, coloured = 0;
      shot.Count(top, shot.image.height, &dark, &coloured);
      return Pixels(shot, top, kStripCell) > 2000 * scale * scale && dark > 400 * scale * scale &&
             (ShowsText(shot, u"EGCC", text, FW_NORMAL) || ShowsText(shot, u"EGLL", text, FW_NORMAL));
    });
  }
};

// The station chosen on the map stays chosen while the person looks at another tab: back on the
// METAR tab by its key (the second tab, after the custom view) the map lights it again and Enter
// opens its report, not the first station's.
TEST_P(MetarTabPortrait, TheChosenStationStaysChosenAcrossTabSwitches) {
  const int text = 10 * Scale();
  StoreStations(2);  // Manchester, the third station, is the active one; London Heathrow the first
  StartConsole(u"0 1 0");
  Shot first = ScreenWhen("first-map", [](const Shot& shot) {
    return ShowsSkyPicture(shot) && CrossCentre(shot).x >= 0;
  });
  const POINT lit = CrossCentre(first);
  RunTool("key Skyloom RETURN");
  Shot report = Report("chosen-report");
  ASSERT_TRUE(ShowsText(report, u"EGCC", text, FW_NORMAL));
  const std::string heading = report.Row(0, Below(report) - 1);

  RunTool("key Skyloom 1");
  (void)NextView("other-tab", heading);
  RunTool("key Skyloom 2");
  Shot back = ScreenWhen("back-on-map", [](const Shot& shot) {
    return ShowsSkyPicture(shot) && CrossCentre(shot).x >= 0;
  });
  for (int i = 0; i < 2; ++i) back = Screenshot("back-settled");
  EXPECT_EQ(CrossCentre(back).x, lit.x) << "the map lit another station than the one chosen";
  EXPECT_EQ(CrossCentre(back).y, lit.y);
  RunTool("key Skyloom RETURN");
  Shot again = Report("report-again");
  EXPECT_TRUE(ShowsText(again, u"EGCC", text, FW_NORMAL));
  EXPECT_FALSE(ShowsText(again, u"EGLL", text, FW_NORMAL)) << "Enter opened the first station";
}

// The fill colours of the station panels, the selected one's and the others'.
constexpr uint32_t kLightPanel = 0x63BED3u;
constexpr uint32_t kPanel = 0x064963u;

bool IsPanelFill(uint32_t p) { return p == kLightPanel || p == kPanel; }

// The last row of the map: the lowest row that is mostly sky.
int MapBottom(const Shot& shot) {
  int bottom = -1;
  for (int y = Below(shot); y < shot.image.height; ++y) {
    int blue = 0;
    for (int x = 0; x < shot.image.width; ++x) {
      const uint32_t p = shot.At(x, y);
      blue += ((int)p & 0xFF) > ((int)(p >> 16) & 0xFF) + 25;
    }
    if (blue > shot.image.width / 3) bottom = y;
  }
  return bottom;
}

// Panel places stored for a screen twice as large (as after a change of the screen's size) leave
// every panel whole on the map: the places beyond the map are laid out anew, not pressed into
// its corners, where a panel's frame and part of its face fall off the view. A whole panel keeps
// its frame between its face and the view's edge.
TEST_P(MetarTabPortrait, PanelsStoredForALargerScreenStayWholeOnTheMap) {
  StoreStations();
  const int w = (int)GetParam().width * 2, h = (int)GetParam().height * 2;
  const std::u16string places = nvtext::FromUtf8(std::to_string(w - 10) + ":" + std::to_string(h - 80) + "|" +
                                                 std::to_string(w - 40) + ":" + std::to_string(h - 10) + "|" +
                                                 "30:" + std::to_string(h - 20) + "|" + std::to_string(w - 5) + ":30");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\XXON",
                                      u"SLMETARMapPanelPositions", places.c_str()));
  StartConsole(u"0 1 0");
  Shot map = ScreenWhen("panels", [&](const Shot& shot) {
    int panels = 0;
    for (int y = Below(shot); y < shot.image.height; ++y)
      for (int x = 0; x < shot.image.width; ++x) panels += IsPanelFill(shot.At(x, y));
    return ShowsSkyPicture(shot) && panels > 400 * Scale() * Scale();
  });
  const int top = Below(map), bottom = MapBottom(map), right = map.image.width - 1;
  ASSERT_GT(bottom, top);
  for (int y = top; y <= bottom; ++y) {
    EXPECT_FALSE(IsPanelFill(map.At(0, y))) << "a panel cut at the left edge, row " << y;
    EXPECT_FALSE(IsPanelFill(map.At(right, y))) << "a panel cut at the right edge, row " << y;
  }
  for (int x = 0; x <= right; ++x) {
    EXPECT_FALSE(IsPanelFill(map.At(x, top))) << "a panel cut at the top, column " << x;
    EXPECT_FALSE(IsPanelFill(map.At(x, bottom))) << "a panel cut at the bottom, column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Portrait, MetarTabPortrait,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96}, ScreenCase{"vga", 480, 640, 192}),
                         ScreenName);

}  // namespace
