// The item's popup menu and its commands on a fixture device with the shipped English texts:
// menus are dumped as trees (ids, texts, marks), and each command is checked by the program it
// starts (a stand-in that records its command line) or by the values it writes.
#include "today/menus/TodayCommands.h"
#include "today/menus/TodayMenus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/locations/LocationListEdit.h"
#include "core/options/GPSOptions.h"
#include "core/signalling/Signalling.h"
#include "platform/menu/menu.h"
#include "platform/testing/menu_dump.h"
#include "skin/layout/SkinLayout.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? (char)c : '?';
  return out;
}

std::string Dump(HMENU menu) { return nvtest::DumpMenu(menu, false); }

// The lines of the tree from the one starting with `from` up to (without) the first line at the
// same or a lower indent after it.
std::string Branch(const std::string& tree, const std::string& from) {
  size_t at = tree.find(from);
  if (at == std::string::npos) return "(no " + from + ")";
  size_t lineStart = tree.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  size_t indent = at - lineStart;
  size_t end = tree.find('\n', at) + 1;
  while (end < tree.size()) {
    size_t spaces = tree.find_first_not_of(' ', end) - end;
    if (spaces <= indent) break;
    end = tree.find('\n', end) + 1;
  }
  return tree.substr(at, end - at);
}

void WriteFile(const std::u16string& devicePath, const std::string& text) {
  std::string host = nvtest::DeviceRoot() + "/fs";
  for (char16_t c : devicePath) host += c == u'\\' ? '/' : (char)c;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

class TodayMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetItemState();
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          kInstall + u"\\NV_ENU.dll"));
    for (const char16_t* name : {u"nvupdater.exe", u"Skytune.exe", u"about.exe", u"Skyloom.exe"}) {
      ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_command_recorder",
                                            kInstall + u"\\" + name));
    }
    DataPaths().Load();
    GPSOptions().m_GPSOptions = 0;
    started_ = CreateEventW(nullptr, TRUE, FALSE, u"nimbova test program started");
    RegisterWindowMessages();
  }
  void TearDown() override {
    CloseHandle(started_);
    today::OnPopupGuardTimer();
    TodayItem().options.Lock()->AutoRotateCities = false;
    GPSOptions().m_GPSOptions = 0;
    ResetItemState();
  }
  // Three locations, the second the home one, the second selected; options and skin loaded.
  void Fixture(bool threeEnabled = true) {
    AddLocation(1, u"AAA");
    AddLocation(2, u"BBB");
    AddLocation(3, u"CCC", threeEnabled);
    PutDword(u"HomeCity", 1);
    ASSERT_TRUE(TodayItem().options.Lock()->Load());
    today::LoadCityIDs(true);
    SetCurrentSelectedCity(1);
  }
  std::string StartedWith(const char16_t* program) {
    EXPECT_EQ(WaitForSingleObject(started_, 20000), (DWORD)WAIT_OBJECT_0);
    ResetEvent(started_);
    std::u16string line;
    if (!RegReadString(HKEY_CURRENT_USER, u"SOFTWARE\\NimbovaTest\\Started", program, &line))
      return "(none)";
    return Narrow(line);
  }
  std::string PopupTree() {
    HMENU menu = today::BuildPopupMenu();
    EXPECT_NE(menu, nullptr);
    std::string tree = menu ? Dump(menu) : "";
    if (menu) DestroyMenu(menu);
    return tree;
  }
  HANDLE started_ = nullptr;
};

TEST_F(TodayMenus, ThePopupMenuOfTheFixtureDevice) {
  WriteFile(kInstall + u"\\Skins\\47001\\47102.nvc", ";TEXT\n");
  WriteFile(kInstall + u"\\Skins\\47001\\Compact.nvc", ";TEXT\n");
  WriteFile(kInstall + u"\\Skins\\Mine.vnl", ";TEXT\n");
  WriteFile(kInstall + u"\\Skins\\notes.txt", "not a skin");
  Fixture();
  std::string tree = PopupTree();
  std::string top;
  for (size_t at = 0; at < tree.size(); at = tree.find('\n', at) + 1) {
    if (tree[at] != ' ') top += tree.substr(at, tree.find('\n', at) + 1 - at);
  }
  EXPECT_EQ(top,
            "> Display\n> Locations\n-\n30200 Open Skyloom\n-\n> Refresh\n> Online\n-\n46000 "
            "Settings...\n"
            "31650 About...\n")
      << tree;
  // The default skin is the shipped one (shown by its language text), marked; the item's own
  // skins come first, sorted, then the others; no other files.
  EXPECT_EQ(Branch(tree, "> Skins"),
            "> Skins\n    34501 Compact\n    34500 Default [x]\n    -\n    34502 Mine\n")
      << tree;
  EXPECT_EQ(Branch(tree, "> Locations"),
            "> Locations\n  29000 AAA town\n  29001 [BBB town] [x]\n  29002 CCC town\n  -\n"
            "  30047 Rotate through locations\n  -\n  30240 Add a location...\n  46420 Add "
            "location for network address\n")
      << tree;
  std::string display = Branch(tree, "> Display");
  EXPECT_NE(display.find("31094 "), std::string::npos) << display;
  EXPECT_NE(display.find("31082 "), std::string::npos) << "the skin has no settings button\n"
                                                       << display;
  EXPECT_NE(display.find("31083 "), std::string::npos) << display;
  // The item's sizes are icon sizes, and the shipped texts say so.
  const std::string sizes = Branch(tree, "> Icon size");
  EXPECT_NE(sizes.find("30752 Medium icons"), std::string::npos) << tree;
  EXPECT_EQ(sizes.find("text"), std::string::npos) << sizes;
  EXPECT_NE(Branch(tree, "> Online").find("30225 "), std::string::npos) << tree;
}

