// The station list and station info pages, opened through the shell's page stack over a stand-in
// location editor that saves its location when it closes: the rows and columns each
// current-conditions source shows, the chosen station written at once, stations added (with the
// archive's position for a typed code), edited and deleted, the number of stations kept, and
// what reaches the registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "core/locations/LocationListEdit.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/weather/StationRecord.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "settings/pages/EmptyPage.h"
#include "settings/pages/LocationEditorLink.h"
#include "settings/pages/stations/StationInfoPage.h"
#include "settings/pages/stations/StationListPage.h"
#include "settings/shell/PageStack.h"
#include "settings/shell/SettingsShell.h"
#include "settings/shell/SettingsShellState.h"

namespace {

using nvtest::UiThread;
using L = CStationListPage;
using I = CStationInfoPage;

const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

// The location editor as far as these pages see it: it hands over its location and stores it
// when it closes.
class StandInEditor : public CEmptyPage, public ILocationEditorLink {
 public:
  explicit StandInEditor(CWeatherForecast* location) : m_Location(location) {}
  CWeatherForecast* GetEditedLocation() override { return m_Location; }
  int GetSourceBeingConfigured() override { return EDITED_SOURCE_CURRENT; }
  bool Apply() override {
    return ChangeListedCode(m_Location->m_CityCode.GetText(), m_Location) == ListEditResult::kDone;
  }
  CWeatherForecast* m_Location;
};

void AddStation(CWeatherForecast* location, const char16_t* code, float latitude, float longitude,
                float elevation, float distance) {
  CStationRecord station;
  station.Reset();
  station.SetCode(code);
  station.m_Latitude = latitude;
  station.m_Longitude = longitude;
  station.m_Elevation = elevation;
  station.m_Distance = distance;
  (void)location->AddICAOStation(station, true);
}

std::string Utf8(const std::u16string& text) { return nvtext::ToUtf8(text); }

class StationPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pages' texts come from the language library.
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
    location_.m_Index = 0;
    location_.SetCityCode(u"STXX0001");
    // Listed: a location's values are written under its key only while it is listed.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"STXX0001");
    // Named, as the locations page keeps only named locations.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\STXX0001", u"CityName",
                                  u"Hounslow");
    location_.SetCityName(u"Hounslow");
    location_.m_Latitude = 51.47;
    location_.m_Longitude = 0.45;
    location_.m_MaxICAOStations = 3;
    location_.m_CurrentConditionsSource = CC_SOURCE_CHOSEN_OR_OWN;
    AddStation(&location_, u"EGLL", 51.48f, 0.46f, 24, 1.2f);
    AddStation(&location_, u"EGKK", 51.15f, 0.19f, STATION_NO_ELEVATION, 40.5f);
    ui_.Run([&] {
      // The test's own window would cover the program's.
      ShowWindow(ui_.Main(), SW_HIDE);
      ASSERT_TRUE(InitInstance(nullptr, SW_SHOW));
    });
    main_ = g_SettingsShell.mainWindow;
    // After the shell loaded the user's units.
    UnitSettings().m_ElevationUnits = DISTANCE_METRES;
    UnitSettings().m_DistanceUnits = DISTANCE_KM;
  }
  void TearDown() override {
    ui_.Run([&] {
      DestroyAllPages();
      DestroyWindow(main_);
    });
  }

  // The stand-in editor over the locations page, and the station list over it.
  CStationListPage* OpenStationList() {
    CStationListPage* list = nullptr;
    ui_.Run([&] {
      OpenCategory(main_, 1);
      ASSERT_NE(PushPage(main_, 30400, 30413, 8), nullptr);
      auto editor = std::make_unique<StandInEditor>(&location_);
      editor->m_ParentPage = GetParentPage();
      ASSERT_TRUE(
          editor->Create(main_, u"Stand-in editor", nullptr, nullptr, nullptr, 0, 0, 240, 268));
      g_SettingsShell.currentPage = std::move(editor);
      list = dynamic_cast<CStationListPage*>(PushPage(main_, 30413, 31304, 10));
    });
    return list;
  }

  static void Press(COptionsPage* page, int slot) {
    SendMessageW(page->GetWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 (LPARAM)page->GetControl(slot));
  }

  static std::string Cell(COptionsPage* page, int row, int column) {
    WCHAR text[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(page->GetControl(L::kList), LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    return nvtext::ToUtf8(text);
  }

  static int Rows(COptionsPage* page) {
    return (int)SendMessageW(page->GetControl(L::kList), LVM_GETITEMCOUNT, 0, 0);
  }

  static std::string Row(COptionsPage* page, int row) {
    std::string all;
    for (int c = 0; c < 7; ++c) all += (c ? "|" : "") + Cell(page, row, c);
    return all;
  }

  std::u16string Stored(LPCWSTR name) {
    std::u16string text;
    (void)ReadSettingString(nullptr, location_.GetRegistryKey(), name, &text);
    return text;
  }
  bool StoredDword(LPCWSTR name, DWORD* value) {
    return ReadSettingDword(nullptr, location_.GetRegistryKey(), name, value);
  }

  // Closes the current page; whether it closed.
  bool Close() {
    bool closed = false;
    ui_.Run([&] { closed = PopPage(main_); });
    return closed;
  }
  COptionsPage* Current() { return g_SettingsShell.currentPage.get(); }

  // The list page and a station's details on the screen, kept as screenshots 1 and 2.
  void CheckDrawn(int screenHeight);

  CWeatherForecast location_;
  UiThread ui_;
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(StationPages, EachSourceShowsItsRowsAndColumns) {
  const struct {
    int source;
    int rows;
    bool defaultButton;
    int visibleColumns;
    const char* lastRow;
  } cases[] = {
      {CC_SOURCE_CHOSEN_OR_OWN, 3, true, 7, "Custom||||||"},
      {CC_SOURCE_CHOSEN_STATION, 2, true, 7, "EGKK||51.15|0.19|??|"},
      {CC_SOURCE_FRESHEST, 3, false, 6, "Custom||||||"},
      {CC_SOURCE_FRESHEST_STATION, 2, false, 6, "EGKK||51.15|0.19|??|"},
      {CC_SOURCE_OWN_RECORD, 1, false, 1, "Custom|Yes|||||"},
      {CC_SOURCE_OFF, 0, false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    location_.m_CurrentConditionsSource = c.source;
    location_.m_ActiveStation = c.source == CC_SOURCE_OWN_RECORD ? ACTIVE_STATION_OWN_RECORD : 0;
    CStationListPage* page = OpenStationList();
    ASSERT_NE(page, nullptr);
    ui_.Run([&] {
      EXPECT_EQ(Rows(page), c.rows);
      EXPECT_EQ(IsWindowEnabled(page->GetControl(L::kDefaultButton)) != FALSE, c.defaultButton);
      int visible = 0;
      for (int column = 0; column < 7; ++column)
        visible +=
            SendMessageW(page->GetControl(L::kList), LVM_GETCOLUMNWIDTH, (WPARAM)column, 0) > 0;
      EXPECT_EQ(visible, c.visibleColumns);
      if (c.rows == 2) {
        // The distance from the location, in kilometres with one decimal.
        char distance[16];
        std::snprintf(distance, sizeof distance, "%2.1f|", location_.GetStation(1)->m_Distance);
        EXPECT_EQ(Row(page, 1), c.lastRow + std::string(distance));
      } else if (c.rows > 0) {
        EXPECT_EQ(Row(page, c.rows - 1), c.lastRow);
      }
      if (c.rows > 1) {
        EXPECT_EQ(Cell(page, 0, 0), "EGLL");
        EXPECT_EQ(Cell(page, 0, 1), "Yes") << "the active station, in a column shown or not";
        EXPECT_EQ(Cell(page, 0, 4).rfind("24", 0), 0u) << Cell(page, 0, 4);
      }
      EXPECT_EQ(page->GetControlText(L::kMaximumEdit), u"3");
    });
    ASSERT_TRUE(Close());
    ASSERT_TRUE(Close());
  }
}

// Values not set show as "??": a stored elevation that was damaged (read as not known) and the
// distance of a station without a position (never computed), not the numbers that mark them.
TEST_F(StationPages, ValuesNotSetShowAsUnknown) {
  location_.ClearICAOStations(false);
  CStationRecord damaged, placeless;
  ASSERT_TRUE(damaged.Parse(u"EGLL:     |0.460000|51.480000|1000000.0|Heathrow"));
  damaged.m_Distance = 1.2f;
  ASSERT_TRUE(placeless.Parse(u"EGKK:     |0.000000|0.000000|62.000000|Gatwick"));
  (void)location_.AddICAOStation(damaged, true);
  (void)location_.AddICAOStation(placeless, true);
  location_.m_CurrentConditionsSource = CC_SOURCE_CHOSEN_STATION;
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  ui_.Run([&] {
    ASSERT_EQ(Rows(page), 2);
    EXPECT_EQ(Cell(page, 0, 4), "??") << "the damaged elevation";
    EXPECT_EQ(Cell(page, 1, 5), "??") << "the distance never computed";
    EXPECT_EQ(Cell(page, 1, 4).rfind("62", 0), 0u) << Cell(page, 1, 4);
  });
  ASSERT_TRUE(Close());
  ASSERT_TRUE(Close());
}

// The chosen station is stored at once, by the number its code has among the stations stored
// now: another program stored them in another order since the page's list was loaded.
TEST_F(StationPages, TheChosenStationIsWrittenAtOnce) {
  const struct {
    LPCWSTR value;
    int station;
  } stored[] = {{u"ICAOStation", 1}, {u"ICAOStation1", 0}};
  for (const auto& slot : stored) {
    SharedString text;
    location_.GetStation(slot.station)->Format(text);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, location_.GetRegistryKey(), slot.value,
                                        text.GetText()));
  }
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  DWORD active = 99;
  ui_.Run([&] {
    page->SelectListItem(L::kList, 1);  // EGKK, stored first
    Press(page, L::kDefaultButton);
    EXPECT_EQ(Cell(page, 1, 1), "Yes");
    EXPECT_EQ(Cell(page, 0, 1), "");
  });
  ASSERT_TRUE(StoredDword(u"ActiveICAOStation", &active));
  EXPECT_EQ(active, 0u);
  ui_.Run([&] {
    page->SelectListItem(L::kList, 2);  // the location's own record
    Press(page, L::kDefaultButton);
    EXPECT_EQ(Cell(page, 2, 1), "Yes");
  });
  ASSERT_TRUE(StoredDword(u"ActiveICAOStation", &active));
  EXPECT_EQ((int)active, ACTIVE_STATION_OWN_RECORD);

  // Removed from the list meanwhile: nothing is written under its key.
  ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
  ui_.Run([&] {
    page->SelectListItem(L::kList, 0);
    Press(page, L::kDefaultButton);
  });
  ASSERT_TRUE(StoredDword(u"ActiveICAOStation", &active));
  EXPECT_EQ((int)active, ACTIVE_STATION_OWN_RECORD);
}

TEST_F(StationPages, ANewStationTakesItsPositionFromTheArchiveAndIsSavedWithTheLocation) {
  const std::string data = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/citycodes";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(nvtest::BuildDir() + "/data/citycodes/ICAO.spd", data + "/ICAO.spd",
                             std::filesystem::copy_options::overwrite_existing);
  DataPaths().Load();
  location_.m_MaxICAOStations = 2;  // full: adding makes room for one more
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  CStationInfoPage* info = nullptr;
  ui_.Run([&] {
    Press(page, L::kAddButton);
    EXPECT_EQ(page->GetControlText(L::kMaximumEdit), u"3");
    EXPECT_TRUE(page->IsAdding());
    info = dynamic_cast<CStationInfoPage*>(Current());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetControlText(I::kElevationEdit), u"0") << "a new station has no elevation";
    info->SetControlText(I::kCodeEdit, u"egl");
    info->LookupStationInArchive();
    EXPECT_EQ(info->GetControlText(I::kCodeEdit), u"egl") << "fewer than four characters";
    info->SetControlText(I::kCodeEdit, u"eglc");
    info->LookupStationInArchive();
    EXPECT_EQ(info->GetControlText(I::kCodeEdit), u"EGLC");
    EXPECT_EQ(info->GetControlText(I::kLatitudeEdit), u"51.50");
    EXPECT_NE(info->GetControlText(I::kLongitudeEdit), u"0.00");
    info->SetControlText(I::kNameEdit, u"City Airport");
  });
  ASSERT_TRUE(Close());
  ui_.Run([&] {
    ASSERT_EQ(Current(), page);
    ASSERT_EQ(location_.GetStationCount(), 3);
    const int row = page->GetListSelection(L::kList);
    EXPECT_EQ(Cell(page, row, 0), "EGLC");
    EXPECT_EQ(Cell(page, row, 6), "City Airport");
    // Sorted by distance: City Airport lies between the two others.
    EXPECT_EQ(Utf8(location_.GetStation(1)->m_Code), "EGLC");
    EXPECT_GT(location_.GetStation(1)->m_Distance, 1.2f);
  });
  ASSERT_TRUE(Close());
  ASSERT_TRUE(Close());  // the editor stores the location
  EXPECT_EQ(Stored(u"ICAOStation1").substr(0, 4), u"EGLC");
  DWORD maximum = 0;
  ASSERT_TRUE(StoredDword(u"MaxICAOStations", &maximum));
  EXPECT_EQ(maximum, 3u);
}

