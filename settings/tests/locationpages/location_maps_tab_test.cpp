// The location editor's maps tab: maps added through the map properties page, deleted and moved
// with their keys renumbered, switched on and off by their check boxes at once, the satellite
// set added once, a map carried to a file and back, and View opening web addresses only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImageStore.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "platform/controls/tab.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"
#include "settings/pages/EmptyPage.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "settings/tests/locationpages/location_pages_testutil.h"

namespace {

using namespace pagetest;

const WCHAR kKey[] = NV_REGISTRY_KEY u"\\MAPTOWN1";

std::u16string MapKey(int n) {
  return std::u16string(kKey) + u"\\Map" + std::u16string(1, (char16_t)(u'0' + n));
}

std::u16string StoredUrl(int n) { return StoredText(MapKey(n).c_str(), u"RadarImageURL"); }

class LocationMapsTabTest : public PageFixture<CLocationEditPage> {
 protected:
  // A location with maps of the addresses http://maps.example/0.png and up.
  void StoreWithMaps(int count, bool position = true) {
    CWeatherForecast location;
    location.m_Index = 0;
    location.SetCityCode(u"MAPTOWN1");
    location.SetCityName(u"Maptown");
    location.m_Enabled = true;
    if (position) {
      location.m_Latitude = 48.8667;
      location.m_Longitude = -2.3333;
    }
    for (int i = 0; i < count; ++i) {
      CMapImage* map = location.AddMap();
      WCHAR url[64];
      swprintf(url, 64, u"http://maps.example/%d.png", i);
      map->m_URL.Set(url);
      map->m_Enable = true;
      map->SetRadarCropCenterX(100 + i);
    }
    // Listed first: a location's values are written under its key only while it is listed.
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"MAPTOWN1"));
    ASSERT_EQ(ChangeListedCode(u"MAPTOWN1", &location), ListEditResult::kDone);
    ASSERT_TRUE(ReplaceStoredMaps(&location));
    LoadList();
    Open(240, 268, [](CLocationEditPage& page) { page.m_ContextValue = 0; });
    ui_.Run([&] {
      // The maps tab, as a tap on the strip chooses it.
      NMHDR header{};
      header.hwndFrom = page_->GetTabStrip();
      header.code = TCN_SELCHANGING;
      SendMessageW(page_->GetWindow(), WM_NOTIFY, 0, (LPARAM)&header);
      SendMessageW(page_->GetTabStrip(), TCM_SETCURSEL, 4, 0);
      header.code = TCN_SELCHANGE;
      SendMessageW(page_->GetWindow(), WM_NOTIFY, 0, (LPARAM)&header);
    });
  }
  HWND List() { return page_->GetControl(CLocationEditPage::kMapList); }
  std::vector<std::u16string> Rows() {
    std::vector<std::u16string> rows;
    ui_.Run([&] {
      const int count = (int)SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0);
      for (int i = 0; i < count; ++i) {
        WCHAR text[256] = {};
        LVITEMW item{};
        item.iSubItem = 4;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(List(), LVM_GETITEMTEXTW, (WPARAM)i, (LPARAM)&item);
        rows.push_back(text);
      }
    });
    return rows;
  }
  void Select(int row) {
    ui_.Run([&] { page_->SelectListItem(CLocationEditPage::kMapList, row); });
  }
  void Command(int command) {
    ui_.Run([&] { (void)page_->OnCommand(page_->GetWindow(), WM_COMMAND, (WPARAM)command, 0); });
  }
  CWeatherForecast* Location() { return GetLocation(0); }
};

using Texts = std::vector<std::u16string>;

