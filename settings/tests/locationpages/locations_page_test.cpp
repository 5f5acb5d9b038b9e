// The locations page on a window thread of the test, over locations stored in the registry:
// rows and the home location's brackets, check boxes turned over only by a tap on the box, the
// order, deletion, the home location, and location files out and back in.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/SettingsFile.h"
#include "platform/files/files.h"
#include "platform/testing/small_card.h"

#include "settings/pages/locations/LocationsPage.h"
#include "settings/tests/locationpages/location_pages_testutil.h"
#include "core/tests/support/places_testutil.h"

namespace {

using namespace pagetest;

const WCHAR kFile[] = u"\\paris.nvl";

class LocationsPageTest : public PageFixture<CLocationsPage> {
 protected:
  // Three locations, the second the home location, the third switched off.
  void StoreThree() {
    StoreLocation(0, u"FRXX0001", u"Paris");
    StoreLocation(1, u"UKXX0085", u"London");
    StoreLocation(2, u"USNY0996", u"New York", false);
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", 1));
    LoadList();
  }
  HWND List() { return page_->GetControl(CLocationsPage::kList); }
  std::vector<std::u16string> Rows() {
    std::vector<std::u16string> rows;
    ui_.Run([&] {
      const int count = (int)SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0);
      for (int i = 0; i < count; ++i)
        rows.push_back(RowText(List(), i) + (RowChecked(List(), i) ? u" +" : u" -"));
    });
    return rows;
  }
  void Select(int row) {
    ui_.Run([&] {
      page_->SelectListItem(CLocationsPage::kList, row);
      page_->UpdateButtons();
    });
  }
  void Command(int command) {
    ui_.Run([&] { (void)page_->OnCommand(page_->GetWindow(), WM_COMMAND, (WPARAM)command, 0); });
    ASSERT_TRUE(ui_.Idle());
  }
};

using RowList = std::vector<std::u16string>;

}  // namespace

TEST_F(LocationsPageTest, RowsShowTheLocationsWithTheHomeLocationInBrackets) {
  StoreThree();
  Open();
  EXPECT_EQ(Rows(), (RowList{u"Paris +", u"[London] +", u"New York -"}));
  bool enabled = false;
  ui_.Run([&] { enabled = IsWindowEnabled(page_->GetControl(CLocationsPage::kDelete)); });
  EXPECT_TRUE(enabled) << "row 0 is selected at the start";
}

TEST_F(LocationsPageTest, OnlyATapOnTheCheckBoxTurnsItOver) {
  StoreThree();
  Open();
  TapRow(ui_, List(), 0, 80);
  EXPECT_EQ(Rows()[0], u"Paris +") << "a tap on the name selects only";
  EXPECT_EQ(page_->GetListSelection(CLocationsPage::kList), 0);
  TapRow(ui_, List(), 0, 6);
  EXPECT_EQ(Rows()[0], u"Paris -");
  EXPECT_FALSE(GetLocation(0)->m_Enabled);
  TapRow(ui_, List(), 2, 6);
  EXPECT_EQ(Rows()[2], u"New York +");
  TapRow(ui_, List(), 1, 6);
  EXPECT_EQ(Rows()[1], u"[London] +") << "the home location stays checked";
  EXPECT_TRUE(GetLocation(1)->m_Enabled);

  ui_.Run([&] { EXPECT_TRUE(page_->Apply()); });
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001", u"AutoUpdate"), u"0");
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\USNY0996", u"AutoUpdate"), u"1");
}

TEST_F(LocationsPageTest, MovingTheHomeLocationKeepsItHome) {
  StoreThree();
  Open();
  Select(1);
  Command(CLocationsPage::kCommandUp);
  EXPECT_EQ(Rows(), (RowList{u"[London] +", u"Paris +", u"New York -"}));
  EXPECT_EQ(StoredCode(1), u"UKXX0085");
  EXPECT_EQ(StoredCode(2), u"FRXX0001");
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY, u"HomeCity"), 0u);
  Command(CLocationsPage::kCommandUp);
  EXPECT_EQ(StoredCode(1), u"UKXX0085") << "the first row does not move up";
  Select(1);
  Command(CLocationsPage::kCommandDown);
  Command(CLocationsPage::kCommandDown);
  EXPECT_EQ(Rows(), (RowList{u"[London] +", u"New York -", u"Paris +"}));
  EXPECT_EQ(StoredCode(3), u"FRXX0001");
}

TEST_F(LocationsPageTest, DeletingALocationRemovesItsKeyAndTheHomeFollows) {
  StoreThree();
  Open();
  Select(0);
  Command(CLocationsPage::kCommandDelete);
  EXPECT_EQ(Rows(), (RowList{u"[London] +", u"New York -"}));
  EXPECT_EQ(StoredCode(1), u"UKXX0085");
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY, u"HomeCity"), 0u);
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY u"\\FRXX0001", u"CityName"), u"") << "its key is gone";
  // The home location itself: the first location becomes home.
  Select(0);
  Command(CLocationsPage::kCommandDelete);
  EXPECT_EQ(Rows(), (RowList{u"[New York] +"}));
}

