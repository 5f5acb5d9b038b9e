// The location editor on a window thread of the test, over locations stored in the registry and
// the built place archive: a place picked by country and place, renames and code changes with
// their keys, custom codes, the position and elevation rules, the sources, and the maps tab.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/LanguageLibrary.h"
#include "core/registry/SettingsFile.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/text/TextBasics.h"
#include "platform/controls/combobox.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "core/records/DownloadOptions.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "core/places/PlaceDatabase.h"
#include "settings/pages/EmptyPage.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "settings/tests/locationpages/location_pages_testutil.h"
#include "core/tests/support/places_testutil.h"

namespace {

using namespace pagetest;

// The locations page below the editor: what the editor tells it.
class ParentPage : public CEmptyPage {
 public:
  void OnRefreshPage(int item) override { refreshes.push_back(item); }
  std::vector<int> refreshes;
};

class LocationEditPageTest : public PageFixture<CLocationEditPage> {
 protected:
  void SetUp() override {
    placetest::InstallShippedArchive();
    // No look-up leaves this machine: the place service refuses until a test serves it.
    PointPlaceServiceAt(peers::RefusingLoopbackPort());
    DownloadOptions().LoadDownloadOptions();
  }
  void TearDown() override {
    server_.Stop();
    PageFixture<CLocationEditPage>::TearDown();
  }
  static void PointPlaceServiceAt(int port) {
    const std::u16string base = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port));
    for (LPCWSTR name : {GEOCODER_SERVER_SETTING, ZIP_CODE_PAGE_SERVER_SETTING})
      ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, name, base.c_str()));
  }
  // The geocoding service: the answer for each name asked, and no place for any other.
  void ServePlaces(const std::vector<std::pair<std::string, std::string>>& answers) {
    const std::string root = peers::TempDir() + "/places";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/v1");
    for (const auto& [name, answer] : answers)
      std::ofstream(root + "/v1/search@name=" + name) << answer;
    std::ofstream(root + "/v1/search") << "{\"generationtime_ms\":0.5}";
    int port = 0;
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port, root));
    PointPlaceServiceAt(port);
  }
  static std::string RunFile(const char* name) {
    std::ifstream in(nvtest::DeviceRoot() + "/run/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A new location with a custom code typed, closed.
  void AddByCustomCode(LPCWSTR code) {
    LoadList();
    Edit(-1);
    ui_.Run([&] {
      page_->SetCheck(CLocationEditPage::kCustomCode, true);
      page_->ApplyCustomCode();
    });
    Type(CLocationEditPage::kCode, code);
    ApplyPage();
    ui_.Run([&] { page_.reset(); });
  }

  peers::Peer server_;

  // The editor of the location at the index (-1: a new one).
  void Edit(int index) {
    parent_.m_ContextValue = index;
    Open(240, 268, [&](CLocationEditPage& page) { page.m_ParentPage = &parent_; });
  }
  void Type(int slot, LPCWSTR text) {
    ui_.Run([&] { page_->SetControlText(slot, text); });
  }
  void Choose(int slot, LPCWSTR text) {
    ui_.Run([&] {
      HWND combo = page_->GetControl(slot);
      const int row = (int)SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
      ASSERT_GE(row, 0) << nvtext::ToUtf8(text);
      SendMessageW(combo, CB_SETCURSEL, (WPARAM)row, 0);
      if (slot == CLocationEditPage::kCountry) page_->OnCountryChosen();
      if (slot == CLocationEditPage::kPlace) page_->OnPlaceChosen();
    });
  }
  // The page's Close: whether it closes, or refuses and stays open.
  void ApplyPage(bool closes = true) {
    ui_.Run([&] { EXPECT_EQ(page_->Apply(), closes); });
  }
  std::u16string ShownText(int slot) {
    std::u16string text;
    ui_.Run([&] { text = page_->GetControlText(slot); });
    return text;
  }

  ParentPage parent_;
};

}  // namespace

