// The location editor of Skytune driven as a person drives it (its keys, its menu commands), with
// another program changing the stored list meanwhile: the alert settings copied to every location
// land on each by its code; a custom code or a typed name with a typed position is added at that
// position; a refused Close keeps the editor open with what was typed; a map made for a location
// not yet added is stored only with it and starts no download; maps and views another program
// stores while the editor is open stay through the map page and the editor's Close.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/network_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;
// The editor's maps command, as its menu sends it.
constexpr WPARAM kNewMapCommand = 31320;
constexpr WPARAM kEditMapCommand = 31313;
constexpr DWORD kAdvisories = 0x800000;
constexpr DWORD kWarningsOfTheActiveStation = 0x500000;

std::u16string Key(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY u"\\") + code;
}

bool KeyExists(const std::u16string& path) {
  return CRegKeyReader::KeyExists(nullptr, path.c_str());
}

DWORD StoredOptions(const std::u16string& code) {
  DWORD options = 0;
  (void)RegReadUserDword(nullptr, Key(code).c_str(), u"Options", &options);
  return options;
}

struct CPlace {
  const char16_t* code;
  const char16_t* name;
  const char16_t* latitude;
  const char16_t* autoUpdate;
};

void StorePlace(int number, const CPlace& place) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(),
                                 place.code));
  const std::u16string key = Key(place.code);
  for (const auto& [value, text] :
       {std::pair<LPCWSTR, LPCWSTR>{u"CityName", place.name},
        {u"Latitude", place.latitude},
        {u"Longitude", u"-15.100000"},
        {u"AutoUpdate", place.autoUpdate}})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), value, text));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Options",
                                     kWarningsOfTheActiveStation));
}

// The list as another program leaves it: exactly these entries, the home location first.
void RewriteList(const std::vector<std::u16string>& codes) {
  int before = 0;
  while (!StoredCode(before + 1).empty()) ++before;
  for (size_t i = 0; i < codes.size(); ++i)
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName((int)i + 1).c_str(),
                                   codes[i].c_str()));
  for (int i = (int)codes.size(); i < before; ++i)
    ASSERT_TRUE(
        RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, CityCodeValueName(i + 1).c_str()));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", 0));
}

class LocationEditorClose : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    // Alerts for every location: the editor's alert boxes can be reached on any of them.
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications",
                                       u"Options", 0x2010E));
    RegisterWindowMessages();
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    // The place service knows no place: a look-up the editor makes finds nothing.
    const std::string root = peers::TempDir() + "/services";
    std::filesystem::create_directories(root + "/v1");
    std::ofstream(root + "/v1/search") << "{\"generationtime_ms\":0.5}";
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root));
    const std::string base = "http://127.0.0.1:" + std::to_string(port_);
    for (LPCWSTR name : {u"GeocoderServer", u"ZipCodePageServer"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name,
                                          nvtext::FromUtf8(base).c_str()));
  }

  void TearDown() override {
    nvtest::EndStartedProgram(program_, kGuardMs);
    server_.Stop();
  }

  void StartEditor(const std::u16string& commandLine) {
    ASSERT_NO_FATAL_FAILURE(StartIdle(commandLine, &program_));
    ASSERT_EQ(TitleBecomes("Location"), "Location");
  }

  void TypeOver(const std::string& text) { skytunetest::TypeOver(program_, text); }

  // From the place tab's first control to the first control of the tab (0 to 4).
  void GoToTab(int tab) {
    Keys({"UP"});
    for (int i = 0; i < tab; ++i) Keys({"RIGHT"});
    Keys({"DOWN"});
  }

  // On the position tab's automatic box: unticks it and types the position.
  void TypePosition(const std::string& longitudeWest, const std::string& latitude) {
    Keys({"RETURN", "DOWN"});
    ASSERT_NO_FATAL_FAILURE(TypeOver(longitudeWest));
    Keys({"DOWN"});
    ASSERT_NO_FATAL_FAILURE(TypeOver(latitude));
  }

  // The editor's Close back to the locations page, then its Close and the program's end.
  void CloseAllAndEnd() {
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Locations"), "Locations") << MessageLog();
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
    ShutDownAndEnd(&program_, kGuardMs);
  }

  peers::Peer server_;
  int port_ = 0;
  PROCESS_INFORMATION program_{};
};

}  // namespace

