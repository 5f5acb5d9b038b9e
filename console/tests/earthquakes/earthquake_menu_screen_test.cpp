// The Earthquakes tab's menu as a person sees it on the console's screen, opened by its key: each
// item reads apart from the others ("World map", the view, stands once; the pictures of the map
// are "Simple world map" and "Relief map"), the view's tick on the map, the picture's on the one
// chosen, at QVGA and VGA. Rows are read by drawing their texts in the menu's font and finding
// them on the screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "core/tests/support/screen_text_testutil.h"
#include "platform/menu/menu_layout.h"

namespace {

using namespace consoletest;

// A row of the open menu that reads one text and nothing after it.
struct MenuRow {
  POINT at{-1, -1};
  int height = 0;
  bool ticked = false;
};

class EarthquakeMenuScreen : public ConsoleProgram {
 protected:
  EarthquakeMenuScreen() : ConsoleProgram("EarthquakeMenu") {}

  [[nodiscard]] nvmenu::MenuMetrics Metrics() const {
    return nvmenu::MenuMetrics{(int)GetParam().dpi, (int)GetParam().dpi};
  }

  static bool MenuShown() {
    HWND menu = FindWindowW(u"NvMenuPopup", nullptr);
    return menu && IsWindowVisible(menu);
  }

  // Every row that reads the text alone, dark on the menu's grey or (the highlighted row) light
  // on its blue, with whether its check column holds a mark.
  std::vector<MenuRow> RowsReading(const Shot& shot, const std::u16string& text) const {
    const int font = Metrics().FontHeight();
    const TextInk ink = DrawInk(text, font, FW_NORMAL);
    std::vector<MenuRow> rows;
    for (bool highlighted : {false, true}) {
      Shot look = shot;
      if (highlighted) {
        for (auto& p : look.image.pixels) p = (p & 0xFF000000u) | (~p & 0xFFFFFFu);
      }
      const int gap = Metrics().X(14);
      for (const POINT& at : consoletest::RowsReading(shot, text, font, highlighted, gap)) {
        MenuRow row;
        row.at = at;
        row.height = ink.height;
        row.ticked = Ink(look, std::max(0, at.x - Metrics().CheckColumn()), at.x - Metrics().X(2),
                         at.y - Metrics().Y(2), at.y + ink.height + Metrics().Y(2)) > 0;
        rows.push_back(row);
      }
    }
    return rows;
  }

  static int Ink(const Shot& shot, int left, int right, int top, int bottom) {
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(shot.image.height, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(shot.image.width, right); ++x)
        ink += IsInk(shot.At(x, y));
    return ink;
  }

  // The map once it has settled (two screens alike in a row), before the menu opens.
  Shot SettledScreen(const std::string& name) {
    std::string last;
    return ScreenWhen(name, [&last](const Shot& shot) {
      if (shot.SeparatorRow() <= 0) return false;
      std::string now = shot.Row(0, shot.image.height);
      const bool settled = now == last;
      last = std::move(now);
      return settled;
    });
  }

  // The upper part of what the menu changed on the screen above the menu bar, where the view's
  // own items stand: the texts are looked for there alone, which keeps the search short at VGA.
  // The whole screen when nothing changed.
  Shot MenuTop(const Shot& before, const Shot& shot) const {
    RECT box{shot.image.width, shot.image.height, 0, 0};
    const int bar = shot.image.height - Metrics().Y(26);
    for (int y = 0; y < std::min(bar, before.image.height); ++y)
      for (int x = 0; x < std::min(shot.image.width, before.image.width); ++x)
        if (shot.At(x, y) != before.At(x, y)) {
          box.left = std::min<LONG>(box.left, x), box.right = std::max<LONG>(box.right, x + 1);
          box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (box.right <= box.left || box.bottom <= box.top) return shot;
    box.bottom = box.top + (box.bottom - box.top) * 3 / 5;
    Shot part;
    part.image.width = box.right - box.left;
    part.image.height = box.bottom - box.top;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        part.image.pixels.push_back(shot.image.pixels[(size_t)y * shot.image.width + x]);
    return part;
  }

  // The menu opened by its key over the settled map: the upper part of what it covers, once
  // that reads "Relief map".
  Shot OpenMenu(const std::string& name) {
    const Shot before = SettledScreen(name + "-before");
    for (int i = 0; i < kAttempts && !MenuShown(); ++i) {
      RunTool("key Skyloom F2");
      if (!MenuShown()) (void)Screenshot(name + "-waiting");
    }
    EXPECT_TRUE(MenuShown()) << "the menu's key opened no menu";
    const int font = Metrics().FontHeight();
    return MenuTop(before, ScreenWhen(name, [&](const Shot& shot) {
                     return ShowsText(MenuTop(before, shot), u"Relief map", font, FW_NORMAL);
                   }));
  }
};

TEST_P(EarthquakeMenuScreen, EachItemReadsApartAndEachChoiceHasOneTick) {
  RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Skyloom' SLEarthquakeMapSelectedMap dword 1");
  StartConsole(u"0 6 0");
  const Shot menu = OpenMenu("menu");
  const std::vector<MenuRow> view = RowsReading(menu, u"World map");
  const std::vector<MenuRow> simple = RowsReading(menu, u"Simple world map");
  const std::vector<MenuRow> relief = RowsReading(menu, u"Relief map");
  ASSERT_EQ(view.size(), 1u) << "\"World map\" must stand once";
  ASSERT_EQ(simple.size(), 1u);
  ASSERT_EQ(relief.size(), 1u);
  EXPECT_TRUE(view[0].ticked) << "the map is the view shown";
  EXPECT_FALSE(simple[0].ticked) << "the relief map is the picture chosen";
  EXPECT_TRUE(relief[0].ticked);
  EXPECT_LT(view[0].at.y, simple[0].at.y);
  EXPECT_LT(simple[0].at.y, relief[0].at.y);
}

// With a quake selected the menu offers to add the location closest to it: its item reads whole,
// not cut at the screen's edge.
TEST_P(EarthquakeMenuScreen, TheItemThatAddsTheLocationNearTheQuakeReadsWhole) {
  CEarthquakeList list;
  ASSERT_TRUE(
      list.Add(quaketest::Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan", 12.0, 1)));
  ASSERT_TRUE(SaveEarthquakes(list, false));
  StartConsole(u"0 6 0");
  (void)OpenMenu("add-menu");
  // The item stands last, below the part of the menu the view's own items take.
  const Shot menu = Screenshot("add-menu-whole");
  DataPaths().Load();
  const SharedString item = LoadLanguageString(kTextAddLocationNearQuake, u"");
  ASSERT_FALSE(item.IsEmpty());
  EXPECT_EQ(RowsReading(menu, item.GetText()).size(), 1u)
      << "the item \"" << nvtext::ToUtf8(item.GetText()) << "\" reads whole once";
}

INSTANTIATE_TEST_SUITE_P(Screens, EarthquakeMenuScreen,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96},
                                           ScreenCase{"vga", 480, 640, 192}),
                         ScreenName);

}  // namespace