TEST_F(StationPages, AStationOpenedAndClosedUnchangedKeepsItsValues) {
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  const float latitude = location_.GetStation(1)->m_Latitude;
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    ui_.Run([&] {
      page->SelectListItem(L::kList, row);
      Press(page, L::kShowButton);
      EXPECT_FALSE(IsWindowEnabled(page->GetHost())) << "the list waits for the details";
      auto* info = dynamic_cast<CStationInfoPage*>(Current());
      ASSERT_NE(info, nullptr);
      // The position of a listed station is not looked up again.
      info->LookupStationInArchive();
    });
    ASSERT_TRUE(Close());
    ui_.Run([&] { EXPECT_TRUE(IsWindowEnabled(page->GetHost())); });
  }
  EXPECT_EQ(location_.GetStation(0)->m_Elevation, 24.0f);
  EXPECT_EQ(location_.GetStation(0)->m_Longitude, 0.46f);
  EXPECT_EQ(location_.GetStation(1)->m_Latitude, latitude)
      << "not rounded to the two decimals shown";
  EXPECT_EQ(location_.GetStation(1)->m_Elevation, 0.0f)
      << "a missing elevation shown as 0 is stored as 0";

  // A longer code is cut to four characters; a new name replaces the old one.
  ui_.Run([&] {
    page->SelectListItem(L::kList, 0);
    Press(page, L::kShowButton);
    auto* info = dynamic_cast<CStationInfoPage*>(Current());
    ASSERT_NE(info, nullptr);
    info->SetControlText(I::kCodeEdit, u"EGLLX");
    info->SetControlText(I::kElevationEdit, u"30");
  });
  ASSERT_TRUE(Close());
  EXPECT_EQ(Utf8(location_.GetStation(0)->m_Code), "EGLL");
  EXPECT_EQ(location_.GetStation(0)->m_Elevation, 30.0f);
}