// The copy of the alert settings reaches every other location by its code in the list as stored
// when the button is pressed, also one that is not updated automatically: after another program
// exchanged two entries, or removed the first, each key keeps its own place and gets the bits.
TEST_F(LocationEditorClose, AlertSettingsCopiedReachEachLocationByItsCode) {
  const CPlace london{u"UKXX0085", u"London", u"51.517000", u"1"};
  const CPlace newYork{u"USNY0996", u"New York", u"40.714000", u"1"};
  const CPlace sydney{u"ASXX0112", u"Sydney", u"-33.883000", u"0"};
  const CPlace reykjavik{u"ICXX0002", u"Reykjavik", u"64.150000", u"1"};
  const CPlace sampletown{u"SLXX0001", u"Sampletown", u"47.383330", u"0"};
  const struct {
    std::vector<CPlace> stored;
    const char16_t* opened;  // the editor's command line
    std::vector<std::u16string> meanwhile;
    std::vector<CPlace> others;  // every other location, which gets the bits
  } cases[] = {
      {{london, newYork, sydney},
       u"1 0",
       {london.code, sydney.code, newYork.code},
       {newYork, sydney}},
      {{london, reykjavik, sampletown, newYork},
       u"1 3",
       {reykjavik.code, sampletown.code, newYork.code},
       {reykjavik, sampletown}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.opened));
    for (size_t i = 0; i < c.stored.size(); ++i)
      ASSERT_NO_FATAL_FAILURE(StorePlace((int)i + 1, c.stored[i]));
    ASSERT_NO_FATAL_FAILURE(StartEditor(c.opened));
    ASSERT_NO_FATAL_FAILURE(RewriteList(c.meanwhile));
    // The alerts tab: the scope list, Warnings, Advisories ticked, then the copy button.
    GoToTab(3);
    Keys({"DOWN", "DOWN", "RETURN", "DOWN", "RETURN"});
    ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());
    EXPECT_NE(MessageLog().find("The alert settings were copied"), std::string::npos)
        << MessageLog();
    for (const CPlace& place : c.others) {
      SCOPED_TRACE(nvtext::ToUtf8(place.code));
      EXPECT_EQ(Stored(place.code, u"CityName"), place.name);
      EXPECT_EQ(Stored(place.code, u"Latitude"), place.latitude);
      EXPECT_EQ(Stored(place.code, u"AutoUpdate"), place.autoUpdate);
      EXPECT_EQ(StoredOptions(place.code), kWarningsOfTheActiveStation | kAdvisories);
    }
    RewriteList({});
  }
}

// A custom code is the person's: the place service is not asked, and with Automatic unticked
// the typed position is the location's, whose weather then comes by position.
TEST_F(LocationEditorClose, ACustomCodeWithATypedPositionIsAddedAtThatPosition) {
  ASSERT_NO_FATAL_FAILURE(StorePlace(1, {u"SLXX0001", u"Sampletown", u"47.383330", u"1"}));
  ASSERT_NO_FATAL_FAILURE(StartEditor(u"1"));
  // The custom-code box ticked, the code typed into the code box below it.
  Keys({"RETURN", "DOWN"});
  ASSERT_NO_FATAL_FAILURE(TypeOver("latitude=35.6895&longitude=139.6917"));
  Keys({"UP"});
  GoToTab(1);
  ASSERT_NO_FATAL_FAILURE(TypePosition("-139.6917", "35.6895"));
  ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());

  const std::u16string code = u"latitude=35.6895&longitude=139.6917";
  EXPECT_EQ(StoredCode(2), code) << MessageLog();
  EXPECT_EQ(Stored(code, u"Latitude"), u"35.689500");
  EXPECT_EQ(Stored(code, u"Longitude"), u"-139.691700");
  EXPECT_EQ(Stored(code, u"CWFFCityCode"), u"latitude=35.6895&longitude=139.6917");
  EXPECT_EQ(MessageLog().find("No place called"), std::string::npos) << MessageLog();
}