std::string RunFile(const char* name) {
  std::ifstream in(nvtest::DeviceRoot() + "/run/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST_F(LocationMapsTabTest, AMapAddedOnThePropertiesPageIsKeptOnlyWithAnAddress) {
  StoreWithMaps(1);
  Command(CLocationEditPage::kCommandMapNew);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0].type, 9);
  EXPECT_EQ(pushed_[0].parentTitle, 30413);
  EXPECT_EQ(pushed_[0].title, 30414);
  ASSERT_NE(page_->GetMapBeingEdited(), nullptr);
  EXPECT_TRUE(page_->IsAddingMap());
  EXPECT_EQ(StoredDword(MapKey(1).c_str(), u"Enable"), 0xFFFFFFFFu)
      << "nothing of a new map is stored while its page is open";
  // The properties page applied without an address.
  ui_.Run([&] { page_->OnRefreshPage(0); });
  EXPECT_EQ(Location()->GetMapCount(), 1);
  EXPECT_EQ(StoredDword(MapKey(1).c_str(), u"Enable"), 0xFFFFFFFFu);

  Command(CLocationEditPage::kCommandMapNew);
  ui_.Run([&] {
    page_->GetMapBeingEdited()->m_URL.Set(u"http://maps.example/new.png");
    page_->OnRefreshPage(0);
  });
  EXPECT_EQ(Location()->GetMapCount(), 2);
  EXPECT_EQ(StoredUrl(1), u"http://maps.example/new.png");
  EXPECT_EQ(StoredText(kKey, u"NumberOfMaps"), u"2");
  EXPECT_EQ(Rows(), (Texts{u"http://maps.example/0.png", u"http://maps.example/new.png"}));
  EXPECT_EQ(page_->GetListSelection(CLocationEditPage::kMapList), 1);
}

TEST_F(LocationMapsTabTest, TheMapBeingEditedHasOneOwnerOnEveryPath) {
  StoreWithMaps(1);
  // Cancelled: the properties page went without a word; the next new map takes its place.
  Command(CLocationEditPage::kCommandMapNew);
  ASSERT_TRUE(page_->IsAddingMap());
  Command(CLocationEditPage::kCommandMapNew);
  ASSERT_TRUE(page_->IsAddingMap());
  CMapImage* added = page_->GetMapBeingEdited();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Location()->GetMapCount(), 1);

  // OK with an address: the map is stored after the stored ones, the editor lets go of it and
  // shows the maps as stored.
  ui_.Run([&] {
    added->m_URL.Set(u"http://maps.example/new.png");
    page_->OnRefreshPage(0);
  });
  EXPECT_FALSE(page_->IsAddingMap());
  EXPECT_EQ(page_->GetMapBeingEdited(), nullptr);
  ASSERT_EQ(Location()->GetMapCount(), 2);
  EXPECT_EQ(std::u16string(Location()->GetMap(1)->m_URL.GetText()), u"http://maps.example/new.png");

  // An existing map is only borrowed: OK, and a new map opened after it, leave it the location's.
  Select(1);
  Command(CLocationEditPage::kCommandMapEdit);
  EXPECT_FALSE(page_->IsAddingMap());
  EXPECT_EQ(page_->GetMapBeingEdited(), Location()->GetMap(1));
  ui_.Run([&] { page_->OnRefreshPage(0); });
  Select(1);
  Command(CLocationEditPage::kCommandMapEdit);
  CMapImage* existing = page_->GetMapBeingEdited();
  Command(CLocationEditPage::kCommandMapNew);
  EXPECT_NE(page_->GetMapBeingEdited(), existing);

  // The editor closed by the page stack with a new map still open frees that one alone.
  ui_.Run([&] { page_.reset(); });
  ASSERT_EQ(Location()->GetMapCount(), 2);
  EXPECT_EQ(Location()->GetMap(1), existing);
  EXPECT_EQ(std::u16string(existing->m_URL.GetText()), u"http://maps.example/new.png");
}

TEST_F(LocationMapsTabTest, DeletingAMapMovesTheLaterOnesUpWithTheirKeys) {
  StoreWithMaps(5);
  Select(2);
  Command(CLocationEditPage::kCommandMapDelete);
  EXPECT_EQ(Rows(), (Texts{u"http://maps.example/0.png", u"http://maps.example/1.png",
                           u"http://maps.example/3.png", u"http://maps.example/4.png"}));
  EXPECT_EQ(StoredUrl(2), u"http://maps.example/3.png");
  EXPECT_EQ(StoredUrl(3), u"http://maps.example/4.png");
  EXPECT_EQ(StoredDword(MapKey(3).c_str(), u"RadarCropCenterX"), 104u);
  EXPECT_EQ(StoredUrl(4), u"") << "the last number's key is gone";
  EXPECT_EQ(StoredText(kKey, u"NumberOfMaps"), u"4");
}

