// The console's pieces that need no window: the settings record, the packed view state and
// hand-over values, the command line, the key layouts, the flick test and the screen shapes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/records/ConsoleSettings.h"
#include "console/program/ConsoleStartup.h"
#include "console/program/MainWindow.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/views/NVConsoleView.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// The least a view must be, for what every view inherits (the flick test).
class CBareView : public CNVConsoleView {
 public:
  // The three getters return false and leave their out parameters as they were. The flick test
  // reads none of them, so these bodies serve only to make the class instantiable.
  bool GetHeading(int, CNVConsoleHeading&) override { return false; }
  bool GetTitle(SharedString&) override { return false; }
  bool GetIconIndex(int&) override { return false; }
  void Paint(HINSTANCE, HWND, HDC, const RECT&, int) override {}
  void GenerateCache(HINSTANCE, HWND, HDC, const RECT&, int*, bool, CWeatherForecast**, int,
                     CTouchTargetList*) override {}
  bool IsAvailable(CWeatherForecast*) override { return true; }
};

// Maps a device path to the file behind it on the host: the device's root is the folder "fs" under
// DeviceRoot(), and each backslash becomes a slash, so "\a\b.nvc" ends in "/fs/a/b.nvc". Each
// character is cut to one char, so only ASCII paths come through intact.
std::string HostPath(const std::u16string& devicePath) {
  std::string path = nvtest::DeviceRoot() + "/fs";
  for (char16_t c : devicePath) path += c == u'\\' ? '/' : (char)c;
  return path;
}

// Creates an empty file along with its missing folders. The single quotes carry the space in
// "program files" through the shell, so a path must not hold a single quote itself. A failed
// assertion here leaves only this helper; the calling test goes on.
void MakeDeviceFile(const std::u16string& devicePath) {
  std::string host = HostPath(devicePath);
  std::string folder = host.substr(0, host.rfind('/'));
  ASSERT_EQ(nvtest::RunCommand("mkdir -p '" + folder + "' && touch '" + host + "'"), 0);
}