// A place typed by its position with no zone chosen takes the zone of the nearest place of the
// place archive, with its daylight saving as in force: Auckland's in its summer is 13 hours
// ahead, where GMT+0 set by hand put its hours, its clock and its day and night wrong.
TEST_F(LocationEditorClose, APlaceTypedByPositionTakesTheNearestPlacesZone) {
  SYSTEMTIME summer{};
  summer.wYear = 2026, summer.wMonth = 12, summer.wDay = 14, summer.wHour = 12;
  ASSERT_TRUE(SetSystemTime(&summer));
  ASSERT_NO_FATAL_FAILURE(StorePlace(1, {u"SLXX0001", u"Sampletown", u"47.383330", u"1"}));
  ASSERT_NO_FATAL_FAILURE(StartEditor(u"1"));
  Keys({"RETURN", "DOWN"});
  ASSERT_NO_FATAL_FAILURE(TypeOver("MyBay"));
  Keys({"UP"});
  GoToTab(1);
  ASSERT_NO_FATAL_FAILURE(TypePosition("-174.7", "-36.9"));
  ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());

  EXPECT_EQ(StoredCode(2), u"MyBay") << MessageLog();
  EXPECT_EQ(Stored(u"MyBay", u"Latitude"), u"-36.900000");
  EXPECT_EQ(Stored(u"MyBay", u"TimeZoneID"), u"290");
  double hours = 0.0;
  EXPECT_EQ(ScanRealNumber(Stored(u"MyBay", u"Timezone").c_str(), -14, 14, &hours),
            NumberRead::kInRange)
      << nvtext::ToUtf8(Stored(u"MyBay", u"Timezone"));
  EXPECT_EQ(hours, 13.0);
  EXPECT_EQ(Stored(u"MyBay", u"DayLightSaving"), u"1");
}

// A typed name the place service does not know is refused with a word that says what to change,
// and the editor stays open with the name; a position typed then adds the place by the name at
// that position, without asking the service again.
TEST_F(LocationEditorClose, ARefusedNameStaysTypedAndATypedPositionAddsIt) {
  ASSERT_NO_FATAL_FAILURE(StorePlace(1, {u"SLXX0001", u"Sampletown", u"47.383330", u"1"}));
  ASSERT_NO_FATAL_FAILURE(StartEditor(u"1"));
  Keys({"DOWN"});
  Type("Zzyzxville");
  // The word is logged once it is answered, inside the Close; a key the program ignores is
  // answered once the Close is done.
  Keys({"F1"});
  EXPECT_TRUE(MessageLogShows("No place called 'Zzyzxville' was found. Type another name"))
      << MessageLog();
  Keys({"0x10"});
  EXPECT_EQ(Title(), "Location");
  // From the name box, which holds the name still, past the custom-code box to the position
  // tab, whose automatic box waits for a code: the position boxes.
  Keys({"UP"});
  GoToTab(1);
  ASSERT_NO_FATAL_FAILURE(TypeOver("116.167"));
  Keys({"DOWN"});
  ASSERT_NO_FATAL_FAILURE(TypeOver("35.141"));
  ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());

  EXPECT_EQ(StoredCode(2), u"Zzyzxville") << MessageLog();
  EXPECT_EQ(Stored(u"Zzyzxville", u"CityName"), u"Zzyzxville");
  EXPECT_EQ(Stored(u"Zzyzxville", u"Latitude"), u"35.141000");
  EXPECT_EQ(Stored(u"Zzyzxville", u"Longitude"), u"116.167000");
}

