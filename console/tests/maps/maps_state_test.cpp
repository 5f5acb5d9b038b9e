// What the Maps tab stores of the image it shows (its zoom, offset and turn) when the person
// leaves it: under the map it showed, found by its address, and only while its location is listed.
// Another program may have removed the location, or deleted the map so that the next one took its
// number, while the console showed it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/maps_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/locations/LocationListEdit.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

namespace {

using namespace consoletest;

class MapsState : public ConsoleProgram {
 protected:
  MapsState() : ConsoleProgram("MapsState") {}
};

const char16_t kLocation[] = u"SOFTWARE\\Quelmor\\Nimbova\\XXON";

bool KeyExists(const std::u16string& key) {
  HKEY open = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return false;
  RegCloseKey(open);
  return true;
}

bool HasZoom(const std::u16string& key) {
  std::u16string zoom;
  return RegReadString(HKEY_CURRENT_USER, key.c_str(), u"DisplayZoom", &zoom);
}

TEST_P(MapsState, TheShownImagesValuesGoOnlyToItsStoredMapOfAListedLocation) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    // Where the values are expected, or empty when nowhere.
    std::u16string storedUnder;
  };
  const std::u16string map0 = mapstest::MapKey(u"XXON", 0);
  const std::u16string map1 = mapstest::MapKey(u"XXON", 1);
  const Case cases[] = {
      {"nothing changed", [] {}, map0},
      {"location removed",
       [] {
         // As the settings program removes it: out of the list, its key deleted.
         ASSERT_EQ(RemoveListedLocation(u"XXON", true), ListEditResult::kDone);
       },
       u""},
      {"first map deleted",
       [&] {
         // The second map moves into the first one's number.
         ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, map0.c_str(), u"RadarImageURL", u"http://127.0.0.1/second.png"));
         ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kLocation, u"NumberOfMaps", u"1"));
         ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, map1.c_str()));
       },
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunTool("reg import " + Quote(std::string(NV_SOURCE_DIR) + "/console/tests/fixtures/console_locations.reg"));
    mapstest::SetMapCount("XXON", 2);
    mapstest::WriteMap("XXON", 0, true);
    mapstest::WriteMap("XXON", 1, true);
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, map1.c_str(), u"RadarImageURL", u"http://127.0.0.1/second.png"));
    StartConsole(u"0 3 0");
    // The view has built its image: it holds the location and the map.
    ASSERT_TRUE(AwaitLog("the Maps view painted", [](const std::string& log) {
      for (const Painted& p : PaintedScreens(log))
        if (p.view == NV_VIEW_MAPS && p.location == 0) return true;
      return false;
    }));
    c.meanwhile();
    // The person leaves the Maps tab for the Forecast tab: the views store their state.
    PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_FORECAST, 0), 0);
    ASSERT_TRUE(AwaitLog("the tab left", [](const std::string& log) {
      return log.find("m_NV_Msg_LocationAndSelectedTabChanged message received") != std::string::npos;
    }));
    EndConsole();
    if (c.storedUnder.empty()) {
      EXPECT_FALSE(KeyExists(kLocation) && HasZoom(map0)) << "values written where the map is gone";
    } else {
      EXPECT_TRUE(HasZoom(c.storedUnder));
    }
    // The next case starts from the fixture again.
    (void)DeleteRegistryKeyTree(HKEY_CURRENT_USER, kLocation);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, MapsState, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