void SetSkyloomText(const char16_t* name, const std::u16string& text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The length is in bytes and counts the closing null: a name of six characters is stored as 14
  // bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 (DWORD)((text.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

// Ends in a backslash, so a file name can be appended as it is.
const std::u16string kSkins = u"\\program files\\quelmor\\nimbova\\Skins\\47002\\";

TEST(ConsoleSettings, FreshStartHoldsTheNineDefaultBitsAndDefaults) {
  DataPaths().Load();
  CConsoleSettings settings;
  ASSERT_TRUE(settings.Load(nullptr));
  // The whole word is compared, 0x11D5000A, so an extra bit fails the test just as a missing one
  // does.
  EXPECT_EQ(settings.m_dwViewSettings, 0x10000000u | 0x1000000u | 0x800000u | 0x10000u | 0x100000u |
                                           0x8u | 0x400000u | 0x2u | 0x40000u);
  EXPECT_FALSE(settings.TestViewSettings(SLVIEW_TAB_BAR, 1));
  EXPECT_EQ(settings.m_nSelectedIcons, 1);
  EXPECT_EQ(settings.m_nAnimatedDelay, 500);
  EXPECT_EQ(settings.m_nCustomViews, 0);
}

TEST(ConsoleSettings, SavedValuesSurviveARestart) {
  DataPaths().Load();
  {
    // The scope destroys the first object before the second loads. No store is called by name, so
    // the values have to reach the registry through the setters or the object's end.
    CConsoleSettings settings;
    settings.Load(nullptr);
    settings.SetAnimatedDelay(1000);
    // The last argument picks the settings word, 1 or 2; a bit has to be tested in the word it was
    // set in.
    settings.SetViewSettings(SLVIEW_TAB_BAR | SLVIEW_TAB_LABELS, true, 1);
    settings.SetViewSettings(SLVIEW2_NO_FULL_SCREEN_QUESTION, true, 2);
  }
  CConsoleSettings again;
  again.Load(nullptr);
  EXPECT_EQ(again.m_nAnimatedDelay, 1000);
  EXPECT_TRUE(again.TestViewSettings(SLVIEW_TAB_BAR | SLVIEW_TAB_LABELS, 1));
  EXPECT_TRUE(again.TestViewSettings(SLVIEW2_NO_FULL_SCREEN_QUESTION, 2));
}

TEST(ConsoleSettings, CustomViewsLoadFromTheStoredPathsOrTheSkinsFolder) {
  DataPaths().Load();
  // Nine stored views whose files exist: the ninth is refused.
  for (int n = 0; n < 9; ++n) {
    std::u16string name = u"v" + nvtext::FromUtf8(std::to_string(n)) + u".nvc";
    MakeDeviceFile(kSkins + name);
    // Even numbers store the full path and odd ones the bare file name, so both forms are loaded
    // in one pass.
    SetSkyloomText((u"SLCustView" + nvtext::FromUtf8(std::to_string(n))).c_str(),
                   n % 2 ? name : kSkins + name);
  }
  CConsoleSettings settings;
  settings.Load(nullptr);
  EXPECT_EQ(settings.m_nCustomViews, 8);
  EXPECT_EQ(std::u16string(settings.m_CustomViewPaths[1].GetText()), kSkins + u"v1.nvc")
      << "a bare name is found in the skins folder";
  // The store then leaves nothing that Load would read beyond the list.
  settings.RemoveCustomView(3);
  ASSERT_TRUE(settings.StoreCustomViews());
  CConsoleSettings again;
  again.Load(nullptr);
  EXPECT_EQ(again.m_nCustomViews, 7);
}

TEST(ConsoleSettings, WithoutStoredViewsTheDefaultSkinIsTaken) {
  DataPaths().Load();
  // No SLCustView value is written in this test; the view that loads can only come from this file.
  MakeDeviceFile(kSkins + u"47139.nvc");
  CConsoleSettings settings;
  settings.Load(nullptr);
  ASSERT_EQ(settings.m_nCustomViews, 1);
  EXPECT_EQ(std::u16string(settings.m_CustomViewPaths[0].GetText()), kSkins + u"47139.nvc");
}

TEST(ConsoleSettings, CustomViewIndexesCountTheCommandLineView) {
  CConsoleSettings s;
  // Position -1 appends: "a" stays first and "b" follows it.
  ASSERT_TRUE(s.AddCustomView(u"a", -1));
  ASSERT_TRUE(s.AddCustomView(u"b", -1));
  EXPECT_FALSE(s.RemoveCustomView(0)) << "the first custom view stays";
  EXPECT_EQ(s.m_nCustomViews, 2);
  // With a command line view, index 0 stands for that view and has no stored path, and the stored
  // ones move up by one: 1 is "a" and 2 is "b". Removing index 2 therefore takes "b" away.
  s.m_bCommandLineView = true;
  EXPECT_EQ(s.GetCustomView(0), nullptr);
  EXPECT_EQ(std::u16string(s.GetCustomView(1)), u"a");
  EXPECT_TRUE(s.RemoveCustomView(2));
  EXPECT_EQ(s.m_nCustomViews, 1);
  s.m_bCommandLineView = false;
  // One view is left from above, so seven more fill the list to its limit of eight.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(s.AddCustomView(u"x", -1));
  EXPECT_FALSE(s.AddCustomView(u"ninth", -1));
  EXPECT_FALSE(s.AddCustomView(u"beyond", 9));
}

TEST(ConsoleViewState, PackKeepsTwelveBitsOfEachHalf) {
  struct {
    int high, low, packed;
  } cases[] = {
      {0, 0, 0}, {1, 2, 4098}, {4095, 4095, 0xFFFFFF}, {4096 + 3, 8192 + 5, (3 << 12) + 5}};
  // Each half is masked before packing, so an oversized value can't spill into its neighbour: 4099
  // and 8197 keep 3 and 5, which pack to 3 * 4096 + 5 = 12293.
  for (auto c : cases) {
    EXPECT_EQ(PackState(c.high, c.low), c.packed);
    int high = -1, low = -1;
    UnpackState(PackState(c.high, c.low), &high, &low);
    EXPECT_EQ(high, c.high & 0xFFF);
    EXPECT_EQ(low, c.low & 0xFFF);
  }
}

TEST(ConsoleViewState, HandOverValuesArriveAsNotGivenForMinusOne) {
  int type = 0, location = 0;
  // A half given as -1 does not come back as -1 but as 255 or more, so a receiver has to test for
  // that range. The other half must arrive unharmed by it.
  UnpackViewAndLocation(PackViewAndLocation(-1, 2), &type, &location);
  EXPECT_GE(type, 255);
  EXPECT_EQ(location, 2);
  UnpackViewAndLocation(PackViewAndLocation(6, -1), &type, &location);
  EXPECT_EQ(type, 6);
  EXPECT_GE(location, 255);
}

TEST(ConsoleViewState, ViewIndexesFollowTheTypeTable) {
  // The table is global and shared with the other tests in this process, so it is saved here and
  // put back at the end.
  int saved[NV_VIEW_TYPE_COUNT];
  std::copy(std::begin(g_ViewTypeIndex), std::end(g_ViewTypeIndex), saved);
  // Each entry is the first view index of its type. Two custom views take indexes 1 and 2, which
  // is why the next type starts at 3.
  int table[NV_VIEW_TYPE_COUNT] = {1, 3, 4, 5, 6, 7, 8};
  std::copy(std::begin(table), std::end(table), g_ViewTypeIndex);
  ConsoleSettings().m_nCustomViews = 2;
  EXPECT_EQ(ViewIndexFromType(NV_VIEW_FORECAST, 0), 4);
  // The state counts from the type's first index: 1 + 1 = 2. States 2 and -1 fall outside the two
  // stored views and go back to index 1.
  EXPECT_EQ(ViewIndexFromType(NV_VIEW_CUSTOM, 1), 2);
  EXPECT_EQ(ViewIndexFromType(NV_VIEW_CUSTOM, 2), 1) << "beyond the stored views: the first";
  EXPECT_EQ(ViewIndexFromType(NV_VIEW_CUSTOM, -1), 1);
  EXPECT_EQ(ViewTypeFromIndex(5), NV_VIEW_MAPS);
  EXPECT_EQ(ViewTypeFromIndex(12), NV_VIEW_CUSTOM);
  ConsoleSettings().m_nCustomViews = 0;
  std::copy(std::begin(saved), std::end(saved), g_ViewTypeIndex);
}

TEST(ConsoleCommandLine, NumbersAndSkinNames) {
  DataPaths().Load();
  // Only this skin exists, so its name is expected back as a full path while "Missing.nvx" stays
  // as typed.
  MakeDeviceFile(kSkins + u"Alerts.nvx");
  struct {
    const char16_t* line;
    int location, type, state;
    std::u16string skin;
    // Rows that leave this out expect true; even "abc", which gives no location, counts as
    // understood.
    bool understood = true;
  } cases[] = {
      {u"", -1, -1, -1, u""},
      {u"abc", -1, -1, -1, u""},
      {u"3", 3, -1, -1, u""},
      {u" 3 2 ", 3, 2, -1, u""},
      {u"-1 6", -1, 6, -1, u""},
      {u"1 2 7", 1, 2, 7, u""},
      {u"2 Alerts.nvx", 2, -1, -1, kSkins + u"Alerts.nvx"},
      {u"2 Missing.nvx", 2, -1, -1, u"Missing.nvx"},
      // A view followed by a word is no form the console knows.
      {u"2 3 Alerts.nvx", 2, 3, -1, u"", false},
      {u"0 2 1x", 0, 2, -1, u"", false},
      {u"0 2 1 3", 0, 2, 1, u"", false},
      // A word that only begins with a number is none: "%d" took it for the view.
      {u"0 2abc", 0, -1, -1, u"2abc"},
      {u"0 0x2", 0, -1, -1, u"0x2"},
      {u"2abc", -1, -1, -1, u""},
      // Beyond an int: the nearer end, which names no location or view, never a wrapped one.
      {u"4294967297 2", INT_MAX, 2, -1, u""},
      {u"1 -4294967294 4294967303", 1, INT_MIN, INT_MAX, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.line));
    // The numbers are read in the order location, view type, state, with -1 for one not given.
    // Wrapped to 32 bits, 4294967297 would become location 1 and -4294967294 view 2, both
    // plausible values, hence the clamped ends in the table.
    CConsoleRequest r = ParseConsoleCommandLine(c.line);
    EXPECT_EQ(r.location, c.location);
    EXPECT_EQ(r.viewType, c.type);
    EXPECT_EQ(r.viewState, c.state);
    EXPECT_EQ(std::u16string(r.skin.GetText()), c.skin);
    EXPECT_EQ(r.understood, c.understood);
  }
}

