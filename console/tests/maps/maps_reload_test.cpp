// The Maps tab open while other programs say, again and again, that the options changed (a
// settings page closed, an import, a location added): at each word the console's data worker
// reads the list again and frees every location with its maps, while the window stores what the
// view shows and follows the person's keys. The console stays up through it (a read of a freed
// map is what the sanitized build stops on), and what the person does after it reaches the map
// as the list holds it now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/maps_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/text/TextHelpers.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

namespace {

using namespace consoletest;

// Words in the storm, and a zoom key after every few of them.
constexpr int kStormWords = 60;
constexpr int kWordsPerKey = 4;

class MapsReload : public ConsoleProgram {
 protected:
  MapsReload() : ConsoleProgram("MapsReload") {}

  // The zoom stored for the map, 0 when none is.
  static double StoredZoom(const std::u16string& key) {
    std::u16string text;
    double zoom = 0.0;
    if (!RegReadString(HKEY_CURRENT_USER, key.c_str(), u"DisplayZoom", &text) || !ParseDouble(text.c_str(), &zoom))
      return 0.0;
    return zoom;
  }

  // Waits for a paint of the view logged after the first `seen` paints.
  void AwaitPaintOf(int view, size_t seen, const std::string& what) {
    (void)AwaitLog(what, [&](const std::string& log) {
      const std::vector<Painted> painted = PaintedScreens(log);
      for (size_t i = seen; i < painted.size(); ++i)
        if (painted[i].view == view) return true;
      return false;
    });
  }

  // The tab left for the Forecast tab and back: the view stores its state on the way out.
  void LeaveAndComeBack() {
    size_t seen = PaintedScreens(Log()).size();
    PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_FORECAST, 0), 0);
    AwaitPaintOf(NV_VIEW_FORECAST, seen, "the Forecast tab painted");
    seen = PaintedScreens(Log()).size();
    PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_MAPS, 0), 0);
    AwaitPaintOf(NV_VIEW_MAPS, seen, "the Maps tab painted again");
  }
};

TEST_P(MapsReload, AStormOfOptionChangesWhileTheImageIsZoomed) {
  const std::u16string map0 = mapstest::MapKey(u"XXON", 0);
  mapstest::SetMapCount("XXON", 2);
  mapstest::WriteMap("XXON", 0, true, 6, 4);
  mapstest::WriteMap("XXON", 1, true);
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, mapstest::MapKey(u"XXON", 1).c_str(), u"RadarImageURL",
                             u"http://127.0.0.1/second.png"));
  StartConsole(u"0 3 0");
  ASSERT_TRUE(AwaitLog("the Maps view painted", [](const std::string& log) {
    for (const Painted& p : PaintedScreens(log))
      if (p.view == NV_VIEW_MAPS && p.location == 0) return true;
    return false;
  }));

  unsigned mark = ChangeMark();
  for (int word = 0; word < kStormWords; ++word) {
    BroadcastOptionsChanged();
    if (word % kWordsPerKey == 0) RunTool(std::string("key Skyloom ") + (word % 8 == 0 ? "Up" : "Down"));
  }
  ASSERT_GT(AwaitChange("Skyloom options reloaded", mark), 0u);
  // The last word read the list again after the last key: the view shows the map it read then.
  mark = ChangeMark();
  BroadcastOptionsChanged();
  ASSERT_GT(AwaitChange("Skyloom options reloaded", mark), 0u);
  LeaveAndComeBack();
  const double before = StoredZoom(map0);
  ASSERT_GT(before, 0.0) << "the view stored no zoom";

  // Two steps in on the map read last, stored when the person leaves the tab.
  RunTool("key Skyloom Up");
  RunTool("key Skyloom Up");
  LeaveAndComeBack();
  EXPECT_NEAR(StoredZoom(map0), before * 1.05 * 1.05, 1e-3);
  EXPECT_EQ(WaitForSingleObject(console_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the console ended";
}

INSTANTIATE_TEST_SUITE_P(Screens, MapsReload, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
