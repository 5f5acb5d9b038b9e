// The METAR station list over stations decoded from recorded reports: what each column of a
// row writes (read back from a recording memory DC), where a narrow row stops, the columns'
// widths, the row height, and the hand-over of an activated row to the station report.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "core/records/ConsoleSettings.h"
#include "console/tests/support/metar_testutil.h"
#include "console/views/metar/NVConsoleViewMetarList.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/MyHdc.h"
#include "core/locations/WeatherForecast.h"
#include "platform/draw/recording.h"
#include "platform/testing/text_fit.h"
#include "platform/text/wtext.h"

namespace {

using consoletest::TextCall;

// Plain widths, so that a cell's texts are found by where they start.
constexpr int kWidth = 100;

class MetarListRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(metartest::SetUp(&location_));
    view_.m_pLocation = &location_;
    for (int& w : widths_) w = kWidth;
    ASSERT_TRUE(canvas_.Init(nullptr, 1600, 40, true, RGB(255, 255, 255)));
    // The font the list pattern paints its rows in.
    font_ = std::make_unique<CFontHolder>(canvas_.GetDC(), -9.0f, 400, nullptr, 0, false, false);
  }
  void TearDown() override { view_.m_pLocation = nullptr; }

  // The texts the painter writes for the station, by column.
  std::map<int, std::vector<std::string>> Draw(int station, int right = 1600) {
    nvgdi::StartRecording(canvas_.GetDC());
    view_.PaintRow(canvas_.GetDC(), station, RECT{0, 0, right, 38}, true, widths_);
    std::map<int, std::vector<std::string>> byColumn;
    for (const TextCall& call : consoletest::TextCalls(nvgdi::TakeRecording(canvas_.GetDC()))) {
      byColumn[call.box.left / kWidth].push_back(call.text);
    }
    return byColumn;
  }

  CWeatherForecast location_;
  consoletest::ListedLocations listed_{&location_};
  CNVConsoleViewMetarList view_;
  TMyHdc canvas_;
  std::unique_ptr<CFontHolder> font_;
  int widths_[CNVConsoleViewMetarList::kColumns];
};

TEST_F(MetarListRows, EveryColumnShowsTheDecodedReport) {
  // EGLL 141553Z 02019KT 0800 -RA FEW025TCU SCT030TCU OVC050 23/14 Q1016 BECMG 4000 BR
  auto cells = Draw(0);
  EXPECT_EQ(cells[0], std::vector<std::string>{"EGLL\\nLondon Heathrow"});
  EXPECT_EQ(cells[1].size(), 1u) << "a time on two lines";
  ASSERT_EQ(cells[2].size(), 1u);
  EXPECT_EQ(cells[2][0], "Light rain") << "the weather group, not the clouds";
  ASSERT_EQ(cells[3].size(), 1u);
  EXPECT_EQ(cells[3][0], "Mostly sunny\\n762 m") << "the first cloud group (FEW by day) and its base";
  EXPECT_EQ(cells[4], std::vector<std::string>{"NNE 35km/h"});
  EXPECT_EQ(cells[5], std::vector<std::string>{"23\u00B0C"});
  EXPECT_EQ(cells[8], std::vector<std::string>{"1016hPa"});
  EXPECT_EQ(cells[10], std::vector<std::string>{"56%"});
  EXPECT_EQ(cells[11], std::vector<std::string>{"14\u00B0C"});
  EXPECT_EQ(cells[12], std::vector<std::string>{"0.461\u00B0W"});
  EXPECT_EQ(cells[13], std::vector<std::string>{"51.478\u00B0"});
  EXPECT_EQ(cells[14], std::vector<std::string>{"10 km"});
  EXPECT_EQ(cells[15], std::vector<std::string>{"25 m"});
}