TEST(ConsoleKeys, TheTwoLayoutsChooseTabs) {
  struct {
    DWORD bits;
    int key;
    // Negative results are no tab index, and -1 and -2 are distinct: 'Q' gives -1 in the first
    // layout, '?' and '#' give -2.
    int tab;
  } cases[] = {
      {SLVIEW_KEY_LAYOUT_1, '3', 2},
      {SLVIEW_KEY_LAYOUT_1, 'W', 0},
      {SLVIEW_KEY_LAYOUT_1, '?', -2},
      {SLVIEW_KEY_LAYOUT_1, 'Q', -1},
      {SLVIEW_KEY_LAYOUT_2, 'E', 2},
      {SLVIEW_KEY_LAYOUT_2, 'W', 1},
      {SLVIEW_KEY_LAYOUT_2, 'Y', 5},
      {SLVIEW_KEY_LAYOUT_2, 'Z', 6} /* falls through to the first */,
      {SLVIEW_KEY_LAYOUT_2, '#', -2},
  };
  for (auto c : cases) {
    // Replaces the whole word, so exactly one layout is active. The same key then differs by
    // layout: 'W' is tab 0 in the first and 1 in the second, where the top letter row counts from
    // zero.
    ConsoleSettings().m_dwViewSettings = c.bits;
    EXPECT_EQ(TabIndexForKey(c.key), c.tab) << (char)c.key;
  }
  ConsoleSettings().m_dwViewSettings = 0;
}