// Deleting and moving act on the maps as stored now, each found by its address: a map another
// program appended meanwhile stays, and a map another program deleted meanwhile (the later ones
// moved up) does not make the editor move or delete the wrong one.
TEST_F(LocationMapsTabTest, DeletingAndMovingFindTheMapsAsStoredNow) {
  StoreWithMaps(3);
  // Appended meanwhile, as a run appends a map.
  ASSERT_TRUE(WriteSettingString(nullptr, MapKey(3).c_str(), u"RadarImageURL",
                                 u"http://maps.example/appended.png"));
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"NumberOfMaps", u"4"));
  // A value only the console's view reads goes with its map; the checks of the last download
  // stay with the old number.
  ASSERT_TRUE(WriteSettingString(nullptr, MapKey(2).c_str(), u"SLMETARMapPanelPositions", u"7,9"));
  ASSERT_TRUE(WriteSettingDword(nullptr, MapKey(2).c_str(), u"ImageCRC", 1234));
  Select(1);
  Command(CLocationEditPage::kCommandMapDelete);
  EXPECT_EQ(StoredText(kKey, u"NumberOfMaps"), u"3");
  EXPECT_EQ(StoredText(MapKey(1).c_str(), u"SLMETARMapPanelPositions"), u"7,9");
  EXPECT_EQ(StoredDword(MapKey(1).c_str(), u"ImageCRC"), 0xFFFFFFFFu);
  EXPECT_EQ(StoredUrl(0), u"http://maps.example/0.png");
  EXPECT_EQ(StoredUrl(1), u"http://maps.example/2.png");
  EXPECT_EQ(StoredUrl(2), u"http://maps.example/appended.png");
  EXPECT_EQ(Rows(), (Texts{u"http://maps.example/0.png", u"http://maps.example/2.png",
                           u"http://maps.example/appended.png"}));

  // Map 0 deleted meanwhile by another program: the others moved up one number. The editor's
  // row 2 (the appended map) goes up past map 2, whatever their numbers are now.
  ASSERT_TRUE(WriteSettingString(nullptr, MapKey(0).c_str(), u"RadarImageURL",
                                 u"http://maps.example/2.png"));
  ASSERT_TRUE(WriteSettingString(nullptr, MapKey(1).c_str(), u"RadarImageURL",
                                 u"http://maps.example/appended.png"));
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, MapKey(2).c_str()));
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"NumberOfMaps", u"2"));
  Select(2);
  Command(CLocationEditPage::kCommandMapUp);
  EXPECT_EQ(StoredText(kKey, u"NumberOfMaps"), u"2");
  EXPECT_EQ(StoredUrl(0), u"http://maps.example/appended.png");
  EXPECT_EQ(StoredUrl(1), u"http://maps.example/2.png");
  EXPECT_EQ(Rows(), (Texts{u"http://maps.example/appended.png", u"http://maps.example/2.png"}));
}

TEST_F(LocationMapsTabTest, MapsMoveUpAndDownButNotPastTheEnds) {
  StoreWithMaps(3);
  Select(0);
  Command(CLocationEditPage::kCommandMapUp);
  EXPECT_EQ(StoredUrl(0), u"http://maps.example/0.png");
  Select(2);
  Command(CLocationEditPage::kCommandMapDown);
  EXPECT_EQ(StoredUrl(2), u"http://maps.example/2.png");
  Command(CLocationEditPage::kCommandMapUp);
  EXPECT_EQ(StoredUrl(1), u"http://maps.example/2.png");
  EXPECT_EQ(StoredUrl(2), u"http://maps.example/1.png");
  EXPECT_EQ(page_->GetListSelection(CLocationEditPage::kMapList), 1)
      << "the moved map stays selected";
}

TEST_F(LocationMapsTabTest, OnlyATapOnTheCheckBoxSwitchesAMapAndAtOnce) {
  StoreWithMaps(2);
  TapRow(ui_, List(), 1, 120);
  EXPECT_EQ(StoredDword(MapKey(1).c_str(), u"Enable"), 1u) << "a tap on the address only selects";
  EXPECT_EQ(page_->GetListSelection(CLocationEditPage::kMapList), 1);
  TapRow(ui_, List(), 1, 6);
  EXPECT_EQ(StoredDword(MapKey(1).c_str(), u"Enable"), 0u);
  TapRow(ui_, List(), 1, 6);
  EXPECT_EQ(StoredDword(MapKey(1).c_str(), u"Enable"), 1u);
}

