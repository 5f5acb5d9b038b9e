// The location editor on a window thread of the test, over locations stored in the registry and
// the built place archive: a place picked by country and place, renames and code changes with
// their keys, custom codes, the position and elevation rules, the sources, and the maps tab.
#include <gtest/gtest.h>

#include "core/registry/SettingsFile.h"
#include "platform/controls/combobox.h"
#include "settings/pages/EmptyPage.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "settings/tests/locationpages/location_pages_testutil.h"
#include "updater/engine/tests/places_testutil.h"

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
  void SetUp() override { placetest::InstallShippedArchive(); }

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
  void ApplyPage() {
    ui_.Run([&] { EXPECT_TRUE(page_->Apply()); });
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

TEST_F(LocationEditPageTest, AnEmptiedCodeRemovesTheLocationButDeletesNoKey) {
  StoreLocation(0, u"FRXX0001", u"Paris");
  StoreLocation(1, u"UKXX0085", u"London");
  LoadList();
  Edit(0);
  Type(CLocationEditPage::kCode, u"");
  ApplyPage();
  EXPECT_EQ(parent_.refreshes, std::vector<int>{0});
  ASSERT_EQ(GetLocationCount(), 1);
  EXPECT_EQ(Text(GetLocation(0)->m_CityCode), "UKXX0085");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001", u"CityName"), u"Paris");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\UKXX0085", u"CityName"), u"London");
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
  EXPECT_EQ(ShownText(CLocationEditPage::kElevation), u"0");
  ApplyPage();
  EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, -1000.0f);
  ui_.Run([&] { page_.reset(); });
  Edit(0);
  // A zero typed in place of the zero shown.
  Type(CLocationEditPage::kElevation, u"00");
  ApplyPage();
  EXPECT_FLOAT_EQ(GetLocation(0)->m_Elevation, 0.0f);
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