TEST_F(StationPages, TheWebPageOpensOnlyForAFourLetterCode) {
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  const std::string log = nvtest::DeviceRoot() + "/run/shell.log";
  ui_.Run([&] {
    page->SelectListItem(L::kList, 0);
    Press(page, L::kShowButton);
    auto* info = dynamic_cast<CStationInfoPage*>(Current());
    ASSERT_NE(info, nullptr);
    for (const char16_t* code : {u"EGL", u"EGLLX"}) {
      info->SetControlText(I::kCodeEdit, code);
      Press(info, I::kWebButton);
    }
    EXPECT_FALSE(std::filesystem::exists(log));
    info->SetControlText(I::kCodeEdit, u"egll");
    Press(info, I::kWebButton);
  });
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("/site/EGLL"), std::string::npos) << text.str();
}

// A device without a program for web pages cannot open the station's page: the person is told
// so and which page it was, instead of a tap that does nothing.
TEST_F(StationPages, AWebPageThatCannotBeOpenedIsTold) {
  const char* path = getenv("PATH");
  const std::string kept = path ? path : "";
  const std::string empty = nvtest::DeviceRoot() + "/no-programs";
  std::filesystem::create_directories(empty);
  setenv("PATH", empty.c_str(), 1);
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  ui_.Run([&] {
    page->SelectListItem(L::kList, 0);
    Press(page, L::kShowButton);
    auto* info = dynamic_cast<CStationInfoPage*>(Current());
    ASSERT_NE(info, nullptr);
    info->SetControlText(I::kCodeEdit, u"EGLL");
    Press(info, I::kWebButton);
  });
  setenv("PATH", kept.c_str(), 1);
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("could not be opened"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("/site/EGLL"), std::string::npos) << text.str();
}