// A reset location gets its position back from the place list, and with it the templates
// that give weather, not the default templates that are not shipped.
TEST_F(LocationsPageTest, AResetLocationGetsBackItsPlaceAndThePositionTemplates) {
  placetest::InstallShippedArchive();
  StoreThree();
  Open();
  Select(0);
  Command(CLocationsPage::kCommandReset);
  const LPCWSTR key = NV_REGISTRY_KEY u"\\FRXX0001";
  EXPECT_NEAR(GetLocation(0)->m_Latitude, 48.8667, 1e-3);
  EXPECT_EQ(StoredText(key, u"TimeZoneID"), u"105");
  EXPECT_EQ(StoredDword(key, u"ForecastSource"), 3u);
  EXPECT_NE(StoredText(key, u"CWFFFilename").find(u"OpenMeteoForecast.cwf"), std::u16string::npos);
  EXPECT_EQ(StoredText(key, u"CWFFCityCode"), u"latitude=48.8667&longitude=2.3333");
}

// A listed location without a name (an import or another program stored it so) is a location
// of the list like any other: its row shows its code, and neither the page's opening nor its
// commands remove it.
TEST_F(LocationsPageTest, SetHomeAndALocationWithoutAName) {
  StoreThree();
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode4", u"NONAME01"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\NONAME01", u"CityName", u""));
  LoadList();
  Open();
  EXPECT_EQ(Rows(), (RowList{u"Paris +", u"[London] +", u"New York -", u"NONAME01 +"}));
  Select(2);
  Command(CLocationsPage::kCommandSetHome);
  EXPECT_EQ(Rows(), (RowList{u"Paris +", u"London +", u"[New York] +", u"NONAME01 +"}));
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY, u"HomeCity"), 2u);
  EXPECT_EQ(StoredText(NV_REGISTRY_KEY, u"CityCode4"), u"NONAME01");
  EXPECT_TRUE(CRegKeyReader::KeyExists(nullptr, NV_REGISTRY_KEY u"\\NONAME01"));
}

TEST_F(LocationsPageTest, NewAndEditOpenTheEditorOnTheirLocation) {
  StoreThree();
  Open();
  Select(2);
  ui_.Run([&] {
    (void)page_->OnCommand(page_->GetWindow(), WM_COMMAND, 0,
                           (LPARAM)page_->GetControl(CLocationsPage::kEdit));
  });
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].type, 8);
  EXPECT_EQ(pushed_[0].parentTitle, 30400);
  EXPECT_EQ(pushed_[0].title, 30413);
  EXPECT_EQ(page_->m_ContextValue, 2);
  bool hostEnabled = true;
  ui_.Run([&] { hostEnabled = IsWindowEnabled(page_->GetHost()); });
  EXPECT_FALSE(hostEnabled) << "disabled while the editor is open";
  ui_.Run([&] { page_->OnRefreshPage(0); });
  ui_.Run([&] { hostEnabled = IsWindowEnabled(page_->GetHost()); });
  EXPECT_TRUE(hostEnabled);

  // The command line's index, also one outside the list (then the selected row).
  ui_.Run([&] {
    (void)page_->OnCommand(page_->GetWindow(), WM_COMMAND, CLocationsPage::kCommandEdit, 1);
  });
  EXPECT_EQ(page_->m_ContextValue, 1);
  ui_.Run([&] {
    (void)page_->OnCommand(page_->GetWindow(), WM_COMMAND, CLocationsPage::kCommandEdit, 7);
  });
  EXPECT_EQ(page_->m_ContextValue, 2);

  Command(CLocationsPage::kCommandNew);
  EXPECT_EQ(page_->m_ContextValue, 3);
  EXPECT_EQ(StoredCode(4), u"") << "the slot is stored only when the editor adds a location";
  ASSERT_EQ(pushed_.size(), 4u);
  // The editor closed without a name: the rebuild removes the slot.
  ui_.Run([&] { page_->OnRefreshPage(0); });
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(StoredCode(4), u"");
}

TEST_F(LocationsPageTest, AnExportedLocationImportsWithItsSettingsAndMaps) {
  StoreThree();
  Open();
  Select(0);
  bool done = false;
  ui_.Run([&] { done = page_->ExportLocationTo(kFile); });
  ASSERT_TRUE(done);
  // The list keeps one location of a code: a second copy is not made.
  ui_.Run([&] { done = page_->ImportLocationFrom(kFile); });
  EXPECT_FALSE(done);
  EXPECT_EQ(Rows().size(), 3u);
  Select(0);
  Command(CLocationsPage::kCommandDelete);
  ui_.Run([&] { done = page_->ImportLocationFrom(kFile); });
  ASSERT_TRUE(done);
  EXPECT_EQ(Rows(), (RowList{u"[London] +", u"New York -", u"Paris +"}));
  EXPECT_EQ(StoredCode(3), u"FRXX0001");
  CWeatherForecast* copy = GetLocation(2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Text(copy->m_CityCountry), "FRANCE");
  EXPECT_NEAR(copy->m_Latitude, 48.8667, 1e-4);
  ASSERT_GE(copy->GetMapCount(), 1);
  EXPECT_EQ(Text(copy->GetMap(0)->m_URL), "http://maps.example/one.png");
}