// A map made for a location not yet added waits with the editor: nothing of it is stored, and
// closing the map page starts no download, until the editor adds the location, which stores the
// map with it; an editor that adds nothing leaves no map behind.
TEST_F(LocationEditorClose, AMapOfALocationNotYetAddedIsStoredOnlyWithIt) {
  for (const bool added : {true, false}) {
    SCOPED_TRACE(added ? "added" : "not added");
    ASSERT_NO_FATAL_FAILURE(StorePlace(1, {u"SLXX0001", u"Sampletown", u"47.383330", u"1"}));
    std::remove((nvtest::DeviceRoot() + "/NV_setup.txt").c_str());
    ASSERT_NO_FATAL_FAILURE(StartEditor(u"1"));
    Keys({"RETURN", "DOWN"});
    ASSERT_NO_FATAL_FAILURE(TypeOver("ZZTEST1"));
    Keys({"UP"});
    // The new map's page: its address typed, closed.
    PostMessageW(MainWindow(), WM_COMMAND, kNewMapCommand, 0);
    ASSERT_EQ(TitleBecomes("Map"), "Map");
    Keys({"DOWN", "DOWN", "DOWN"});
    ASSERT_NO_FATAL_FAILURE(TypeOver("http://127.0.0.1/radar.png"));
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    EXPECT_FALSE(KeyExists(Key(u"ZZTEST1")));
    if (!added) {
      // The code taken out again: the editor adds nothing.
      Keys({"DOWN"});
      ASSERT_NO_FATAL_FAILURE(TypeOver(""));
    }
    ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());

    EXPECT_EQ(StoredCode(2), added ? u"ZZTEST1" : u"");
    EXPECT_EQ(Stored(u"ZZTEST1\\Map0", u"RadarImageURL"),
              added ? u"http://127.0.0.1/radar.png" : u"");
    EXPECT_EQ(KeyExists(Key(u"ZZTEST1")), added);
    const std::string log = dltest::ReadLog("NV_setup.txt");
    EXPECT_EQ(log.find("manualdownloadmap"), std::string::npos) << log;
    RewriteList({u"SLXX0001"});
    (void)DeleteRegistryKeyTree(HKEY_CURRENT_USER, Key(u"ZZTEST1").c_str());
  }
}

// A run appends a map and stores an animation, and the METAR map turns a view bit, while the
// editor is open: the map page opened and closed untouched, a map switched off on the maps tab
// and the editor's Close keep all of it (the editor once wrote its copies back: 6 maps became 5,
// the animation and the view bit were undone).
TEST_F(LocationEditorClose, MapsAndViewsStoredWhileTheEditorIsOpenStay) {
  ASSERT_NO_FATAL_FAILURE(StorePlace(1, {u"UKXX0085", u"London", u"51.517000", u"0"}));
  const std::u16string key = Key(u"UKXX0085");
  const auto map = [&](int number) {
    return key + u"\\Map" + nvtext::FromUtf8(std::to_string(number));
  };
  const auto address = [](int number) {
    return u"http://127.0.0.1/map" + nvtext::FromUtf8(std::to_string(number)) + u".png";
  };
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps", u"5"));
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, map(i).c_str(), u"RadarImageURL",
                                        address(i).c_str()));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"SLViewSettings", 0));
  ASSERT_NO_FATAL_FAILURE(StartEditor(u"1 0"));

  // Meanwhile, as a run and the console store them.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, map(5).c_str(), u"RadarImageURL",
                                      address(5).c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps", u"6"));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, map(2).c_str(), u"Animate", 1));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, map(2).c_str(), u"AnimateTotalImages", 4));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"SLViewSettings", 0x200));
  const auto keptMeanwhile = [&] {
    EXPECT_EQ(Stored(u"UKXX0085", u"NumberOfMaps"), u"6") << MessageLog();
    EXPECT_EQ(Stored(u"UKXX0085\\Map5", u"RadarImageURL"), address(5));
    DWORD value = 0;
    EXPECT_TRUE(RegReadUserDword(nullptr, map(2).c_str(), u"Animate", &value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(RegReadUserDword(nullptr, map(2).c_str(), u"AnimateTotalImages", &value));
    EXPECT_EQ(value, 4u);
    EXPECT_TRUE(RegReadUserDword(nullptr, key.c_str(), u"SLViewSettings", &value));
    EXPECT_EQ(value, 0x200u);
  };

  // The first map's page, closed untouched.
  GoToTab(4);
  PostMessageW(MainWindow(), WM_COMMAND, kEditMapCommand, 0);
  ASSERT_EQ(TitleBecomes("Map"), "Map");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  keptMeanwhile();

  // The first map switched off on the maps tab (Enter on its row), then the editor closed.
  Keys({"RETURN"});
  ASSERT_NO_FATAL_FAILURE(CloseAllAndEnd());
  keptMeanwhile();
  DWORD enabled = 1;
  EXPECT_TRUE(RegReadUserDword(nullptr, map(0).c_str(), u"Enable", &enabled));
  EXPECT_EQ(enabled, 0u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Stored(u"UKXX0085\\Map" + nvtext::FromUtf8(std::to_string(i)), u"RadarImageURL"),
              address(i));
}