TEST_F(LocationEditPageTest, APlacePickedForANewLocationGetsItsDetailsAndRealWeather) {
  StoreLocation(0, u"UKXX0085", u"London");
  LoadList();
  Edit(-1);
  ASSERT_EQ(page_->m_ContextValue, 1);
  Choose(CLocationEditPage::kCountry, u"FRANCE");
  Choose(CLocationEditPage::kPlace, u"Paris");
  EXPECT_EQ(ShownText(CLocationEditPage::kCode), u"FRXX0001");
  EXPECT_EQ(ShownText(CLocationEditPage::kName), u"Paris");
  EXPECT_EQ(ShownText(CLocationEditPage::kLatitude), u"48.867");
  ApplyPage();
  EXPECT_EQ(parent_.refreshes, std::vector<int>{1});
  EXPECT_EQ(StoredCode(2), u"FRXX0001");
  const LPCWSTR key = NV_REGISTRY_KEY u"\\FRXX0001";
  EXPECT_EQ(StoredText(key, u"CityName"), u"Paris");
  EXPECT_EQ(StoredText(key, u"CityCountry"), u"FRANCE");
  EXPECT_EQ(StoredText(key, u"TimeZoneID"), u"105");
  // The shipped templates, run with the place's position, give it weather.
  EXPECT_EQ(StoredDword(key, u"ForecastSource"), 3u);
  EXPECT_NE(StoredText(key, u"CWFFFilename").find(u"OpenMeteoForecast.cwf"), std::u16string::npos);
  EXPECT_EQ(StoredText(key, u"CWFFCityCode"), u"latitude=48.8667&longitude=2.3333");
}

TEST_F(LocationEditPageTest, ANameTypedByTheUserSurvivesAnotherPick) {
  LoadList();
  Edit(-1);
  Choose(CLocationEditPage::kCountry, u"FRANCE");
  Choose(CLocationEditPage::kPlace, u"Paris");
  Choose(CLocationEditPage::kPlace, u"Lyon");
  EXPECT_EQ(ShownText(CLocationEditPage::kName), u"Lyon") << "the previous pick's name is replaced";
  Type(CLocationEditPage::kName, u"Home");
  Choose(CLocationEditPage::kPlace, u"Paris");
  EXPECT_EQ(ShownText(CLocationEditPage::kName), u"Home");
  EXPECT_EQ(ShownText(CLocationEditPage::kCode), u"FRXX0001");
}

TEST_F(LocationEditPageTest, ARenameAndACodeChangeMoveTheLocationToItsNewKey) {
  StoreLocation(0, u"FRXX0001", u"Paris");
  LoadList();
  Edit(0);
  EXPECT_EQ(ShownText(CLocationEditPage::kCode), u"FRXX0001");
  ui_.Run([&] {
    page_->SetCheck(CLocationEditPage::kCustomCode, true);
    page_->ApplyCustomCode();
  });
  Type(CLocationEditPage::kCode, u"MYPLACE1");
  Type(CLocationEditPage::kName, u"My place");
  ApplyPage();
  EXPECT_EQ(StoredCode(1), u"MYPLACE1");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\MYPLACE1", u"CityName"), u"My place");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001", u"CityName"), u"") << "the old key is gone";
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\MYPLACE1\\Map0", u"RadarImageURL"),
            u"http://maps.example/one.png");
}

TEST_F(LocationEditPageTest, AnEmptiedCodeRemovesTheLocationWithItsKey) {
  StoreLocation(0, u"FRXX0001", u"Paris");
  StoreLocation(1, u"UKXX0085", u"London");
  LoadList();
  Edit(0);
  Type(CLocationEditPage::kCode, u"");
  ApplyPage();
  EXPECT_EQ(parent_.refreshes, std::vector<int>{0});
  ASSERT_EQ(GetLocationCount(), 1);
  EXPECT_EQ(Text(GetLocation(0)->m_CityCode), "UKXX0085");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001", u"CityName"), u"");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001\\Map0", u"RadarImageURL"), u"");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\UKXX0085", u"CityName"), u"London");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\UKXX0085\\Map0", u"RadarImageURL"),
            u"http://maps.example/one.png");
}

TEST_F(LocationEditPageTest, ACustomCodeOfANewLocationNamesItByItsKind) {
  struct Case {
    LPCWSTR code;
    LPCWSTR name;
  };
  for (const Case& c : {Case{u"90210", u"<ZIP code>"}, Case{u"ABC123", u"<LocID>"}}) {
    LoadList();
    Edit(-1);
    ui_.Run([&] {
      page_->SetCheck(CLocationEditPage::kCustomCode, true);
      page_->ApplyCustomCode();
    });
    Type(CLocationEditPage::kCode, c.code);
    ApplyPage();
    const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + c.code;
    EXPECT_EQ(StoredText(key.c_str(), u"CityName"), c.name);
    ui_.Run([&] { page_.reset(); });
    ClearLocationData();
  }
}