TEST_F(StationPages, DeletingAStationRemovesItsStoredValues) {
  ASSERT_EQ(ChangeListedCode(location_.m_CityCode.GetText(), &location_), ListEditResult::kDone);
  ASSERT_TRUE(WriteSettingString(nullptr, location_.GetRegistryKey(), u"MD001",
                                 u"2009/10/14 11:51| | |12.0"));
  ASSERT_FALSE(Stored(u"ICAOStation1").empty());
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  ui_.Run([&] {
    page->SelectListItem(L::kList, 0);
    Press(page, L::kDeleteButton);
    EXPECT_EQ(Rows(page), 2) << "EGKK and the location's own record";
    EXPECT_EQ(Cell(page, 0, 0), "EGKK");
  });
  EXPECT_EQ(location_.GetStationCount(), 1);
  EXPECT_TRUE(Stored(u"ICAOStation1").empty());
  EXPECT_TRUE(Stored(u"MD001").empty());
  // Nothing selected, or the location's own record: nothing goes.
  ui_.Run([&] {
    page->SelectListItem(L::kList, 1);
    Press(page, L::kDeleteButton);
  });
  EXPECT_EQ(location_.GetStationCount(), 1);
}

TEST_F(StationPages, KeepingMoreStationsAsksWhetherToRemoveTheListedOnes) {
  const struct {
    const char* answer;
    int stationsLeft;
  } cases[] = {{"IDCANCEL", 2}, {"IDOK", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::trunc) << c.answer << "\n";
    CStationListPage* page = OpenStationList();
    ASSERT_NE(page, nullptr);
    ui_.Run([&] { page->SetControlText(L::kMaximumEdit, u"6"); });
    ASSERT_TRUE(Close());
    EXPECT_EQ(location_.GetStationCount(), c.stationsLeft);
    EXPECT_EQ(location_.m_MaxICAOStations, 6) << "stored whatever the answer";
    ASSERT_TRUE(Close());
    location_.m_MaxICAOStations = 3;
  }
  // Fewer stations ask nothing.
  location_.ClearICAOStations(false);
  AddStation(&location_, u"EGLL", 51.48f, 0.46f, 24, 1.2f);
  std::filesystem::remove(nvtest::DeviceRoot() + "/run/msgbox-script");
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  ui_.Run([&] { page->SetControlText(L::kMaximumEdit, u"2"); });
  ASSERT_TRUE(Close());
  EXPECT_EQ(location_.GetStationCount(), 1);
  EXPECT_EQ(location_.m_MaxICAOStations, 2);
}

