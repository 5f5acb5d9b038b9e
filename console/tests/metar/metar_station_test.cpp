// The METAR station report over stations decoded from recorded reports: the station it shows
// for a state, paging through a long table before stepping to the next station, the keys at
// the ends, the cloud layers its strip shows, the heading, and the station menu's hand-over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "core/records/ConsoleSettings.h"
#include "console/tests/support/metar_testutil.h"
#include "console/views/metar/NVConsoleViewMetarStation.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/weather/WeatherRecord.h"
#include "platform/draw/recording.h"
#include "platform/testing/text_fit.h"
#include "platform/text/wtext.h"

namespace {

class MetarStation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(metartest::SetUp(&location_));
    location_.m_ActiveStation = 0;
  }

  void Generate(int* state, int height = 320) {
    CWeatherForecast* locations[] = {&location_};
    view_.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240, height}, state, false, locations, 1,
                        nullptr);
  }

  CWeatherForecast location_;
  consoletest::ListedLocations listed_{&location_};
  CNVConsoleViewMetarStation view_;
};

TEST_F(MetarStation, AStateBeyondTheStationsShowsTheFirstWithoutChangingTheState) {
  int state = 0;
  Generate(&state);
  ASSERT_TRUE(view_.m_pTable && view_.m_pStrip);
  EXPECT_EQ(view_.m_pStrip->GetHeight(), 80);
  state = 9;
  Generate(&state);
  EXPECT_EQ(state, 9);
  EXPECT_EQ(view_.m_nSelectedStation, 0);
  // Such a state does not rebuild the pictures at every paint.
  const TMyHdc* table = view_.m_pTable.get();
  Generate(&state);
  EXPECT_EQ(view_.m_pTable.get(), table);
  CNVConsoleHeading heading;
  ASSERT_TRUE(view_.GetHeading(state, heading));
  EXPECT_EQ(nvtext::ToUtf8(heading.title.GetText()), "Oneton Station report");
  EXPECT_EQ(nvtext::ToUtf8(heading.subtitle.GetText()), "London Heathrow");
  // A station without a name is named by its code.
  state = 1;
  Generate(&state);
  ASSERT_TRUE(view_.GetHeading(state, heading));
  EXPECT_EQ(nvtext::ToUtf8(heading.subtitle.GetText()), "EGKK");
}

TEST_F(MetarStation, EveryTextOfTheReportFitsItsCellAtQvgaAndVga) {
  // Each station of the fixture, its strip of cells with their pictures (the visibility beside
  // its eye among them) and its table, at 96 DPI with the QVGA pictures and at 192 with the VGA
  // ones.
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NVResQVGA.dll",
                                        u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll"));
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NVResVGA.dll",
                                        u"\\program files\\quelmor\\nimbova\\NVResVGA.dll"));
  struct Units {
    int distance, pressure;
  } const units[] = {{DISTANCE_KM, PRESSURE_HPA}, {DISTANCE_MILES, PRESSURE_INHG}, {DISTANCE_NM, PRESSURE_MMHG},
                     {DISTANCE_KM, PRESSURE_MBAR}};
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = dpi;
    ScreenDpi().highRes = dpi > 96;
    FreeGraphicsResourceDll();
    ASSERT_NE(GetGraphicsResourceDll(), nullptr);
    // The eye beside the visibility: drawn 2 pixels into its cell, whose left edge is at -1.
    CAlphaImage eye;
    ASSERT_TRUE(SUCCEEDED(eye.LoadResource(GetGraphicsResourceDll(), 104)));
    const int eyeRight = ScaleX(-1) + ScaleX(2) + eye.m_Width;
    for (int pass = 0; pass < (int)std::size(units) * metartest::kStationCount; ++pass) {
      const int station = pass % metartest::kStationCount;
      UnitSettings().m_DistanceUnits = units[pass / metartest::kStationCount].distance;
      UnitSettings().m_PressureUnits = units[pass / metartest::kStationCount].pressure;
      SCOPED_TRACE(pass);
      int state = station;
      CNVConsoleViewMetarStation view;
      CWeatherForecast* locations[] = {&location_};
      nvgdi::WatchDrawnTexts(true);
      view.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240 * dpi / 96, 320 * dpi / 96}, &state, false,
                         locations, 1, nullptr);
      const std::vector<nvgdi::DrawnText> drawn = nvgdi::TakeDrawnTexts();
      nvgdi::WatchDrawnTexts(false);
      ASSERT_TRUE(view.m_pStrip);
      EXPECT_GT(drawn.size(), 10u);
      for (const std::string& fault : nvtest::TextsThatDoNotFit(drawn)) ADD_FAILURE() << fault;
      int visibility = 0;
      for (const nvgdi::DrawnText& text : drawn) {
        // The cell at the left of the second row.
        if (!text.screen && text.box.top == ScaleX(19) && text.box.bottom == ScaleX(39) &&
            text.box.left < ScaleX(40)) {
          ++visibility;
          EXPECT_GE(text.ink.left, eyeRight) << nvtext::ToUtf8(text.text) << " is drawn over the eye";
        }
      }
      EXPECT_EQ(visibility, 1) << "the visibility's one text";
    }
  }
  // The other cases of this program draw without the pictures, at 96 DPI, in the fixture's units.
  metartest::At96Dpi();
  FreeGraphicsResourceDll();
  metartest::InstallLanguage();
}