TEST_F(LocationEditPageTest, AnUnsetElevationStaysUnsetUnlessTyped) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\MYPLACE1", u"Elevation", u"-1000.0"));
  LoadList();
  ASSERT_FLOAT_EQ(GetLocation(0)->m_Elevation, -1000.0f);
  Edit(0);
  EXPECT_EQ(ShownText(CLocationEditPage::kElevation), u"");
  ApplyPage();
  EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, -1000.0f);
  ui_.Run([&] { page_.reset(); });
  Edit(0);
  // A zero typed in place of the zero shown.
  Type(CLocationEditPage::kElevation, u"00");
  ApplyPage();
  EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, 0.0f);
}

// The place archive marks an elevation nobody knows as -1000: it stays unknown (an empty box,
// nothing else stored). A shown elevation is stored again only when the box was changed, so that
// Applies in a row never move it, and it shows with the decimals Apply reads.
TEST_F(LocationEditPageTest, AnUnknownElevationStaysUnknownAndApplyMovesNoElevation) {
  placetest::InstallArchive({{"ISLES.txt",
                              "Lowtown, ISXX0003,-1.0,10.0,1.00,-1000,105\r\n"
                              "Hightown, ISXX0004,-2.0,20.0,1.00,35,105\r\n"}});
  const int units = UnitSettings().m_ElevationUnits;
  UnitSettings().m_ElevationUnits = DISTANCE_FEET;
  LoadList();
  Edit(-1);
  Choose(CLocationEditPage::kCountry, u"ISLES");
  Choose(CLocationEditPage::kPlace, u"Lowtown");
  EXPECT_EQ(ShownText(CLocationEditPage::kElevation), u"");
  ApplyPage();
  const LPCWSTR lowtown = NV_REGISTRY_KEY u"\\ISXX0003";
  EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, -1000.0f);
  EXPECT_EQ(StoredText(lowtown, u"Elevation"), u"-1000.000000");
  ui_.Run([&] { page_.reset(); });

  struct Case {
    LPCWSTR stored;
    LPCWSTR shown;  // in feet
  };
  const Case cases[] = {{u"-999.744019", u"-3280"}, {u"35.000000", u"114.829"},
                        {u"-12.300000", u"-40.354"}, {u"0.000000", u"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.stored));
    ASSERT_TRUE(WriteSettingString(nullptr, lowtown, u"Elevation", c.stored));
    LoadList();
    for (int round = 0; round < 3; ++round) {
      Edit(0);
      EXPECT_EQ(ShownText(CLocationEditPage::kElevation), c.shown);
      ApplyPage();
      ui_.Run([&] { page_.reset(); });
      EXPECT_EQ(StoredText(lowtown, u"Elevation"), c.stored) << "Apply " << round + 1;
    }
  }

  // A typed elevation is stored, shown again as typed, and an emptied box makes it unknown.
  Edit(0);
  Type(CLocationEditPage::kElevation, u"100");
  ApplyPage();
  ui_.Run([&] { page_.reset(); });
  EXPECT_NEAR(GetLocation(0)->m_Elevation, 30.48, 1e-4);
  Edit(0);
  EXPECT_EQ(ShownText(CLocationEditPage::kElevation), u"100");
  Type(CLocationEditPage::kElevation, u"");
  ApplyPage();
  EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, -1000.0f);
  UnitSettings().m_ElevationUnits = units;
}

TEST_F(LocationEditPageTest, AHandSetPositionKeepsTheStationsOnlyWhenUnchangedAtThreeDecimals) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  LoadList();
  CStationRecord station;
  ASSERT_TRUE(station.Parse(u"LFPG|Roissy|49.01|-2.55|119"));
  (void)GetLocation(0)->AddICAOStation(station, false);
  Edit(0);
  ui_.Run([&] {
    page_->SetCheck(CLocationEditPage::kAutomatic, false);
    page_->ApplyAutomatic();
  });
  Type(CLocationEditPage::kLatitude, u"48.8668");
  ApplyPage();
  EXPECT_EQ(GetLocation(0)->GetStationCount(), 1);
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\MYPLACE1", u"ManualTimezone"), u"1");
  ui_.Run([&] { page_.reset(); });
  Edit(0);
  Type(CLocationEditPage::kLatitude, u"48.9");
  ApplyPage();
  EXPECT_EQ(GetLocation(0)->GetStationCount(), 0);
  EXPECT_NEAR(GetLocation(0)->m_Latitude, 48.9, 1e-5);
}

