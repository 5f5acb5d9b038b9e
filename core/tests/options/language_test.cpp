// The language library: which library is chosen for the configured language or the user's
// locale, the English and own-module fallbacks, texts by number, localised menu items, starting
// programs and the satellite-pass page address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/SatellitePassPage.h"
#include "core/options/GPSOptions.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/tests/support/environment_testutil.h"
#include "platform/kernel/process.h"
#include "platform/menu/menu.h"
#include "platform/text/wtext.h"

using namespace envtest;

namespace {

const char16_t kKey[] = NV_REGISTRY_KEY;
const char16_t kMainMemory[] = u"\\main memory\\nimbova";

// A library whose text 1 names it, so a test can tell which one was loaded.
void BuildNamedLibrary(const std::u16string& folder, const std::u16string& language) {
  BuildLibrary(folder + u"\\NV_" + language + u".dll",
               {{1, nvtext::ToUtf8(language) + " in " + nvtext::ToUtf8(folder)}});
}

std::u16string Text(UINT id) {
  WCHAR buffer[256];
  if (!LoadLocalizedString(id, buffer, 256)) return u"<none>";
  return buffer;
}

// Loads the environment as a program does at start.
void StartProgram() {
  DataPaths().Load();
  LoadLanguageId();
  FreeLanguageDll();
}

}  // namespace

TEST(LanguageLibrary, ConfiguredLanguageAndFallbacks) {
  PutUserString(kKey, u"InstallMainMemoryPath", kMainMemory);
  SetDeviceLocale(0x040C);  // French, but no French library anywhere
  BuildNamedLibrary(kInstall, u"DEU");
  BuildNamedLibrary(kInstall, u"ENU");
  BuildNamedLibrary(kInstall, u"ENG");

  // LocaleFilename names German: its library wins over the user's French.
  PutUserDword(kKey, u"LocaleFilename", 0x0407);
  StartProgram();
  EXPECT_EQ(Text(1), u"DEU in \\program files\\quelmor\\nimbova");
  EXPECT_EQ(GetLanguageInUse(), 0x0407u);

  // Swiss German has no library of its own: the language's main library serves.
  PutUserDword(kKey, u"LocaleFilename", 0x0807);
  StartProgram();
  EXPECT_EQ(Text(1), u"DEU in \\program files\\quelmor\\nimbova");

  // No configured id and no library for the user's locale: English (United States).
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u"LocaleFilename"));
  StartProgram();
  EXPECT_EQ(Text(1), u"ENU in \\program files\\quelmor\\nimbova");
  EXPECT_EQ(GetLanguageInUse(), 0x040Cu);

  // Without it, English (United Kingdom).
  ASSERT_TRUE(DeleteFileW((std::u16string(kInstall) + u"\\NV_ENU.dll").c_str()));
  StartProgram();
  EXPECT_EQ(Text(1), u"ENG in \\program files\\quelmor\\nimbova");

  // A library in main memory wins over one of the same name in the installation folder.
  BuildNamedLibrary(kMainMemory, u"ENG");
  StartProgram();
  EXPECT_EQ(Text(1), u"ENG in \\main memory\\nimbova");
}

TEST(LanguageLibrary, RegionalLibraryOfTheUsersLocale) {
  SetDeviceLocale(0x0809);
  BuildNamedLibrary(kInstall, u"ENU");
  BuildNamedLibrary(kInstall, u"ENG");
  StartProgram();
  EXPECT_EQ(Text(1), u"ENG in \\program files\\quelmor\\nimbova");
}

TEST(LanguageLibrary, NoLibraryLeavesTextsEmptyAndCallersUseTheirOwn) {
  // An English library in the device's search folder is never taken for the suite's.
  BuildNamedLibrary(u"\\windows", u"ENU");
  StartProgram();
  EXPECT_NE(GetLanguageDll(), nullptr);  // the program's own module
  WCHAR buffer[16];
  buffer[0] = u'x';
  EXPECT_FALSE(LoadLocalizedString(1, buffer, 16));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(LoadLocalizedString(1, nullptr, 16));
  EXPECT_EQ(std::u16string(LoadLanguageString(30048, u"Today")), u"Today");
  SharedString kept(u"kept");
  EXPECT_FALSE(LoadLocalizedStringObject(30048, &kept));
  EXPECT_EQ(std::u16string(kept), u"kept");
  EXPECT_FALSE(LoadLocalizedStringObject(30048, nullptr));
}