// A maximum beyond what a location keeps (beyond an int too, which once wrapped into a small
// number) is brought into the range and told, as the other pages tell theirs.
TEST_F(StationPages, AMaximumOutsideTheRangeIsBroughtIntoItAndTold) {
  const struct {
    const char16_t* typed;
    int kept;
    bool told;
  } cases[] = {{u"5", 5, false}, {u"81", 80, true}, {u"4294967297", 80, true}, {u"-1", 0, true}};
  const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.typed));
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::trunc) << "IDCANCEL\n";
    std::filesystem::remove(boxes);
    location_.m_MaxICAOStations = 3;
    CStationListPage* page = OpenStationList();
    ASSERT_NE(page, nullptr);
    ui_.Run([&] { page->SetControlText(L::kMaximumEdit, c.typed); });
    ASSERT_TRUE(Close());
    EXPECT_EQ(location_.m_MaxICAOStations, c.kept);
    std::ifstream in(boxes);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(told.find("0 to 80 stations") != std::string::npos, c.told) << told;
    ASSERT_TRUE(Close());
  }
}

// A position off the globe is refused with its range: 1e400 was stored as infinity, and a latitude
// of 999 as given. The page stays open with the box showing the kept value again (so the next OK
// closes it); a number within the range is taken.
TEST_F(StationPages, APositionOffTheGlobeIsRefusedWithItsRange) {
  const struct {
    int slot;
    const char16_t* typed;
    const char* told;
  } cases[] = {
      {I::kLongitudeEdit, u"1e400", "-180 to 180 degrees"},
      {I::kLongitudeEdit, u"-181", "-180 to 180 degrees"},
      {I::kLatitudeEdit, u"999", "-90 to 90 degrees"},
      {I::kLatitudeEdit, u"-1e400", "-90 to 90 degrees"},
      {I::kLatitudeEdit, u"45.5", ""},
  };
  const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.typed));
    std::filesystem::remove(boxes);
    const float longitude = location_.GetStation(0)->m_Longitude;
    const float latitude = location_.GetStation(0)->m_Latitude;
    ui_.Run([&] {
      page->SelectListItem(L::kList, 0);
      Press(page, L::kShowButton);
      auto* info = dynamic_cast<CStationInfoPage*>(Current());
      ASSERT_NE(info, nullptr);
      info->SetControlText(c.slot, c.typed);
    });
    EXPECT_EQ(Close(), !c.told[0]);
    std::ifstream in(boxes);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.told[0]) {
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
      EXPECT_EQ(location_.GetStation(0)->m_Longitude, longitude);
      EXPECT_EQ(location_.GetStation(0)->m_Latitude, latitude);
      ASSERT_TRUE(Close());
    } else {
      EXPECT_EQ(told, "");
      EXPECT_EQ(location_.GetStation(0)->m_Latitude, 45.5f);
    }
  }
}