TEST_F(LocationEditPageTest, TheOwnRecordSourceIsStoredAtOnceAndSourcesOpenTheirPages) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  LoadList();
  Edit(0);
  ui_.Run([&] {
    page_->SetComboSel(CLocationEditPage::kCurrentSource, 5);
    page_->UpdateSourceButtons();
  });
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY u"\\MYPLACE1", u"ActiveICAOStation"), (DWORD)-2);
  ui_.Run([&] {
    (void)page_->OnCommand(page_->GetHost(), WM_COMMAND, 0,
                           (LPARAM)page_->GetControl(CLocationEditPage::kCurrentButton));
    page_->SetComboSel(CLocationEditPage::kCurrentSource, 2);
    (void)page_->OnCommand(page_->GetHost(), WM_COMMAND, 0,
                           (LPARAM)page_->GetControl(CLocationEditPage::kCurrentButton));
  });
  ASSERT_EQ(pushed_.size(), 2u);
  EXPECT_EQ(pushed_[0].type, 11) << "the own record runs a template";
  EXPECT_EQ(pushed_[1].type, 10) << "stations are chosen from the station list";
  EXPECT_EQ(pushed_[1].parentTitle, 30413);
  EXPECT_EQ(page_->GetSourceBeingConfigured(), 1);
}

TEST_F(LocationEditPageTest, APlaceTakesTheDetailsOfItsOwnCodeNotOfAnEarlierLineThatHoldsItsName) {
  placetest::InstallArchive({{"ISLES.txt",
                              "Saint Paul Town, ISXX0001,-1.0,10.0,1.00,5,105\r\n"
                              "Saint Paul, ISXX0002,-2.0,20.0,2.00,7,110\r\n"}});
  LoadList();
  Edit(-1);
  Choose(CLocationEditPage::kCountry, u"ISLES");
  Choose(CLocationEditPage::kPlace, u"Saint Paul");
  EXPECT_EQ(ShownText(CLocationEditPage::kCode), u"ISXX0002");
  EXPECT_EQ(ShownText(CLocationEditPage::kLatitude), u"20.000");
  EXPECT_EQ(GetLocation(0)->m_TimeZoneID, 110);
}

TEST_F(LocationEditPageTest, CoordinatesTypedForANewLocationPickTheNearestPlace) {
  LoadList();
  Edit(-1);
  Type(CLocationEditPage::kLatitude, u"48.85");
  Type(CLocationEditPage::kLongitude, u"-2.35");
  ui_.Run([&] { page_->TakeNearestPlace(); });
  EXPECT_EQ(ShownText(CLocationEditPage::kCode), u"FRXX0001");
  EXPECT_EQ(ShownText(CLocationEditPage::kName), u"Paris");
  std::u16string country, place;
  ui_.Run([&] {
    country = page_->GetComboSelText(CLocationEditPage::kCountry);
    place = page_->GetComboSelText(CLocationEditPage::kPlace);
  });
  EXPECT_EQ(country, u"FRANCE");
  EXPECT_EQ(place, u"Paris");
  ApplyPage();
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001", u"CityName"), u"Paris");
}

// The geocoding service's answer for Leoben, as documented (trimmed to a few fields).
const char kLeobenAnswer[] =
    "{\"results\":[{\"id\":2772635,\"name\":\"Leoben\",\"latitude\":47.38333,"
    "\"longitude\":15.1,\"elevation\":541.0,\"feature_code\":\"PPLA3\",\"country_code\":\"AT\","
    "\"timezone\":\"Europe/Vienna\",\"country\":\"Austria\"}],\"generationtime_ms\":0.7}";