TEST(LanguageLibrary, ShippedEnglishTexts) {
  InstallEnglishLibrary();
  StartProgram();
  EXPECT_EQ(Text(30048), u"Today");
  EXPECT_EQ(Text(30084), u"Tomorrow");
  EXPECT_EQ(Text(30003), u"Nimbova loading...");
  EXPECT_EQ(Text(30590), u"Nimbova Error");
  EXPECT_EQ(Text(30591),
            u"Nimbova component missing.\nInstallation Error\nPlease re-install Nimbova");
  SharedString text;
  ASSERT_TRUE(LoadLocalizedStringObject(47001, &text));
  EXPECT_FALSE(text.IsEmpty());

  // A short buffer gets the beginning of the text.
  WCHAR small[4];
  EXPECT_TRUE(LoadLocalizedString(30084, small, 4));
  EXPECT_EQ(std::u16string(small), u"Tom");

  // Freeing and loading again after a change of library.
  FreeLanguageDll();
  FreeLanguageDll();
  BuildLibrary(std::u16string(kInstall) + u"\\NV_ENU.dll", {{30048, "Heute"}});
  EXPECT_EQ(Text(30048), u"Heute");
}

TEST(LanguageLibrary, LocalizedMenuItems) {
  BuildLibrary(std::u16string(kInstall) + u"\\NV_ENU.dll",
               {{31000, "Refresh"}, {31001, "Maps"}, {31002, "Units"}});
  StartProgram();
  HMENU menu = CreatePopupMenu();
  HMENU popup = CreatePopupMenu();
  ASSERT_TRUE(AppendLocalizedMenuItem(31000, menu, true, false, nullptr, 0));
  ASSERT_TRUE(AppendLocalizedMenuItem(31001, menu, false, true, popup, 555));
  ASSERT_TRUE(AppendLocalizedMenuItem(31002, menu, false, false, nullptr, 777));
  EXPECT_FALSE(AppendLocalizedMenuItem(31999, menu, false, false, nullptr, 0));
  ASSERT_EQ(GetMenuItemCount(menu), 3);

  // Command id 0: the string number is the item's id.
  EXPECT_EQ(GetMenuItemID(menu, 0), 31000u);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED, (UINT)MF_CHECKED);
  WCHAR text[64];
  GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"Refresh");
  // A popup menu is the item's id.
  EXPECT_EQ(GetSubMenu(menu, 1), popup);
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED, (UINT)MF_GRAYED);
  EXPECT_EQ(GetMenuItemID(menu, 2), 777u);
  DestroyMenu(menu);
}

NV_TEST_CHILD(launched) {
  // Tells the test it ran, and with which arguments.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"core language test launched");
  std::string expected = "/manualdownload 99";
  int result = args == expected ? 0 : 1;
  if (!done) return 2;
  if (result == 0) SetEvent(done);
  CloseHandle(done);
  return result;
}