TEST_F(TodayMenus, TheLocationsMenuFollowsRotationTheEnabledLocationsAndTheGpsReceiver) {
  Fixture(false);
  TodayItem().options.Lock()->AutoRotateCities = true;
  GPSOptions().m_GPSOptions = 0x2 | 0x100;
  HMENU menu = CreatePopupMenu();
  today::BuildTodayLocationsMenu(menu, 1, true, false);
  EXPECT_EQ(Dump(menu),
            "29000 AAA town\n29001 [BBB town]\n-\n30047 Rotate through locations [x]\n-\n30240 Add "
            "a location...\n"
            "46407 Add location at GPS position\n46411 Follow GPS position [x]\n46420 Add location "
            "for network address\n")
      << "no location marked while rotating; the disabled one left out";
  DestroyMenu(menu);

  // A single enabled location: nothing to rotate through.
  ResetItemState();
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(
        RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                             (u"CityCode" + std::u16string(1, (char16_t)(u'0' + i))).c_str()));
  AddLocation(1, u"AAA");
  today::LoadCityIDs(true);
  menu = CreatePopupMenu();
  today::BuildTodayLocationsMenu(menu, 0, true, false);
  EXPECT_EQ(Dump(menu).find("30047"), std::string::npos) << Dump(menu);
  DestroyMenu(menu);
}

TEST_F(TodayMenus, NoSkinsNoSkinsMenuAndAShownMapAddsItsRefresh) {
  Fixture();
  PutText(LocationKey(u"BBB"), u"NumberOfMaps", u"1");
  const char16_t* map = NV_REGISTRY_KEY u"\\BBB\\Map0";
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, map, u"DisplayRadarImage", 1));
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, map, u"RadarImageURL", u"http://127.0.0.1/m.png"));
  today::LoadCityIDs(true);
  SetCurrentSelectedCity(1);
  ASSERT_EQ(TodayMapsShown(1), 1);
  std::string tree = PopupTree();
  EXPECT_EQ(tree.find("> Skins"), std::string::npos) << tree;
  std::string selected = Branch(tree, "  > Selected location");
  EXPECT_NE(selected.find("31415 Historical data\n    31430 "), std::string::npos) << selected;
  EXPECT_EQ(tree.find("31430", tree.find("31430") + 1), std::string::npos) << "once";

  SetCurrentSelectedCity(0);
  EXPECT_EQ(PopupTree().find("31430"), std::string::npos) << "the other location shows no map";
}

TEST_F(TodayMenus, ProgramCommandsStartTheirProgramWithTheSelectedLocation) {
  Fixture();
  struct Case {
    UINT command;
    const char16_t* program;
    const char* line;
  } cases[] = {
      {30200, u"Skyloom.exe", "1"},
      {47134, u"Skyloom.exe", "1 Alerts.nvx"},
      {30240, u"Skytune.exe", "1"},
      {30208, u"about.exe", ""},
      {31650, u"about.exe", ""},
      {46407, u"nvupdater.exe", "/addlocationfromgpsposition"},
      {46420, u"nvupdater.exe", "/addlocationfromipaddress"},
      {31401, u"nvupdater.exe", "/manualdownload"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(today::OnCommand(c.command, 0, false)) << c.command;
    EXPECT_EQ(StartedWith(c.program), c.line) << c.command;
  }
  EXPECT_FALSE(today::OnCommand(12345, 0, false)) << "unknown to everyone";
}

TEST_F(TodayMenus, SwitchCommandsWriteTheirValuesAtOnce) {
  Fixture();
  struct Case {
    UINT command;
    const char16_t* value;
    DWORD expected;
  } cases[] = {
      {30750, u"SelectedIcons", 3},
      {30753, u"SelectedIcons", 0},
      {31083, u"DisplayLastUpdateTime", 1},
      {31086, u"DisplayIconIconsBelow", 1},
      {31092, u"DisplayWindArrowWeatherIconOverlay", 1},
      {31082, u"DisplaySettingsButton", 0},
      {30047, u"AutoRotateCities", 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(today::OnCommand(c.command, 0, false)) << c.command;
    DWORD stored = 99;
    ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, c.value, &stored))
        << Narrow(c.value);
    EXPECT_EQ(stored, c.expected) << Narrow(c.value);
  }
  // Choosing a location ends the rotation.
  ASSERT_TRUE(today::OnCommand(29002, 0, false));
  EXPECT_EQ(GetCurrentSelectedCity(), 2);
  EXPECT_FALSE(TodayItem().options.Lock()->AutoRotateCities);
  // The GPS option bit flips in the stored value, the bits another program stored meanwhile
  // (not in this program's copy) kept.
  GPSOptions().m_GPSOptions = 0x0;
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSOptions", 0x2));
  ASSERT_TRUE(today::OnCommand(46411, 0, false));
  DWORD gps = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSOptions", &gps));
  EXPECT_EQ(gps, 0x102u);
}