// A place the place list does not know, given by a custom code or by a name typed without a
// place picked, is looked up on the web when the editor closes: found, it gets its name, the
// time zone of its position and the templates that give it weather, as a picked place does;
// not found, the user is told and nothing is added.
TEST_F(LocationEditPageTest, APlaceFoundOnTheWebIsCompletedAsAPickedPlace) {
  placetest::InstallArchive({{"CountryPositions.txt", "AUSTRIA,AT,0,-16.3666,48.2000,0,0,0\r\n"},
                             {"AUSTRIA.txt", "Graz, AUXX0006,-15.4395,47.0707,1.00,353,105\r\n"}});
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  FreeLanguageDll();
  ServePlaces({{"leoben", kLeobenAnswer}, {"Bruck", kLeobenAnswer}});
  CPlaceMatch graz;
  ASSERT_TRUE(LookupLocationInDatabase(u"", u"AUXX0006", &graz));

  struct Case {
    bool customCode;
    LPCWSTR typed;
    LPCWSTR code;
    LPCWSTR name;
  };
  // A typed name is asked for as a place: the place found names it. (A custom code is never
  // asked for.)
  const Case cases[] = {{false, u"Bruck", u"Bruck", u"Leoben"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.typed));
    (void)RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1");
    LoadList();
    Edit(-1);
    if (c.customCode) {
      ui_.Run([&] {
        page_->SetCheck(CLocationEditPage::kCustomCode, true);
        page_->ApplyCustomCode();
      });
      Type(CLocationEditPage::kCode, c.typed);
    } else {
      Type(CLocationEditPage::kName, c.typed);
    }
    ApplyPage();
    ui_.Run([&] { page_.reset(); });
    EXPECT_EQ(StoredCode(1), c.code);
    const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + c.code;
    EXPECT_EQ(StoredText(key.c_str(), u"CityName"), c.name);
    EXPECT_EQ(StoredText(key.c_str(), u"CityCountry"), u"Austria") << "the service's country";
    ASSERT_EQ(GetLocationCount(), 1);
    EXPECT_NEAR(GetLocation(0)->m_Latitude, 47.38333, 1e-4);
    EXPECT_NEAR(GetLocation(0)->m_Longitude, -15.1, 1e-4);
    EXPECT_EQ(StoredText(key.c_str(), u"TimeZoneID"), u"105");
    EXPECT_FALSE(StoredText(key.c_str(), u"TimeZoneName").empty());
    EXPECT_EQ(StoredDword(key.c_str(), u"ForecastSource"), 3u);
    EXPECT_EQ(StoredText(key.c_str(), u"CWFFCityCode"), u"latitude=47.3833&longitude=15.1000");
    ClearLocationData();
  }
  EXPECT_EQ(RunFile("msgbox.log").find("will be set"), std::string::npos) << RunFile("msgbox.log");
}

// A misspelt name finds nothing: the user is told what to change, the editor stays open with
// the name, and no location is added.
TEST_F(LocationEditPageTest, APlaceTheWebDoesNotKnowIsToldAndNotAdded) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  FreeLanguageDll();
  ServePlaces({{"leoben", kLeobenAnswer}});
  LoadList();
  Edit(-1);
  Type(CLocationEditPage::kName, u"grazz");
  ApplyPage(false);
  EXPECT_NE(RunFile("msgbox.log").find("No place called 'grazz' was found. Type another name"),
            std::string::npos)
      << RunFile("msgbox.log");
  EXPECT_EQ(ShownText(CLocationEditPage::kName), u"grazz");
  EXPECT_EQ(ShownText(CLocationEditPage::kCode), u"<New>");
  ui_.Run([&] { page_.reset(); });
  EXPECT_EQ(StoredCode(1), u"");
  EXPECT_EQ(GetLocationCount(), 0);
  EXPECT_TRUE(parent_.refreshes.empty());
}

// A custom code is the person's own: it is never looked up (the service would know this one),
// and stays, named by its kind, to be named at the first download.
TEST_F(LocationEditPageTest, ACustomCodeIsKeptWithoutAskingTheService) {
  ServePlaces({{"leoben", kLeobenAnswer}});
  AddByCustomCode(u"leoben");
  EXPECT_EQ(StoredCode(1), u"leoben");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\leoben", u"CityName"), u"<LocID>");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\leoben", u"CityCountry"), u"");
}