TEST_F(LocationMapsTabTest, TheSatelliteSetIsAddedOnceAndOnlyWithAPosition) {
  StoreWithMaps(1);
  Command(CLocationEditPage::kCommandSatelliteMaps);
  const int added = Location()->GetMapCount() - 1;
  EXPECT_GT(added, 0);
  EXPECT_TRUE(Location()->GetMap(1)->m_StaticImage);
  EXPECT_TRUE(Location()->GetMap(1)->IsCalibrated());
  EXPECT_EQ(StoredDword(kKey, u"SLViewSettings"), 16u);
  Command(CLocationEditPage::kCommandSatelliteMaps);
  EXPECT_EQ(Location()->GetMapCount() - 1, added) << "the set is there already";
  ui_.Run([&] { page_.reset(); });
  ClearLocationData();

  StoreWithMaps(1, false);
  Command(CLocationEditPage::kCommandSatelliteMaps);
  EXPECT_EQ(Location()->GetMapCount(), 1);
}

TEST_F(LocationMapsTabTest, AMapFileGivesTheLocationALastMapWithTheSameSettings) {
  StoreWithMaps(2);
  Select(0);
  bool done = false;
  ui_.Run([&] { done = page_->ExportMapTo(u"\\map.nvi"); });
  ASSERT_TRUE(done);
  ui_.Run([&] { done = page_->ImportMapFrom(u"\\map.nvi"); });
  ASSERT_TRUE(done);
  ASSERT_EQ(Location()->GetMapCount(), 3);
  EXPECT_EQ(StoredUrl(2), u"http://maps.example/0.png");
  EXPECT_EQ(StoredDword(MapKey(2).c_str(), u"RadarCropCenterX"), 100u);
  EXPECT_EQ(Location()->m_CityCode.GetText(), std::u16string(u"MAPTOWN1"))
      << "the stand-in code is put back";
  EXPECT_EQ(StoredUrl(0), u"http://maps.example/0.png");
  // A file without a map adds none.
  ui_.Run([&] { done = page_->ImportMapFrom(u"\\nothing.nvi"); });
  EXPECT_FALSE(done);
  EXPECT_EQ(Location()->GetMapCount(), 3);
}

// A map's address may come from a settings or location file: View hands the browser web and
// file-transfer addresses only, and says why it opens nothing else.
TEST_F(LocationMapsTabTest, ViewOpensOnlyWebAndFileTransferAddresses) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  DataPaths().Load();
  FreeLanguageDll();
  StoreWithMaps(4);
  const char16_t* refused[] = {u"file:///etc/hostname", u"\\windows\\nvtoday.exe",
                               u"javascript:alert(1)"};
  for (int i = 0; i < 3; ++i) Location()->GetMap(i)->m_URL.Set(refused[i]);
  for (int row = 0; row < 3; ++row) {
    Select(row);
    Command(CLocationEditPage::kCommandMapView);
  }
  EXPECT_EQ(RunFile("shell.log"), "") << "nothing but a web address is opened";
  const std::string boxes = RunFile("msgbox.log");
  int shown = 0;
  for (size_t at = boxes.find("is not an http, https or ftp address"); at != std::string::npos;
       at = boxes.find("is not an http, https or ftp address", at + 1))
    ++shown;
  EXPECT_EQ(shown, 3) << boxes;

  Select(3);
  Command(CLocationEditPage::kCommandMapView);
  EXPECT_NE(RunFile("shell.log").find("http://maps.example/3.png"), std::string::npos);
}

// The list's column titles show whole at 240 pixels, the narrow columns ("Type") among them.
TEST_F(LocationMapsTabTest, TheListsColumnTitlesAreWhole) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  // Where the program looks for its language library.
  DataPaths().Load();
  FreeLanguageDll();
  StoreWithMaps(1);
  std::vector<nvgdi::DrawnText> drawn;
  ui_.Run([&] { drawn = nvtest::PaintWatched(List()); });
  std::vector<std::string> titles;
  for (const nvgdi::DrawnText& text : drawn) titles.push_back(nvtext::ToUtf8(text.text));
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Type"), titles.end()) << testing::PrintToString(titles);
  // The list scrolls sideways: a text counts against its own cell, not the list's edge.
  for (const std::string& fault : nvtest::TextsThatDoNotFit(drawn, false)) ADD_FAILURE() << fault;
}