// A new station whose position is refused is not added at 0, 0: the page stays open with the
// message, and nothing of the station reaches the list or the location's key.
TEST_F(StationPages, ANewStationWithARefusedPositionIsNotAdded) {
  const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  const int before = location_.GetStationCount();
  ui_.Run([&] {
    Press(page, L::kAddButton);
    auto* info = dynamic_cast<CStationInfoPage*>(Current());
    ASSERT_NE(info, nullptr);
    info->SetControlText(I::kCodeEdit, u"ZZZZ");
    info->SetControlText(I::kLongitudeEdit, u"1e400");
    info->SetControlText(I::kLatitudeEdit, u"10");
  });
  EXPECT_FALSE(Close()) << "the page stays open";
  std::ifstream in(boxes);
  const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(told.find("-180 to 180 degrees"), std::string::npos) << told;
  ui_.Run([&] {
    EXPECT_NE(Current(), page);
    EXPECT_EQ(location_.GetStationCount(), before);
    for (int row = 0; row < Rows(page); ++row) EXPECT_NE(Cell(page, row, 0), "ZZZZ");
  });
  for (int slot = 0; slot < 8; ++slot) {
    const std::u16string stored =
        Stored(slot ? (u"ICAOStation" + nvtext::FromUtf8(std::to_string(slot))).c_str()
                    : u"ICAOStation");
    EXPECT_NE(stored.substr(0, 4), u"ZZZZ") << slot;
  }
}