// The page's Import is the command line's: the file's chosen station and views come along, and
// a code the list holds already is refused naming the location that has it.
TEST_F(LocationsPageTest, ImportKeepsTheChosenStationAndViewsAndNamesAListedLocation) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  // The messages' texts come from the installation folder's language library.
  DataPaths().Load();
  FreeLanguageDll();
  StoreThree();
  {
    CSettingsFile file(u"\\graz.nvl", CSettingsFile::kWrite);
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode10000", u"XXXX0000"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"XXXX0000", u"AUXX0011"));
    const WCHAR key[] = NV_REGISTRY_KEY u"\\XXXX0000";
    ASSERT_TRUE(file.SetString(key, u"CityName", u"Graz"));
    ASSERT_TRUE(file.SetString(key, u"ICAOStations", u"2"));
    ASSERT_TRUE(file.SetString(key, u"ICAOStation", u"LOWG|Graz|47.0|-15.4|340"));
    ASSERT_TRUE(file.SetString(key, u"ICAOStation1", u"LOXZ|Zeltweg|47.2|-14.7|680"));
    ASSERT_TRUE(file.SetDword(key, u"ActiveICAOStation", 1));
    ASSERT_TRUE(file.SetDword(key, u"SLViewSettings", 0x15));
  }
  Open();
  bool done = false;
  ui_.Run([&] { done = page_->ImportLocationFrom(u"\\graz.nvl"); });
  ASSERT_TRUE(done);
  EXPECT_EQ(StoredCode(4), u"AUXX0011");
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY u"\\AUXX0011", u"ActiveICAOStation"), 1u);
  EXPECT_EQ(StoredDword(NV_REGISTRY_KEY u"\\AUXX0011", u"SLViewSettings"), 0x15u);

  Select(0);
  ui_.Run([&] { done = page_->ExportLocationTo(kFile); });
  ASSERT_TRUE(done);
  std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
  ui_.Run([&] { done = page_->ImportLocationFrom(kFile); });
  EXPECT_FALSE(done);
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string boxes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(boxes.find("Location Paris, FRANCE (FRXX0001) already exists"), std::string::npos) << boxes;
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(StoredCode(5), u"");
}

// An export onto a full card says that the location was not saved and why, and leaves no part
// of the file; with room again the same export is written.
TEST_F(LocationsPageTest, AnExportOntoAFullCardTellsWhy) {
  nvtest::SmallCard card;
  std::string why;
  if (!card.Mount(nvtest::DeviceRoot() + "/fs/Storage Card", 64 * 1024, &why))
    GTEST_SKIP() << "no small file system can be mounted here: " << why;
  ASSERT_TRUE(card.Fill(0));
  StoreThree();
  Open();
  Select(0);
  std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
  const WCHAR onCard[] = u"\\Storage Card\\london.nvl";
  bool done = true;
  ui_.Run([&] { done = page_->ExportLocationTo(onCard); });
  EXPECT_FALSE(done);
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string boxes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(boxes.find("the card is full"), std::string::npos) << boxes;
  EXPECT_EQ(GetFileAttributesW(onCard), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(card.Unfill());
  ui_.Run([&] { done = page_->ExportLocationTo(onCard); });
  EXPECT_TRUE(done);
  EXPECT_NE(GetFileAttributesW(onCard), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LocationsPageTest, FilesThatHoldNoLocationToTakeOverChangeNothing) {
  StoreThree();
  Open();
  // A location that was switched off travels without its settings.
  Select(2);
  bool done = false;
  ui_.Run([&] { done = page_->ExportLocationTo(kFile); });
  ASSERT_TRUE(done);
  ui_.Run([&] { done = page_->ImportLocationFrom(kFile); });
  EXPECT_FALSE(done);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(StoredCode(4), u"");
  // A file without any location.
  ui_.Run([&] { done = page_->ImportLocationFrom(u"\\missing.nvl"); });
  EXPECT_FALSE(done);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(StoredCode(4), u"");
}

TEST_F(LocationsPageTest, AnEmptyListOffersOnlyNewAndApplyAddsNothing) {
  LoadList();
  Open();
  bool newEnabled = false, deleteEnabled = true;
  ui_.Run([&] {
    newEnabled = IsWindowEnabled(page_->GetControl(CLocationsPage::kNew));
    deleteEnabled = IsWindowEnabled(page_->GetControl(CLocationsPage::kDelete));
    EXPECT_TRUE(page_->Apply());
  });
  EXPECT_TRUE(newEnabled);
  EXPECT_FALSE(deleteEnabled);
  // The page's Close writes only what the page changed: no list, and the home location read as
  // the first.
  EXPECT_EQ(GetHomeCityIndex(), 0);
  EXPECT_EQ(StoredCode(1), u"");
}