TEST(LaunchApplication, StartsTheProgramWithItsArguments) {
  const std::u16string program = nvtest::InstallSelf();
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"core language test launched");
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(LaunchApplication(program.c_str(), u"nvchild:launched /manualdownload 99", true));
  EXPECT_EQ(WaitForSingleObject(done, 10000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(done);
}

TEST(LaunchApplication, MissingProgram) {
  const std::u16string missing = std::u16string(kInstall) + u"\\nvupdater.exe";
  // With the check nothing is started and the user is told, in the built-in words when the
  // language library lacks them.
  EXPECT_FALSE(LaunchApplication(missing.c_str(), u"/automaticdownload", true));
  std::ifstream log(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string shown((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(shown.find("caption=\"Nimbova Error\" text=\"Nimbova component missing.\\nInstallation "
                       "Error\\nPlease re-install Nimbova\" type=0x00000010"),
            std::string::npos)
      << shown;
  // Without it the start is tried and fails.
  EXPECT_FALSE(LaunchApplication(missing.c_str(), u"/automaticdownload", false));
  EXPECT_FALSE(LaunchApplication(nullptr, nullptr, false));
}

TEST(OpenUrl, RefusesWhatCannotBeOpened) {
  EXPECT_FALSE(OpenUrl(nullptr));
  EXPECT_FALSE(OpenUrl(u""));
  EXPECT_FALSE(OpenUrl(u"\\no such file.html"));
}

TEST(SatellitePassPage, AddressOfAPlace) {
  struct Case {
    float offset;
    bool iridium;
    const char16_t* expected;
  } cases[] = {
      {-5.0f, true,
       NV_SATELLITE_PASS_SITE u"/iridium.asp?lat=40.500000&lng=-74.250000&loc=New%20York%20%26%"
                              u"20Co&TZ=UCT5&Dur=7"},
      {5.5f, false,
       NV_SATELLITE_PASS_SITE u"/allsats.asp?lat=40.500000&lng=-74.250000&alt=0&loc=New%20York%20%"
                              u"26%20Co&TZ=UCTm6&Mag=3.5"},
      {0.0f, true,
       NV_SATELLITE_PASS_SITE u"/iridium.asp?lat=40.500000&lng=-74.250000&loc=New%20York%20%26%"
                              u"20Co&TZ=UCT&Dur=7"},
  };
  for (const Case& c : cases) {
    CSatellitePassPlace place = {u"New York & Co", 40.5, 74.25, c.offset, false};
    EXPECT_EQ(std::u16string(FormatSatellitePassAddress(place, c.iridium)), c.expected) << c.offset;
  }

  // Names outside ASCII go as UTF-8; nothing in a name can add a query key.
  CSatellitePassPlace place = {u"Z\u00FCrich?x=1#", 47.0, -8.5, 1.0f, false};
  EXPECT_EQ(std::u16string(FormatSatellitePassAddress(place, true)),
            NV_SATELLITE_PASS_SITE u"/iridium.asp?lat=47.000000&lng=8.500000&loc=Z%C3%BCrich%3Fx%3D1%23&TZ=UCTm1&Dur=7");
}

TEST(SatellitePassPage, HomeLocationNearTheGpsFixUsesIt) {
  GPSOptions().m_GPSOptions = GPS_OPTION_IN_USE;
  GPSOptions().m_GPSLatitude = 40.6;
  GPSOptions().m_GPSLongitude = 74.0;
  CSatellitePassPlace home = {u"Home", 40.5, 74.25, -5.0f, true};
  EXPECT_EQ(
      std::u16string(FormatSatellitePassAddress(home, true)),
      NV_SATELLITE_PASS_SITE u"/iridium.asp?lat=40.600000&lng=-74.000000&loc=Home&TZ=UCT5&Dur=7");
  // Another location at the same place keeps its own position.
  home.isHome = false;
  EXPECT_EQ(
      std::u16string(FormatSatellitePassAddress(home, true)),
      NV_SATELLITE_PASS_SITE u"/iridium.asp?lat=40.500000&lng=-74.250000&loc=Home&TZ=UCT5&Dur=7");
  // A fix far away is not used.
  home.isHome = true;
  GPSOptions().m_GPSLatitude = 10.0;
  EXPECT_EQ(
      std::u16string(FormatSatellitePassAddress(home, true)),
      NV_SATELLITE_PASS_SITE u"/iridium.asp?lat=40.500000&lng=-74.250000&loc=Home&TZ=UCT5&Dur=7");
}

TEST(SatellitePassPage, OpensThePageOfALocationOfTheList) {
  InitLocationListLock();
  EXPECT_FALSE(OpenSatellitePassPage(0, true));  // no locations

  PutUserString(NV_REGISTRY_KEY, u"CityCode1", u"XXAA0001");
  PutUserString(NV_REGISTRY_KEY, u"CityCode2", u"XXBB0002");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 2);
  CWeatherForecast* location = GetLocation(1);
  location->m_CityName.Set(u"Sample Town");
  location->m_Latitude = -33.5;
  location->m_Longitude = -151.25;
  location->m_Timezone = 10.0f;
  // The page is opened by the host's handler for addresses: a stand-in that takes it.
  const std::string handlers = nvtest::DeviceRoot() + "/handlers";
  std::filesystem::create_directories(handlers);
  std::ofstream(handlers + "/xdg-open") << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(handlers + "/xdg-open", std::filesystem::perms::owner_all);
  const char* path = getenv("PATH");
  const std::string kept = path ? path : "";
  setenv("PATH", handlers.c_str(), 1);
  EXPECT_TRUE(OpenSatellitePassPage(1, false));
  setenv("PATH", kept.c_str(), 1);
  EXPECT_FALSE(OpenSatellitePassPage(2, false));
  EXPECT_FALSE(OpenSatellitePassPage(-1, false));
  ExitLocationList();

  // The shell records what it was asked to open.
  std::ifstream log(nvtest::DeviceRoot() + "/run/shell.log");
  const std::string recorded((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
  EXPECT_NE(
      recorded.find(
          "/allsats.asp?lat=-33.500000&lng=151.250000&alt=0&loc=Sample%20Town&TZ=UCTm10&Mag=3.5"),
      std::string::npos)
      << recorded;
}
