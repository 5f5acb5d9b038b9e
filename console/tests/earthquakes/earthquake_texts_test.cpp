// What the Earthquakes tab writes: its menu, whose items each read apart with one tick for each
// choice, and the degrees of a quake's position in the panel and in the question of the map's
// "Add a location here", written with the degree sign (the ordinal sign the stored unit texts
// carry never reaches the screen).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/tests/support/earthquake_testutil.h"
#include "console/views/containers/NVConsoleViewEarthquakes.h"
#include "console/views/earthquakes/EarthquakeTexts.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeList.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeMap.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/MyHdc.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/options/NVUpdateOptions.h"
#include "core/records/ConsoleSettings.h"
#include "core/tests/support/fonts_testutil.h"
#include "nvtexts/TextNames.h"
#include "platform/draw/recording.h"
#include "platform/menu/menu.h"
#include "platform/testing/menu_dump.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

using quaketest::Quake;

// Builds the map view and its container against a small off-screen bitmap and checks the words
// they produce, without a console window. Panel texts are caught by recording what GenerateCache
// draws, menu items by dumping a popup menu, and the question by reading the message box's log.
// Each route ends in UTF-8 strings that are compared with the wording expected. SetUp has to
// install the language and resource libraries and store two quakes before a view is generated.
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";
// The two signs look nearly alike on screen but are different characters, so the tests search for
// each by its code.
const std::string kOrdinal = "\u00BA";
const std::string kDegree = "\u00B0";

class EarthquakeTexts : public ::testing::Test {
 protected:
  // The libraries are copied to the device before DataPaths and the options load, and the quakes
  // are stored before a test generates its view.
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          kInstall + u"\\NV_ENU.dll"));
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NVResQVGA.dll",
                                          kInstall + u"\\NVResQVGA.dll"));
    DataPaths().Load();
    NVUpdateOptions().Load(nullptr);
    // Clears all three flags. With the "no panel" flag off the information panel shows, which is
    // why the menu expects it ticked, and with zoom off "Double size" is not.
    ConsoleSettings().SetViewSettings(
        SLVIEW_QMAP_NO_PANEL | SLVIEW_QMAP_ZOOM | SLVIEW_QMAP_LOCATION_ICONS, false, 1);
    ConsoleSettings().SetEarthquakeMapSelectedMap(0);
    EarthquakeList().Clear();
    CEarthquakeList list;
    ASSERT_TRUE(list.Add(Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan")));
    ASSERT_TRUE(list.Add(Quake(-33.4, 70.6, 5.8, u"Central Chile")));
    ASSERT_TRUE(SaveEarthquakes(list, false));
    // Four by four pixels are enough, as the bitmap only lends its device context; the view's size
    // comes from the rectangle passed to GenerateCache.
    ASSERT_TRUE(reference_.Init(nullptr, 4, 4, true, RGB(255, 255, 255)));
  }
  // The quake list and the settings are shared by the whole process, so the quakes and the picture
  // chosen would otherwise carry over into the next test.
  void TearDown() override {
    EarthquakeList().Clear();
    ConsoleSettings().SetEarthquakeMapSelectedMap(0);
  }

  // The map view built for the selected quake, with the texts its panel drew.
  std::vector<std::string> GenerateMap(CNVConsoleViewEarthquakeMap& view, int selected) {
    // GenerateCache takes the state by pointer and may change it, so it works on a copy.
    int state = selected;
    view.m_rcView = RECT{0, 20, 240, 270};
    // Watching starts just before the view is generated, and the texts are taken before it stops,
    // so the result holds this one pass only.
    nvgdi::WatchDrawnTexts(true);
    view.GenerateCache(nullptr, nullptr, reference_.GetDC(), view.m_rcView, &state, false, nullptr,
                       0, nullptr);
    std::vector<std::string> texts;
    for (const nvgdi::DrawnText& d : nvgdi::TakeDrawnTexts())
      texts.push_back(nvtext::ToUtf8(d.text.c_str()));
    nvgdi::WatchDrawnTexts(false);
    return texts;
  }

  TMyHdc reference_;
};

// The menu's items as "text" with " [x]" when ticked, separators left out.
std::vector<std::string> MenuItems(CNVConsoleView& view, int state) {
  HMENU menu = CreatePopupMenu();
  EXPECT_TRUE(view.AddMenuItems(state, menu));
  std::istringstream dump(nvtest::DumpMenu(menu, false));
  DestroyMenu(menu);
  std::vector<std::string> items;
  for (std::string line; std::getline(dump, line);) {
    if (line == "-") continue;
    // Drops the dump's first word and keeps the rest. For a line without a space find gives npos,
    // and npos + 1 wraps to 0, so the line stays whole.
    items.push_back(line.substr(line.find(' ') + 1));
  }
  return items;
}