TEST_F(StationPages, PagesWithoutALocationOrStationStillClose) {
  ui_.Run([&] {
    OpenCategory(main_, 1);
    Current()->m_ContextValue = -1;
    auto* list = dynamic_cast<CStationListPage*>(PushPage(main_, 30413, 31304, 10));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Rows(list), 0);
    Press(list, L::kAddButton);
    EXPECT_EQ(Current(), list) << "no location, no station to add";
    // The details page straight over a page that hands it no station.
    auto* info = dynamic_cast<CStationInfoPage*>(PushPage(main_, 30415, 30416, 12));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetControlText(I::kCodeEdit), u"");
  });
  EXPECT_TRUE(Close());
  EXPECT_TRUE(Close());
}

namespace {

// The screen's size is taken when the window thread starts, so it is set before the fixture's.
struct Screen {
  Screen(unsigned width, unsigned height, unsigned dpi) {
    nvtest::SetDeviceDword(u"ScreenWidth", width);
    nvtest::SetDeviceDword(u"ScreenHeight", height);
    nvtest::SetDeviceDword(u"DpiX", dpi);
    nvtest::SetDeviceDword(u"DpiY", dpi);
  }
};
struct QvgaScreen : Screen {
  QvgaScreen() : Screen(240, 320, 96) {}
};
struct VgaScreen : Screen {
  VgaScreen() : Screen(480, 640, 192) {}
};
class StationPagesQvga : private QvgaScreen, public StationPages {};
class StationPagesVga : private VgaScreen, public StationPages {};

}  // namespace

void StationPages::CheckDrawn(int screenHeight) {
  CStationListPage* page = OpenStationList();
  ASSERT_NE(page, nullptr);
  ui_.Run([&] {
    RECT list{}, window{};
    GetWindowRect(page->GetControl(L::kList), &list);
    GetWindowRect(page->GetWindow(), &window);
    EXPECT_LE(list.bottom, window.bottom) << "the list ends on the page";
    EXPECT_GT(list.bottom - list.top, screenHeight / 4);
  });
  // The pages paint when the window thread has nothing else to do.
  ASSERT_TRUE(ui_.Idle());
  ui_.Run([&] {
    RECT window{};
    GetWindowRect(page->GetWindow(), &window);
    nvtest::ScreenPixels px;
    int drawn = 0;
    for (int y = window.top; y < window.bottom && y < px.Height(); ++y)
      for (int x = window.left; x < window.right && x < px.Width(); ++x)
        drawn += (px.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, screenHeight * 4)
        << window.left << "," << window.top << "," << window.right << "," << window.bottom;
  });
  ui_.SaveScreen(1);
  ui_.Run([&] {
    page->SelectListItem(L::kList, 0);
    Press(page, L::kShowButton);
  });
  ASSERT_TRUE(ui_.Idle());
  ui_.SaveScreen(2);
}

TEST_F(StationPagesQvga, Drawn) { CheckDrawn(320); }
TEST_F(StationPagesVga, Drawn) { CheckDrawn(640); }