// The temperature here is the station's adjusted to the location's elevation; an elevation no
// place has (only a value set in memory can be one: a load takes it as not set) is none, and the
// temperature shows unadjusted.
TEST_F(MetarListRows, TheTemperatureHereFollowsTheLocationsElevationWhenItHasOne) {
  const struct {
    float elevation;
    const char* shown;
  } cases[] = {{2000.0f, "4\u00B0C"},
               {-1000.0f, "23\u00B0C"},
               {3.0e9f, "23\u00B0C"},
               {-std::numeric_limits<float>::infinity(), "23\u00B0C"},
               {std::numeric_limits<float>::quiet_NaN(), "23\u00B0C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elevation);
    location_.m_Elevation = c.elevation;
    EXPECT_EQ(Draw(0)[7], std::vector<std::string>{c.shown});
  }
}

// A station text whose elevation was damaged gives a station without an elevation: the
// temperature here is then the station's own, never thousands of degrees.
TEST_F(MetarListRows, ADamagedStationElevationLeavesTheTemperatureUnadjusted) {
  for (const char16_t* text : {u"EGLL:     |0.45|51.48|1000000|London Heathrow",
                               u"EGLL:     |0.45|51.48|3e9|London Heathrow"}) {
    SCOPED_TRACE(nvtext::ToUtf8(text));
    ASSERT_TRUE(location_.GetStation(0)->Parse(text));
    EXPECT_EQ(Draw(0)[7], std::vector<std::string>{"23\u00B0C"});
  }
}

// A station's distance reads in full however far: the short cap is visibility's alone.
TEST_F(MetarListRows, EveryStationsDistanceShowsItsValue) {
  const char* const expected[] = {"10 km", "30 km", "50 km", "70 km"};
  for (int station = 0; station < metartest::kStationCount; ++station) {
    SCOPED_TRACE(station);
    EXPECT_EQ(Draw(station)[14], std::vector<std::string>{expected[station]});
  }
}

TEST_F(MetarListRows, StationsShowTheirOwnCasesInTheirCells) {
  // EGKK has no name: the code alone; a name too long for two lines beside the code: the
  // name alone.
  EXPECT_EQ(Draw(1)[0], std::vector<std::string>{"EGKK"});
  location_.GetStation(0)->m_Name.Set(u"London Heathrow Airport Terminal Five");
  EXPECT_EQ(Draw(0)[0], std::vector<std::string>{"London Heathrow Airport Terminal Five"});
  // EGCC has clouds and no weather: both cells show its first cloud group.
  auto egcc = Draw(2);
  ASSERT_EQ(egcc[2].size(), 1u);
  ASSERT_EQ(egcc[3].size(), 1u);
  EXPECT_EQ(egcc[3][0].substr(0, egcc[2][0].size()), egcc[2][0]);
  // EHAM's mist comes after its change group: the weather cell shows the clouds before it,
  // and its longitude lies East.
  auto eham = Draw(3);
  ASSERT_EQ(eham[3].size(), 1u);
  EXPECT_EQ(eham[3][0].substr(0, eham[2][0].size()), eham[2][0]);
  EXPECT_EQ(eham[3][0].find("Mist"), std::string::npos);
  EXPECT_EQ(eham[12], std::vector<std::string>{"4.764\u00B0E"});
}

TEST_F(MetarListRows, MissingValuesShowWhatTheRowSaysForThem) {
  CWeatherRecord* record = location_.GetStationRecord(0);
  record->Time.wYear = 0;
  record->WindSpeed.Set(0.4, 1);
  record->Humidity = -9999;
  record->DewPoint.Reset();
  record->Temperature.Reset();
  record->SetObservationText(u"141553Z 00000KT 9999 23/14 Q1016");
  record->ConditionTextId = 24;
  auto cells = Draw(0);
  EXPECT_TRUE(cells[1].empty() || cells[1] == std::vector<std::string>{""}) << "no date, no time";
  EXPECT_EQ(cells[2], std::vector<std::string>{"Sunny"}) << "without groups, the record's own";
  EXPECT_EQ(cells[3], std::vector<std::string>{"Sunny"});
  EXPECT_EQ(cells[4], std::vector<std::string>{"Calm"}) << "no direction below 1 km/h";
  EXPECT_EQ(cells[5], std::vector<std::string>{"??"});
  EXPECT_EQ(cells[10], std::vector<std::string>{"-"});
  EXPECT_EQ(cells[11], std::vector<std::string>{"-"});
}

TEST_F(MetarListRows, ANarrowRowStopsAtTheFirstColumnBeyondIt) {
  auto cells = Draw(0, 250);
  EXPECT_FALSE(cells[2].empty());
  EXPECT_TRUE(cells.find(3) == cells.end()) << "column 3 starts at 300";
  // The text box of the weather cell starts beyond a row that ends just after the icon.
  auto clipped = Draw(0, 203);
  EXPECT_TRUE(clipped.find(2) == clipped.end());
}

TEST_F(MetarListRows, ColumnsAndRowsAreSizedForTheIconsAndTheNames) {
  ASSERT_GE(0, 0);
  HWND window = metartest::MakeMainWindow();
  ASSERT_TRUE(window);
  TMyHdc dc;
  ASSERT_TRUE(dc.Init(nullptr, 10, 10, true, RGB(255, 255, 255)));
  EXPECT_EQ(view_.LayOutColumns(nullptr, 0), CNVConsoleViewMetarList::kColumns);
  const int icon = view_.m_nColumnWidths[2] - 80;
  EXPECT_GT(icon, 0);
  EXPECT_EQ(view_.m_nColumnWidths[3], 80 + icon);
  EXPECT_EQ(view_.m_nColumnWidths[4], (view_.m_bCompact ? 60 : 40) + icon);
  EXPECT_EQ(view_.m_nColumnWidths[15], 65);
  // The station column fits the longest name beside its code, and no less than 40 or than its
  // header's word needs.
  const int named = view_.MeasureStationColumn(dc.GetDC());
  EXPECT_GT(named, 40);
  location_.ClearICAOStations(false);
  const int empty = view_.MeasureStationColumn(dc.GetDC());
  EXPECT_GE(empty, 40);
  EXPECT_LT(empty, named);
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_LISTVIEW;
  EXPECT_EQ(view_.OnMeasureItem(0, window, (LPARAM)&measure), 1);
  EXPECT_GE((int)measure.itemHeight, 32);
  EXPECT_GE((int)measure.itemHeight, icon + 3);
  DestroyWindow(window);
}

TEST_F(MetarListRows, TheHeadersOfEveryColumnAreWholeAtQvga) {
  // Stations known by their codes alone: the narrowest station column there is.
  for (int i = 0; i < location_.GetStationCount(); ++i) location_.GetStation(i)->m_Name.Set(u"");
  HWND window = metartest::MakeMainWindow();
  ASSERT_TRUE(window);
  ShowWindow(window, SW_SHOW);
  const RECT area{0, 0, 240, 260};
  CWeatherForecast* locations[] = {&location_};
  view_.m_pLocation = nullptr;
  int state = 0;
  view_.GenerateCache(nullptr, window, nullptr, area, &state, false, locations, 1, nullptr);
  ASSERT_TRUE(view_.m_hList);
  // The list scrolls sideways: a text counts against its own cell, not the list's edge. Each
  // stretch of the columns is looked at in turn, as a person scrolls to it.
  std::vector<std::string> headers;
  for (int step = 0; step < 12; ++step) {
    const std::vector<nvgdi::DrawnText> drawn = nvtest::PaintWatched(view_.m_hList);
    for (const nvgdi::DrawnText& text : drawn) headers.push_back(nvtext::ToUtf8(text.text));
    for (const std::string& fault : nvtest::TextsThatDoNotFit(drawn, false)) ADD_FAILURE() << fault;
    SendMessageW(view_.m_hList, LVM_SCROLL, 120, 0);
  }
  for (const char* title : {"Station", "Feels like", "Temp. here", "Elevation"})
    EXPECT_NE(std::find(headers.begin(), headers.end(), title), headers.end()) << title;
  view_.Deactivate(0);
  DestroyWindow(window);
}

TEST_F(MetarListRows, AnActivatedRowOpensThatStationsReport) {
  HWND window = metartest::MakeMainWindow();
  ASSERT_TRUE(window);
  location_.m_Index = 2;
  const RECT area{0, 0, 240, 260};
  CWeatherForecast* locations[] = {&location_};
  view_.m_pLocation = nullptr;
  int state = 0;
  view_.GenerateCache(nullptr, window, nullptr, area, &state, false, locations, 1, nullptr);
  ASSERT_TRUE(view_.m_hList);
  EXPECT_EQ(SendMessageW(view_.m_hList, LVM_GETITEMCOUNT, 0, 0), metartest::kStationCount);
  NMITEMACTIVATE activate{};
  activate.hdr.hwndFrom = view_.m_hList;
  activate.hdr.code = LVN_ITEMACTIVATE;
  activate.iItem = 2;
  EXPECT_EQ(view_.OnNotify(0, window, (LPARAM)&activate), 1);
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ASSERT_TRUE(metartest::TakeTabChange(window, &wParam, &lParam));
  EXPECT_EQ(wParam, (WPARAM)PackState(NV_VIEW_METAR, 2));
  EXPECT_EQ(lParam, (LPARAM)PackState(2, 1)) << "sub-view 1 with station 2";
  // Enter on the selected row does the same and keeps the row as the state.
  SendMessageW(view_.m_hList, LVM_SETSELECTIONMARK, 0, 3);
  EXPECT_TRUE(view_.OnAction(window, &state));
  EXPECT_EQ(state, 3);
  ASSERT_TRUE(metartest::TakeTabChange(window, &wParam, &lParam));
  EXPECT_EQ(lParam, (LPARAM)PackState(3, 1));
  // A reload of another location leaves the list alone; its own marks it.
  view_.SetDirty(false, -2);
  view_.SetDirty(true, 1);
  EXPECT_FALSE(view_.IsDirty());
  view_.SetDirty(true, 2);
  EXPECT_TRUE(view_.IsDirty());
  view_.Deactivate(0);
  DestroyWindow(window);
}

}  // namespace