TEST_F(EarthquakeTexts, TheMenusItemsReadApartAndEachChoiceHasOneTick) {
  // One container serves both cases, so the second also shows that a change of picture reaches a
  // menu that was already built once.
  CNVConsoleViewEarthquakes tab(std::make_unique<CNVConsoleViewEarthquakeMap>(),
                                std::make_unique<CNVConsoleViewEarthquakeList>());
  // The map shown with each of its two built-in pictures: the view's tick on the map, the
  // picture's on the one chosen.
  const struct {
    int picture;
    std::vector<std::string> items;
  } cases[] = {
      {0,
       {"World map [x]", "Earthquake list", "Weather at my locations", "Simple world map [x]",
        "Relief map", "Double size", "Information panel [x]",
        "Add a location near the quake?"}},
      {1,
       {"World map [x]", "Earthquake list", "Weather at my locations", "Simple world map",
        "Relief map [x]", "Double size", "Information panel [x]",
        "Add a location near the quake?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    ConsoleSettings().SetEarthquakeMapSelectedMap(c.picture);
    // Quake 0 on sub-view 0, the map. GenerateCache runs first and the menu is then asked for with
    // the state it left.
    int state = PackState(0, 0);
    tab.GenerateCache(nullptr, nullptr, reference_.GetDC(), RECT{0, 20, 240, 270}, &state, false,
                      nullptr, 0, nullptr);
    const std::vector<std::string> items = MenuItems(tab, state);
    EXPECT_EQ(items, c.items);
    std::map<std::string, int> seen;
    // Counts texts without their tick: "World map [x]" counts as "World map", while "Simple world
    // map" is a text of its own because whole strings are compared.
    for (const std::string& item : items) ++seen[item.substr(0, item.find(" [x]"))];
    for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << "\"" << text << "\" stands twice";
  }
}

TEST_F(EarthquakeTexts, ThePanelWritesTheQuakesPositionWithTheDegreeSign) {
  const struct {
    int selected;
    const char* latitude;
    // Longitudes are stored positive to the west: -142.4 must read 142.4 E and 70.6 must read 70.6
    // W. Latitude -33.4 loses its sign and reads S.
    const char* longitude;
  } cases[] = {{0, "38.3\u00B0N", "142.4\u00B0E"}, {1, "33.4\u00B0S", "70.6\u00B0W"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    CNVConsoleViewEarthquakeMap view;
    const std::vector<std::string> texts = GenerateMap(view, c.selected);
    ASSERT_TRUE(view.Panel());
    std::string position;
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find(kOrdinal), std::string::npos) << text;
      // Latitude and longitude have to stand in the same drawn text. If no text holds the
      // latitude, position stays empty and the check after the loop fails.
      if (text.find(c.latitude) != std::string::npos) position = text;
    }
    EXPECT_NE(position.find(c.longitude), std::string::npos) << "the position line: " << position;
  }
}

TEST_F(EarthquakeTexts, TheQuestionOfAddingALocationHereWritesTheDegreeSign) {
  CNVConsoleViewEarthquakeMap view;
  (void)GenerateMap(view, 0);
  ASSERT_TRUE(view.HasMap());
  const std::string script = nvtest::DeviceRoot() + "/run/msgbox-script";
  const std::string log = nvtest::DeviceRoot() + "/run/msgbox.log";
  // A log left by an earlier message box could satisfy the searches below even if no question were
  // asked now.
  std::filesystem::remove(log);
  // The scripted answer is Cancel, so the question is asked but declined. The temporary stream
  // closes at the end of this statement, so the script is on disk before the command runs.
  std::ofstream(script, std::ios::trunc) << "IDCANCEL\n";
  // A point on the map, in the northern and western quarter.
  EXPECT_TRUE(view.OnContextCommand(nullptr, kTextAddLocationHere, 0, 60, 60));
  // If no box was shown there is no log, the text read is empty and the first search fails.
  std::ifstream in(log);
  std::stringstream lines;
  lines << in.rdbuf();
  const std::string shown = lines.str();
  EXPECT_NE(shown.find("text=\"Add a location at "), std::string::npos) << shown;
  // The space after N and the question mark after W fix the order, latitude first and longitude
  // closing the question, as well as the hemispheres of the point at 60, 60.
  EXPECT_NE(shown.find(kDegree + "N "), std::string::npos) << shown;
  EXPECT_NE(shown.find(kDegree + "W?"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(kOrdinal), std::string::npos) << shown;
  // Removed so that the scripted Cancel is not there for a message box in a later test.
  std::filesystem::remove(script);
}

}  // namespace