// A skin chosen while the selected location has its own changes only that location's; otherwise
// the item's. "Own skin" gives the location the current skin and takes it back.
TEST_F(TodayMenus, ASkinGoesToTheLocationThatHasItsOwnElseToTheItem) {
  WriteFile(kInstall + u"\\Skins\\47001\\Alpha.nvc", ";TEXT\n");
  WriteFile(kInstall + u"\\Skins\\47001\\Beta.nvc", ";TEXT\n");
  Fixture();
  SharedString alpha, beta;
  int first = today::ScanSkins(nullptr, 0, &alpha);
  (void)first;
  today::ScanSkins(nullptr, 1, &beta);
  ASSERT_FALSE(alpha.IsEmpty());
  ASSERT_FALSE(beta.IsEmpty());
  std::u16string a = alpha.GetText();
  std::u16string b = beta.GetText();

  ASSERT_TRUE(today::OnCommand(34500, 0, false));
  std::u16string global;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", &global));
  EXPECT_EQ(global, a);
  // The item's skin is shown by the item's reload on the notice the store sent, as every option.
  {
    auto options = TodayItem().options.Lock();
    (void)options->Load(TodayLocationSkin(GetCurrentSelectedCity()));
    EXPECT_EQ(options->SkinLayout()->GetName(), a);
  }

  // The selected location takes the current skin as its own, then gets another one.
  ASSERT_TRUE(today::OnCommand(31094, 0, false));
  EXPECT_EQ(TodayLocationSkin(1), a);
  ASSERT_TRUE(today::OnCommand(34501, 0, false));
  EXPECT_EQ(TodayLocationSkin(1), b);
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", &global));
  EXPECT_EQ(global, a) << "the item's skin stays";
  std::u16string own;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, LocationKey(u"BBB").c_str(), u"SkinFilename", &own));
  EXPECT_EQ(own, b);

  // Giving it up returns to the item's skin.
  ASSERT_TRUE(today::OnCommand(31094, 0, false));
  EXPECT_EQ(TodayLocationSkin(1), u"");
  EXPECT_EQ(TodayItem().options.Lock()->SkinLayout()->GetName(), a);
}

// Another program removed the selected location while the item showed it: the skin chosen for it
// goes nowhere, and its key is not made again.
TEST_F(TodayMenus, ASkinForALocationRemovedMeanwhileIsNotStored) {
  WriteFile(kInstall + u"\\Skins\\47001\\Alpha.nvc", ";TEXT\n");
  Fixture();
  SharedString alpha;
  (void)today::ScanSkins(nullptr, 0, &alpha);
  ASSERT_FALSE(alpha.IsEmpty());
  ASSERT_TRUE(today::OnCommand(34500, 0, false));
  ASSERT_EQ(RemoveListedLocation(u"BBB", true), ListEditResult::kDone);
  (void)today::OnCommand(31094, 0, false);
  HKEY open = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, LocationKey(u"BBB").c_str(), 0, KEY_READ, &open),
            ERROR_SUCCESS);
  if (open) RegCloseKey(open);
}

TEST_F(TodayMenus, ASecondMenuWithinTheGuardTimeOpensNothing) {
  Fixture();
  EXPECT_FALSE(today::IsPopupGuardRunning());
  today::ShowPopupMenu(10, 10);
  EXPECT_TRUE(today::IsPopupGuardRunning());
  today::OnPopupGuardTimer();
  EXPECT_FALSE(today::IsPopupGuardRunning());
}

// The guard is judged on the item's clock when a menu is asked for: a hold waits out its time in
// a loop of its own, so the guard timer's message can still be queued long after 200 ms; and a
// menu refused within the guard starts no guard of its own.
TEST_F(TodayMenus, TheGuardEndsAfter200MsOnTheItemsClockWhateverItsTimerMessageDoes) {
  Fixture();
  DWORD ticks = 5000;
  SetItemClock(ItemClock{nullptr, [&ticks] { return ticks; }});
  today::ShowPopupMenu(10, 10);
  ticks += 100;
  EXPECT_TRUE(today::IsPopupGuardRunning()) << "100 ms after the menu";
  today::ShowPopupMenu(10, 10);  // a tap on the status icon meanwhile opens nothing
  ticks += 99;
  EXPECT_TRUE(today::IsPopupGuardRunning()) << "199 ms after the menu";
  ticks += 1;
  EXPECT_FALSE(today::IsPopupGuardRunning()) << "200 ms on, its timer's message unseen";
  today::ShowPopupMenu(10, 10);
  EXPECT_TRUE(today::IsPopupGuardRunning()) << "a menu opens again and starts the guard";
  SetItemClock(ItemClock{});
}

}  // namespace