// The report's distance row shows how far the station lies however far, in the user's unit;
// only the visibility keeps its short cap.
TEST_F(MetarStation, TheDistanceRowShowsTheStationsDistanceInFull) {
  struct Case {
    int station, unit;
    const char* text;
  } const cases[] = {{0, DISTANCE_KM, "10.00 km"}, {1, DISTANCE_KM, "30.00 km"}, {3, DISTANCE_KM, "70.00 km"},
                     {2, DISTANCE_MILES, "31.07 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    UnitSettings().m_DistanceUnits = c.unit;
    int state = c.station;
    nvgdi::WatchDrawnTexts(true);
    Generate(&state);
    const std::vector<nvgdi::DrawnText> drawn = nvgdi::TakeDrawnTexts();
    nvgdi::WatchDrawnTexts(false);
    int found = 0;
    for (const nvgdi::DrawnText& text : drawn) {
      const std::string s = nvtext::ToUtf8(text.text);
      found += s.rfind(c.text, 0) == 0;
      EXPECT_NE(s.rfind(">", 0), 0u) << s;
    }
    EXPECT_EQ(found, 1) << c.text;
  }
  metartest::InstallLanguage();
}

TEST_F(MetarStation, TheTableHoldsTheReportsAndFillsTheView) {
  int state = 0;
  Generate(&state, 400);
  ASSERT_TRUE(view_.m_pTable);
  // Five one-line rows and the two report rows, which wrap; never shorter than the view below
  // the strip.
  EXPECT_GT(view_.m_nMetarRowHeight, 20) << "EGLL's report needs more than one line";
  EXPECT_GT(view_.m_nTafRowHeight, 20);
  EXPECT_EQ(view_.m_pTable->GetHeight(),
            std::max(5 * 20 + view_.m_nMetarRowHeight + view_.m_nTafRowHeight, 400 - 79));
  // EGKK has no TAF: a one-line row.
  state = 1;
  Generate(&state, 400);
  EXPECT_EQ(view_.m_nTafRowHeight, 20);
}

TEST_F(MetarStation, DownPagesThroughALongTableBeforeTheNextStation) {
  // A long TAF on a short view: the first Downs scroll, the next one steps to station 1.
  std::u16string taf;
  for (int i = 0; i < 30; ++i) taf += u"TEMPO 1417/1420 34017KT -SHRA ";
  location_.GetStationRecord(0)->SetRawReport(taf.c_str());
  int state = 0;
  Generate(&state, 200);
  const int table = view_.m_pTable->GetHeight();
  ASSERT_GT(table, 2 * (200 - 79));
  int pages = 0;
  while (state == 0 && pages < 50) {
    const int before = view_.m_nScrollOffset;
    EXPECT_TRUE(view_.OnKeyDown(&state, 0));
    if (state == 0) {
      ++pages;
      EXPECT_GT(view_.m_nScrollOffset, before);
      EXPECT_LE(view_.m_nScrollOffset - before, 200 - 86) << "a page is the view less the strip";
      EXPECT_LE(view_.m_nScrollOffset, table + 79 - 200 - 1) << "never past the table's end";
    }
  }
  EXPECT_GE(pages, 2);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(view_.m_nScrollOffset, 0);
  // Up scrolls back to the top and steps back, never below the first station.
  EXPECT_TRUE(view_.OnKeyUp(&state, 0));
  EXPECT_EQ(state, 0);
  view_.m_nScrollOffset = 30;
  EXPECT_TRUE(view_.OnKeyUp(&state, 0));
  EXPECT_EQ(state, 0);
  EXPECT_EQ(view_.m_nScrollOffset, 0);
}

TEST_F(MetarStation, SideKeysLeaveTheViewAtTheEndsOfTheStations) {
  int state = 0;
  Generate(&state);
  EXPECT_FALSE(view_.OnKeyLeft(&state, 0)) << "the container steps to the map";
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(view_.OnKeyRight(&state, 0));
  EXPECT_EQ(state, 1);
  state = metartest::kStationCount - 1;
  EXPECT_FALSE(view_.OnKeyRight(&state, 0)) << "the container steps to the list";
  EXPECT_EQ(state, metartest::kStationCount - 1);
  // Down at the last station with the whole table visible stays on it.
  Generate(&state, 2000);
  EXPECT_TRUE(view_.OnKeyDown(&state, 0));
  EXPECT_EQ(state, metartest::kStationCount - 1);
  // Next steps only when the settings let it step inside views.
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
  state = 0;
  EXPECT_FALSE(view_.OnNext(&state));
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  EXPECT_TRUE(view_.OnNext(&state));
  EXPECT_EQ(state, 1);
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
}

TEST(MetarStationStrip, CloudLayersStopAtTheFirstChangeGroupAndTheColumns) {
  struct Case {
    const char16_t* report;
    int columns;
    std::vector<std::string> covers;
  } cases[] = {
      {u"141553Z 02019KT 0800 -RA FEW025TCU SCT030TCU OVC050 23/14 Q1016 BECMG 4000 BR", 4, {"FEW", "SCT", "OVC"}},
      {u"141553Z 02019KT 0800 -RA FEW025TCU SCT030TCU OVC050 23/14 Q1016", 2, {"FEW", "SCT"}},
      {u"142150Z 31012KT 9999 SCT006 07/M05 Q1038 TEMPO BKN004", 4, {"SCT"}},
      {u"142150Z 31012KT 9999 07/M05 Q1038 BECMG BKN010", 4, {}},
      {u"", 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.report));
    std::vector<std::string> covers;
    for (const MetarGroup& g : CNVConsoleViewMetarStation::CloudLayers(c.report, c.columns)) {
      covers.push_back(nvtext::ToUtf8(g.token));
    }
    EXPECT_EQ(covers, c.covers);
  }
  const std::vector<MetarGroup> heights =
      CNVConsoleViewMetarStation::CloudLayers(u"FEW025 SCT030 OVC050", 4);
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_EQ(heights[0].heightFeet, 2500);
  EXPECT_EQ(heights[2].heightFeet, 5000);
}

