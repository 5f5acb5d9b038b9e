// The Earthquakes tab as the console shows it: stored quakes on the world map with the panel
// about the selected one, and the same quakes in the list, at QVGA and VGA in portrait and
// landscape. The screens are judged by their pixels and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"

namespace {

using quaketest::Quake;

using namespace consoletest;

// Pixels of the band that are not white (the map picture is pale, not strongly coloured).
int NotWhite(const Shot& shot, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < shot.image.width; ++x) count += shot.At(x, y) != 0xFFFFFFu;
  }
  return count;
}

// Whether the map picture covers most of the view below the heading.
bool ShowsMap(const Shot& shot) {
  const int separator = shot.SeparatorRow();
  return separator > 0 && NotWhite(shot, separator + 1, shot.image.height * 3 / 4) >
                              shot.image.width * shot.image.height / 4;
}

class EarthquakeScreen : public ConsoleProgram {
 protected:
  EarthquakeScreen() : ConsoleProgram("Earthquakes") {}

  void StoreQuakes() {
    CEarthquakeList list;
    ASSERT_TRUE(
        list.Add(Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan", 12.0, 1)));
    ASSERT_TRUE(list.Add(Quake(-33.4, 70.6, 5.8, u"Central Chile", 12.0, 3)));
    ASSERT_TRUE(list.Add(Quake(37.8, 122.4, 4.2, u"San Francisco Bay area, California", 12.0, 5)));
    ASSERT_TRUE(list.Add(Quake(38.1, -23.8, 5.1, u"Aegean Sea, Greece", 12.0, 7)));
    ASSERT_TRUE(list.Add(Quake(-6.2, -106.8, 6.3, u"Java, Indonesia", 12.0, 9)));
    ASSERT_TRUE(list.Add(Quake(64.1, 21.9, 3.1, u"Reykjanes Peninsula, Iceland", 12.0, 11)));
    ASSERT_TRUE(SaveEarthquakes(list, false));
  }

  // The world map with the quakes stored, once it has settled (two screens alike in a row).
  Shot SettledMap(const std::string& name) {
    std::string last;
    return ScreenWhen(name, [&last](const Shot& shot) {
      if (!ShowsMap(shot)) return false;
      std::string now = shot.Row(0, shot.image.height);
      const bool settled = now == last;
      last = std::move(now);
      return settled;
    });
  }

  // Switches the tab to its list and returns the screen once it shows rows of text and no map.
  Shot ShowList() {
    const int scale = Scale();
    PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged,
                 (WPARAM)PackState(NV_VIEW_EARTHQUAKES, 255), (LPARAM)PackState(0, 1));
    return ScreenWhen("list", [scale](const Shot& shot) {
      const int separator = shot.SeparatorRow();
      if (separator <= 0) return false;
      int dark = 0, coloured = 0;
      shot.Count(separator + 1, shot.image.height * 3 / 4, &dark, &coloured);
      return dark > 300 * scale * scale && NotWhite(shot, separator + 1, shot.image.height * 3 / 4) <
                                               shot.image.width * shot.image.height / 4;
    });
  }
};

TEST_P(EarthquakeScreen, TheWorldMapAndTheListShowTheStoredQuakes) {
  const int scale = Scale();
  StoreQuakes();
  StartConsole(u"0 6 0");
  // The world map: a picture over most of the view, the panel's text under or over it.
  Shot map = ScreenWhen("map", [scale](const Shot& shot) {
    const int separator = shot.SeparatorRow();
    if (separator <= 0) return false;
    int dark = 0, coloured = 0;
    shot.Count(separator + 1, shot.image.height * 3 / 4, &dark, &coloured);
    return NotWhite(shot, separator + 1, shot.image.height * 3 / 4) > shot.image.width * shot.image.height / 4 &&
           dark > 200 * scale * scale;
  });
  // The selected quake's red cross lies on the map.
  int red = 0;
  for (int y = 0; y < map.image.height; ++y) {
    for (int x = 0; x < map.image.width; ++x) red += map.At(x, y) == 0xFF0000u;
  }
  EXPECT_GT(red, 20 * scale);

  // The list with the same quakes: rows of text and no map.
  Shot list = ShowList();
  int dark = 0, coloured = 0;
  list.Count(list.SeparatorRow() + 1, list.image.height * 3 / 4, &dark, &coloured);
  EXPECT_GT(dark, 300 * scale * scale);

  // One tap on a row shows its quake on the map again.
  RunTool("tap Skyloom " + std::to_string(60 * scale) + " " + std::to_string(list.SeparatorRow() + 40 * scale));
  (void)ScreenWhen("tapped", ShowsMap);
}

// The device's time zone changed while the list was open: its times stayed those of the old zone
// until the view was entered again. Now the open list shows what a console started after the
// change shows.
TEST_P(EarthquakeScreen, TheOpenListFollowsAChangeOfTheDevicesTimeZone) {
  auto differing = [](const Shot& a, const Shot& b) {
    if (a.image.width != b.image.width || a.image.height != b.image.height) return 1 << 30;
    int n = 0;
    for (int y = 0; y < a.image.height; ++y)
      for (int x = 0; x < a.image.width; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  SetDeviceClockToUtcHour(12);
  StoreQuakes();
  StartConsole(u"0 6 0");
  (void)SettledMap("zone-map");
  const Shot before = ShowList();
  const unsigned mark = ChangeMark();
  RunTool("reg set 'HKLM\\Platform' TimeZone sz Asia/Tokyo");
  const unsigned taken = AwaitChange("Skyloom time zone changed", mark);
  ASSERT_GT(taken, 0u);
  (void)ScreenOfPaint("zone-after", taken);
  std::string last;
  const Shot after = ScreenWhen("zone-after", [&](const Shot& shot) {
    std::string now = shot.Row(0, shot.image.height);
    const bool settled = now == last && differing(shot, before) > 0;
    last = std::move(now);
    return settled;
  });
  EXPECT_GT(differing(before, after), 12) << "the new zone's times do not show";

  EndConsole();
  StartConsole(u"0 6 0");
  (void)SettledMap("zone-fresh-map");
  (void)ShowList();
  int fewest = 1 << 30;
  (void)ScreenWhen("zone-fresh", [&](const Shot& shot) {
    fewest = std::min(fewest, differing(shot, after));
    return fewest <= 12;
  });
  EXPECT_LE(fewest, 12) << "the open list does not show what a console started now shows";
}

// Small quakes are seen on the map at every screen: at VGA their circles were not scaled with the
// screen, and a circle of radius 1 lay wholly under its pen, which is two pixels wide there, so
// that no quake below about magnitude 4 showed (QVGA showed them as dots). The map with two small
// quakes, one west and one east of the middle, beside the same map without them: each leaves
// its mark.
TEST_P(EarthquakeScreen, SmallQuakesLeaveTheirMarksOnTheWorldMap) {
  const CEarthquake big = Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan", 12.0, 1);
  CEarthquakeList alone;
  ASSERT_TRUE(alone.Add(big));
  ASSERT_TRUE(SaveEarthquakes(alone, false));
  StartConsole(u"0 6 0");
  const Shot without = SettledMap("map-big-only");
  EndConsole();

  CEarthquakeList withSmall;
  ASSERT_TRUE(withSmall.Add(big));
  ASSERT_TRUE(withSmall.Add(Quake(64.1, 21.9, 2.7, u"Reykjanes Peninsula, Iceland", 12.0, 2)));
  ASSERT_TRUE(withSmall.Add(Quake(35.7, -51.4, 3.1, u"Tehran, Iran", 12.0, 3)));
  ASSERT_TRUE(SaveEarthquakes(withSmall, false));
  StartConsole(u"0 6 0");
  const Shot with = SettledMap("map-small-quakes");
  ASSERT_EQ(with.image.width, without.image.width);
  ASSERT_EQ(with.image.height, without.image.height);
  // Both lie in the north, clear of the panel and of the big quake's circle and cross.
  const int top = with.SeparatorRow() + 1;
  int west = 0, east = 0;
  for (int y = top; y < top + (with.image.height - top) / 2; ++y) {
    for (int x = 0; x < with.image.width; ++x) {
      if (with.At(x, y) == without.At(x, y)) continue;
      ++(x < with.image.width / 2 ? west : east);
    }
  }
  EXPECT_GT(west, 0) << "the M2.7 quake in Iceland";
  EXPECT_GT(east, 0) << "the M3.1 quake in Iran";
}

INSTANTIATE_TEST_SUITE_P(Screens, EarthquakeScreen, AllScreens(), ScreenName);

class EarthquakeTabLeft : public EarthquakeScreen {};

// Leaving the tab from its list (chosen after the map was shown) for another tab by its key:
// the other tab's view, not the list, fills the screen below the new heading.
TEST_P(EarthquakeTabLeft, AnotherTabsKeyHidesTheListShownAfterTheMap) {
  StoreQuakes();
  StartConsole(u"0 6 0");
  (void)ScreenWhen("map", ShowsMap);
  Shot list = ShowList();
  const int separator = list.SeparatorRow();
  const std::string heading = list.Row(0, separator);
  const std::string rows = list.Row(separator + 1, list.image.height * 3 / 4);

  RunTool("key Skyloom 1");
  // The new tab's heading comes with its view, in the paint the console logs.
  Shot other = NextView("other-tab", heading);
  EXPECT_NE(other.Row(separator + 1, other.image.height * 3 / 4), rows) << "the earthquake list is still on screen";
}

INSTANTIATE_TEST_SUITE_P(Qvga, EarthquakeTabLeft, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