// A tap into the name or code box of a new location selects the "<New>" it shows, as moving
// into the box with the keys does: what is typed then replaces it.
TEST_F(LocationEditPageTest, ATapIntoTheNameOrCodeBoxOfANewLocationLetsTypingReplaceNew) {
  const struct {
    const char* box;
    int slot;
    bool customCode;
  } cases[] = {{"name", CLocationEditPage::kName, false}, {"code", CLocationEditPage::kCode, true}};
  LoadList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Edit(-1);
    if (c.customCode) {
      ui_.Run([&] {
        page_->SetCheck(CLocationEditPage::kCustomCode, true);
        page_->ApplyCustomCode();
      });
    }
    ASSERT_EQ(ShownText(c.slot), u"<New>");
    RECT box{};
    ui_.Run([&] { GetWindowRect(page_->GetControl(c.slot), &box); });
    // Towards the right end of the box, where a caret would land after the placeholder.
    ui_.Tap(box.right - 4, (box.top + box.bottom) / 2);
    ASSERT_TRUE(ui_.Idle());
    for (UINT key : {'G', 'R', 'A', 'Z'}) ui_.Key(key);
    ASSERT_TRUE(ui_.Idle());
    EXPECT_EQ(ShownText(c.slot), u"graz");
    ui_.Run([&] { page_.reset(); });
  }
}

// The elevation box shows a negative or decimal elevation, and such an elevation can be typed.
TEST_F(LocationEditPageTest, ANegativeDecimalElevationCanBeTyped) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  LoadList();
  const int units = UnitSettings().m_ElevationUnits;
  UnitSettings().m_ElevationUnits = DISTANCE_METRES;
  Edit(0);
  ui_.Run([&] {
    HWND box = page_->GetControl(CLocationEditPage::kElevation);
    SetWindowTextW(box, u"");
    for (WCHAR ch : std::u16string(u"-83.661")) SendMessageW(box, WM_CHAR, ch, 1);
  });
  EXPECT_EQ(ShownText(CLocationEditPage::kElevation), u"-83.661");
  ApplyPage();
  EXPECT_NEAR(GetLocation(0)->m_Elevation, -83.661, 1e-3);
  UnitSettings().m_ElevationUnits = units;
}

// A comma typed as the decimal sign is read as meant; a text that is no elevation (other
// characters, a comma that may as well group thousands, a height beyond any place) is refused
// with a message naming it and the elevation stays: never cut to the number it begins with.
TEST_F(LocationEditPageTest, ATypedElevationIsReadAsMeantOrRefused) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  const int units = UnitSettings().m_ElevationUnits;
  UnitSettings().m_ElevationUnits = DISTANCE_METRES;
  const struct {
    LPCWSTR typed;
    float stored;
    bool refused;
  } cases[] = {{u"83,5", 83.5f, false},   {u" -4,25 ", -4.25f, false}, {u"83.5", 83.5f, false},
               {u"1,234", 12.0f, true},   {u"83,5,1", 12.0f, true},    {u"1.5,2", 12.0f, true},
               {u"83 m", 12.0f, true},    {u"200000", 12.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.typed));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\MYPLACE1", u"Elevation", u"12.000000"));
    LoadList();
    Edit(0);
    Type(CLocationEditPage::kElevation, c.typed);
    const size_t before = RunFile("msgbox.log").size();
    // Refused, the editor stays open; ended then, it stores nothing.
    ApplyPage(!c.refused);
    ui_.Run([&] { page_.reset(); });
    EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, c.stored);
    const bool told = RunFile("msgbox.log").find(nvtext::ToUtf8(TrimmedWhiteSpace(c.typed)), before) !=
                      std::string::npos;
    EXPECT_EQ(told, c.refused) << RunFile("msgbox.log");
  }
  UnitSettings().m_ElevationUnits = units;
}

// Key names ignore case: a code changed in case alone keeps its key and what only the key holds
// (here the last download's result).
TEST_F(LocationEditPageTest, ACodeChangedInCaseAloneKeepsItsKey) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY u"\\MYPLACE1", u"DownloadResult", 200));
  LoadList();
  Edit(0);
  ui_.Run([&] {
    page_->SetCheck(CLocationEditPage::kCustomCode, true);
    page_->ApplyCustomCode();
  });
  Type(CLocationEditPage::kCode, u"myplace1");
  ApplyPage();
  EXPECT_EQ(StoredCode(1), u"myplace1");
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY u"\\myplace1", u"DownloadResult"), 200u);
}