TEST(MetarStationStrip, CloudColumnsFollowTheWidthLeftBesideTheCells) {
  metartest::At96Dpi();
  // A 240 px screen leaves 97 px: two columns.
  EXPECT_EQ(CNVConsoleViewMetarStation::CloudColumnCount(240 - 143), 2);
  EXPECT_EQ(CNVConsoleViewMetarStation::CloudColumnCount(80), 1);
  EXPECT_EQ(CNVConsoleViewMetarStation::CloudColumnCount(161), 3);
  EXPECT_EQ(CNVConsoleViewMetarStation::CloudColumnCount(320 - 143), 3);
  EXPECT_EQ(CNVConsoleViewMetarStation::CloudColumnCount(480 - 143), 4);
  // The same screen at twice the density: still two.
  ScreenDpi().x = ScreenDpi().y = 192;
  EXPECT_EQ(CNVConsoleViewMetarStation::CloudColumnCount(480 - ScaleX(143)), 2);
  metartest::At96Dpi();
}

TEST_F(MetarStation, TheStationMenuShowsTheChosenStationsReport) {
  HWND window = metartest::MakeMainWindow();
  ASSERT_TRUE(window);
  EXPECT_TRUE(view_.OnCommand(0, window, 29602, 0));
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ASSERT_TRUE(metartest::TakeTabChange(window, &wParam, &lParam));
  EXPECT_EQ(wParam, (WPARAM)PackState(NV_VIEW_METAR, 0xFFF)) << "the METAR tab, no location given";
  EXPECT_EQ(lParam, (LPARAM)PackState(2, 1));
  EXPECT_FALSE(view_.OnCommand(0, window, 29599, 0));
  EXPECT_FALSE(view_.OnCommand(0, window, 29701, 0));
  EXPECT_FALSE(metartest::TakeTabChange(window, &wParam, &lParam));
  DestroyWindow(window);
}

