// The earthquake list, a page of the Earthquakes tab, keeps the right soft key "Menu": its menu
// holds the tab's own items (back to the world map).
#include <gtest/gtest.h>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"

namespace {

using namespace consoletest;

class EarthquakeListMenuKey : public ConsoleProgram {
 protected:
  EarthquakeListMenuKey() : ConsoleProgram("EarthquakeListMenuKey") {}
};

HWND Menu() {
  HWND menu = FindWindowW(u"NvMenuPopup", nullptr);
  return menu && IsWindowVisible(menu) ? menu : nullptr;
}

}  // namespace

TEST_P(EarthquakeListMenuKey, TheListsMenuKeyOpensTheTabsMenu) {
  CEarthquakeList list;
  ASSERT_TRUE(list.Add(quaketest::Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan", 12.0)));
  ASSERT_TRUE(SaveEarthquakes(list, false));
  StartConsole(u"0 6 1");
  (void)ScreenOfPaint("list", 0);
  for (int i = 0; i < kAttempts && !Menu(); ++i) {
    RunTool("key Skyloom F2");
    if (!Menu()) (void)Screenshot("waiting");
  }
  ASSERT_TRUE(Menu()) << "the list has no Menu key";
  RunTool("key Skyloom ESCAPE");
  EXPECT_FALSE(Menu());
}

INSTANTIATE_TEST_SUITE_P(Qvga, EarthquakeListMenuKey, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}),
                         ScreenName);