// Text typed behind a "<New>" that was not selected is what the person meant: Close takes it,
// or says why it cannot, and never drops the new location without a word.
TEST_F(LocationEditPageTest, TextTypedBehindNewIsTakenAtClose) {
  AddByCustomCode(u"<New>leoben");
  EXPECT_EQ(StoredCode(1), u"leoben");
  ClearLocationData();

  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
  LoadList();
  Edit(-1);
  Type(CLocationEditPage::kName, u"<New>graz");
  const size_t before = RunFile("msgbox.log").size();
  ApplyPage();
  ui_.Run([&] { page_.reset(); });
  const bool told = RunFile("msgbox.log").size() > before;
  EXPECT_TRUE(GetLocationCount() == 1 || told) << "added, or the person was told why not";
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\<New>graz", u"CityName"), u"");
}

// A new place whose code the list holds already is said so, never dropped without a word, and
// the listed location stays as it was.
TEST_F(LocationEditPageTest, ANewPlaceAlreadyListedIsSaidSo) {
  StoreLocation(0, u"ICXX0001", u"Reykjavik");
  LoadList();
  Edit(-1);
  Type(CLocationEditPage::kName, u"reykjavik");
  const size_t before = RunFile("msgbox.log").size();
  // Refused: the editor stays open for another place; ended then, it adds nothing.
  ApplyPage(false);
  ui_.Run([&] { page_.reset(); });
  // The page names the listed location ("Location %s already exists"; the language library is
  // not loaded here, so the name alone is shown).
  EXPECT_NE(RunFile("msgbox.log").find("(ICXX0001)", before), std::string::npos)
      << RunFile("msgbox.log");
  EXPECT_EQ(GetLocationCount(), 1);
  EXPECT_EQ(StoredCode(1), u"ICXX0001");
  EXPECT_EQ(StoredCode(2), u"");
}

// A name typed for a new location that the place list holds is that place, found without regard
// to case and accents, as if it had been picked: no service is asked (it refuses here).
TEST_F(LocationEditPageTest, ANameTypedThatThePlaceListHoldsIsThatPlace) {
  LoadList();
  Edit(-1);
  Type(CLocationEditPage::kName, u"reykjavik");
  ApplyPage();
  ui_.Run([&] { page_.reset(); });
  EXPECT_EQ(StoredCode(1), u"ICXX0001");
  const LPCWSTR key = NV_REGISTRY_KEY u"\\ICXX0001";
  EXPECT_EQ(StoredText(key, u"CityName"), u"Reykjav\u00edk");
  EXPECT_EQ(StoredText(key, u"CityCountry"), u"ICELAND");
  ASSERT_EQ(GetLocationCount(), 1);
  EXPECT_NEAR(GetLocation(0)->m_Latitude, 64.15, 1e-3);
  EXPECT_EQ(StoredText(key, u"TimeZoneID"), u"90");
  EXPECT_EQ(StoredText(key, u"CWFFCityCode"), u"latitude=64.1500&longitude=-21.9500");
  EXPECT_EQ(RunFile("msgbox.log").find("not in the place list"), std::string::npos)
      << RunFile("msgbox.log");
}

// A new location given the own record as its source and then closed without a code was never
// added: nothing of it is stored, not even the station choice the source writes at once for a
// listed location.
TEST_F(LocationEditPageTest, ANewLocationNeverAddedLeavesNoKey) {
  StoreLocation(0, u"MYPLACE1", u"Somewhere");
  LoadList();
  Edit(-1);
  ui_.Run([&] {
    page_->SetComboSel(CLocationEditPage::kCurrentSource, 5);
    page_->UpdateSourceButtons();
  });
  Type(CLocationEditPage::kCode, u"");
  Type(CLocationEditPage::kName, u"");
  ApplyPage();
  ui_.Run([&] { page_.reset(); });
  EXPECT_EQ(StoredCode(1), u"MYPLACE1");
  EXPECT_EQ(StoredCode(2), u"");
  HKEY key = nullptr;
  std::vector<std::u16string> keys;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    keys.push_back(name);
  }
  RegCloseKey(key);
  for (const std::u16string& name : keys)
    EXPECT_EQ(StoredDword((std::u16string(NV_REGISTRY_KEY u"\\") + name).c_str(),
                          u"ActiveICAOStation", 12345),
              name == u"MYPLACE1"
                  ? StoredDword(NV_REGISTRY_KEY u"\\MYPLACE1", u"ActiveICAOStation", 12345)
                  : 12345u)
        << nvtext::ToUtf8(name);
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY u"\\<New>", u"ActiveICAOStation", 12345), 12345u);
}