// A report row is as high as its text wrapped in the row's value box, at both screen sizes,
// so no line of a long METAR or TAF is cut off.
TEST_F(MetarStation, TheReportRowsHoldTheirWholeWrappedTexts) {
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    ScreenDpi().x = ScreenDpi().y = dpi;
    ScreenDpi().highRes = dpi > 96;
    const int width = 240 * dpi / 96;
    for (int station = 0; station < metartest::kStationCount; ++station) {
      CNVConsoleViewMetarStation view;
      int state = station;
      CWeatherForecast* locations[] = {&location_};
      view.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, width, 320 * dpi / 96}, &state, false, locations, 1,
                         nullptr);
      const CWeatherRecord* record = location_.GetStationRecord(station);
      TMyHdc measure;
      ASSERT_TRUE(measure.Init(nullptr, 10, 10, false, 0));
      CFontHolder font(measure.GetDC(), -9.0f, 400, u"Tahoma", 0, false, false);
      const RECT cell{-1, 0, width, 1000};
      // The value's box as the row draws it: right of the caption column, 2 px in at each side.
      const int valueWidth = (int)cell.right - ScaleX(2) - (ScaleX(70) + ScaleX(2));
      for (auto [text, height] : {std::pair{record->MetarText, view.m_nMetarRowHeight},
                                  std::pair{record->TafText, view.m_nTafRowHeight}}) {
        if (!text) continue;
        RECT box{0, 0, valueWidth, 1000};
        DrawTextW(measure.GetDC(), text, -1, &box, DT_CALCRECT | DT_WORDBREAK);
        EXPECT_GE(height, box.bottom + 3) << nvtext::ToUtf8(text);
      }
    }
  }
  metartest::At96Dpi();
}

// The report a fresh console opens shows the station chosen, not the location's active one;
// a state that names no station of a new location stands for its active station.
TEST_F(MetarStation, TheFirstReportShowsTheStationChosenNotTheActiveOne) {
  location_.m_ActiveStation = 1;
  int state = 2;  // Manchester, chosen on the map or in the list
  Generate(&state);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(view_.m_nSelectedStation, 2);
  CNVConsoleHeading heading;
  ASSERT_TRUE(view_.GetHeading(state, heading));
  EXPECT_EQ(nvtext::ToUtf8(heading.subtitle.GetText()), "Manchester");

  CWeatherForecast other;
  metartest::FillLocation(&other, metartest::kStationCount, u"TWOTON");
  other.m_ActiveStation = 3;
  CWeatherForecast* locations[] = {&other};
  consoletest::ListedLocations listedOther{&other};
  state = 1;
  view_.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240, 320}, &state, false, locations, 1, nullptr);
  EXPECT_EQ(view_.m_nSelectedStation, 1) << "a station chosen at another location";
  CNVConsoleViewMetarStation fresh;
  for (int none : {-1, metartest::kStationCount}) {
    state = none;
    fresh.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240, 320}, &state, false, locations, 1, nullptr);
    EXPECT_EQ(state, 3) << none;
    EXPECT_EQ(fresh.m_nSelectedStation, 3) << none;
    fresh.m_pLocation = nullptr;
  }
}

// Enter opens the shown station's page on the station-information site, the setting's host
// when one is set; a station whose code is no station code opens nothing.
TEST_F(MetarStation, EnterOpensTheStationsPageOnTheStationInformationSite) {
  const std::string log = nvtest::DeviceRoot() + "/run/shell.log";
  auto opened = [&log] {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    return text;
  };
  int state = 2;
  Generate(&state);
  EXPECT_TRUE(view_.OnAction(nullptr, &state));
  EXPECT_NE(opened().find("\thttps://www.airport-data.com/site/EGCC\t"), std::string::npos);

  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, NV_SETTING_STATION_INFO_SITE, u"http://127.0.0.1:8080/"));
  state = 1;
  Generate(&state);
  EXPECT_TRUE(view_.OnAction(nullptr, &state));
  EXPECT_NE(opened().find("\thttp://127.0.0.1:8080/site/EGKK\t"), std::string::npos);

  location_.GetStation(1)->SetCode(u"E?KK");
  EXPECT_TRUE(view_.OnAction(nullptr, &state));
  EXPECT_FALSE(std::filesystem::exists(log)) << "a code that is no station code is not sent";
}

}  // namespace