TEST(ConsoleScreenShape, LandscapeHeadingAndTabBarHeights) {
  EXPECT_FALSE(IsLandscape(240, 320));
  EXPECT_TRUE(IsLandscape(320, 240));
  // Being wider than high is not enough: 300 by 240 is a ratio of 1.25, against 1.33 for 320 by
  // 240.
  EXPECT_FALSE(IsLandscape(300, 240));
  // With the resolution equal to the base, scaling changes nothing and the heights below are plain
  // pixels.
  ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 96;
  EXPECT_EQ(HeadingHeight(false), 20);
  EXPECT_EQ(HeadingHeight(true), 16);
  struct {
    bool hiRes;
    DWORD bits;
    // Labels below make the bar half as high again: 26 becomes 39, and 42 becomes 63.
    int height;
  } cases[] = {{false, 0, 26},
               {false, SLVIEW_TAB_LABELS_BELOW, 39},
               {true, 0, 42},
               {true, SLVIEW_TAB_LABELS_BELOW, 63}};
  for (auto c : cases) {
    ScreenDpi().highRes = c.hiRes;
    ConsoleSettings().m_dwViewSettings = c.bits;
    EXPECT_EQ(TabBarHeight(), c.height);
  }
  // The screen and settings objects are shared, so the flag and the bits are cleared for the tests
  // that follow.
  ScreenDpi().highRes = false;
  ConsoleSettings().m_dwViewSettings = 0;
}

TEST(ConsoleFlicks, QuickStrokesBeyondTwentyPixels) {
  ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 96;
  CBareView view;
  struct {
    int x, y, dx, dy;
    bool flick;
  } cases[] = {
      {120, 100, 0, 0, false},  // exactly Sx(20) is not a flick
      {121, 100, 1, 0, true},  {79, 100, -1, 0, true},
      {100, 121, 0, 1, true},  {121, 79, 1, -1, true},
  };
  for (auto c : cases) {
    int state = 0;
    bool consumed = false;
    view.LButtonDown(nullptr, 100, 100, &state, &consumed);
    // Starting from 9, which no case expects, shows that DetectFlick writes both directions even
    // when it finds no flick.
    int dx = 9, dy = 9;
    EXPECT_EQ(view.DetectFlick(c.x, c.y, &dx, &dy, 0), c.flick) << c.x << "," << c.y;
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
  }
  // A press held 500 ms or longer is never a flick.
  int state = 0;
  bool consumed = false;
  view.LButtonDown(nullptr, 100, 100, &state, &consumed);
  // Moves the start of the press back instead of sleeping. Time that passes before the call only
  // lengthens the press, so the result doesn't depend on the machine's speed.
  view.m_dwTrackStart = GetTickCount() - 500;
  int dx = 0, dy = 0;
  EXPECT_FALSE(view.DetectFlick(200, 200, &dx, &dy, 0));
  view.LButtonUp(nullptr, 0, 0, &state);
  EXPECT_FALSE(view.DetectFlick(200, 200, &dx, &dy, 0)) << "not tracking";
  EXPECT_FALSE(view.HandleFlick(nullptr, 0, 0));
}

}  // namespace
