// The METAR map over stations decoded from recorded reports: the sky's calibration from the
// stations, the panel layout (the same for the same input, inside the map, ending for any input
// including stations on top of each other), the stored panel places read with bounds and kept
// across a restart after a drag, the background choice and a map that does not load, the keys
// and the commands it claims.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "console/tests/support/listed_locations_testutil.h"
#include "core/records/ConsoleSettings.h"
#include "console/tests/support/metar_testutil.h"
#include "console/views/metar/NVConsoleViewMetarMap.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/weather/StationRecord.h"
#include "platform/registry/registry.h"

namespace {

constexpr RECT kView{0, 0, 240, 268};
constexpr DWORD kPanelBits = SLVIEW_METAR_PANELS | SLVIEW_METAR_NAME | SLVIEW_METAR_WIND;

class MetarMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(metartest::SetUp(&location_));
    location_.m_ActiveStation = 0;
    ConsoleSettings().SetViewSettings(0xFFFFFFFFu & ~SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
    ConsoleSettings().SetViewSettings(kPanelBits, true, 1);
  }
  void TearDown() override { ConsoleSettings().SetViewSettings(kPanelBits | SLVIEW_METAR_CROSS_HAIRS, false, 1); }

  void Generate(CNVConsoleViewMetarMap& view, int* state = nullptr) {
    int own = 0;
    CWeatherForecast* locations[] = {&location_};
    view.GenerateCache(nullptr, nullptr, nullptr, kView, state ? state : &own, false, locations, 1, nullptr);
  }

  CWeatherForecast location_;
  consoletest::ListedLocations listed_{&location_};
};

TEST_F(MetarMap, TheSkyIsCalibratedAroundTheStationsWithAMargin) {
  CNVConsoleViewMetarMap view;
  Generate(view);
  ASSERT_TRUE(view.ShowsSky());
  ASSERT_TRUE(view.m_pMap);
  const CMapCalibrationPoint& north = view.m_SkyImage.m_Calibration[0];
  const CMapCalibrationPoint& south = view.m_SkyImage.m_Calibration[1];
  // Manchester is the northernmost, Amsterdam the easternmost, Manchester the westernmost;
  // each bound moves out by a tenth of the range.
  EXPECT_NEAR(north.latitude, 53.3537 + (53.3537 - 51.1481) * 0.1, 1e-3);
  EXPECT_NEAR(south.latitude, 51.1481 - (53.3537 - 51.1481) * 0.1, 1e-3);
  EXPECT_NEAR(north.longitude, 2.2750 + (2.2750 + 4.7639) * 0.1, 1e-3);
  EXPECT_NEAR(south.longitude, -4.7639 - (2.2750 + 4.7639) * 0.1, 1e-3);
  EXPECT_TRUE(view.m_SkyImage.IsCalibrationFromView());
  // Every station lands on the map: Amsterdam east (right) of London, Manchester north of it.
  for (int i = 0; i < metartest::kStationCount; ++i) {
    const POINT p = view.m_StationPoints[(size_t)i];
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.x, kView.right);
    EXPECT_LT(p.y, kView.bottom);
  }
  EXPECT_GT(view.m_StationPoints[3].x, view.m_StationPoints[0].x);
  EXPECT_LT(view.m_StationPoints[2].y, view.m_StationPoints[0].y);
}

TEST_F(MetarMap, OneStationLeavesTheWideDefaultBox) {
  CWeatherForecast single;
  metartest::FillLocation(&single, 1);
  CNVConsoleViewMetarMap view;
  CWeatherForecast* locations[] = {&single};
  consoletest::ListedLocations listedSingle{&single};
  int state = 0;
  view.GenerateCache(nullptr, nullptr, nullptr, kView, &state, false, locations, 1, nullptr);
  EXPECT_EQ(view.m_SkyImage.m_Calibration[0].latitude, 180);
  EXPECT_EQ(view.m_SkyImage.m_Calibration[1].latitude, -180);
  EXPECT_EQ(view.m_SkyImage.m_Calibration[0].longitude, 360);
  EXPECT_EQ(view.m_SkyImage.m_Calibration[1].longitude, -360);
}

TEST_F(MetarMap, TheLayoutIsTheSameForTheSameStationsAndStaysOnTheMap) {
  CNVConsoleViewMetarMap first, second;
  Generate(first);
  Generate(second);
  ASSERT_TRUE(first.m_bHasPanelPositions);
  EXPECT_GE(first.m_nLayoutSteps, 1);
  for (int i = 0; i < metartest::kStationCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first.m_PanelX[(size_t)i], second.m_PanelX[(size_t)i]);
    EXPECT_EQ(first.m_PanelY[(size_t)i], second.m_PanelY[(size_t)i]);
    const SIZE size = first.PanelSize(i);
    ASSERT_GT(size.cx, 0);
    EXPECT_GE(first.m_PanelX[(size_t)i], size.cx / 2.0);
    EXPECT_LE(first.m_PanelX[(size_t)i], kView.right - size.cx / 2.0);
    EXPECT_GE(first.m_PanelY[(size_t)i], size.cy / 2.0);
    EXPECT_LE(first.m_PanelY[(size_t)i], kView.bottom - size.cy / 2.0);
  }
  EXPECT_EQ(first.FormatPanelPositions().GetLength(), second.FormatPanelPositions().GetLength());
}

TEST_F(MetarMap, StationsOnTopOfEachOtherStillEndTheLayout) {
  for (int i = 0; i < metartest::kStationCount; ++i) {
    location_.GetStation(i)->m_Latitude = 51.5f;
    location_.GetStation(i)->m_Longitude = 0.1f;
  }
  CNVConsoleViewMetarMap view;
  Generate(view);
  EXPECT_GE(view.m_nLayoutSteps, 1);
  // A further run stops within the bound, and every place is a number.
  int steps = 0;
  while (view.LayoutPanelsStep()) ASSERT_LE(++steps, CNVConsoleViewMetarMap::kMaxLayoutSteps);
  for (int i = 0; i < metartest::kStationCount; ++i) {
    EXPECT_TRUE(std::isfinite(view.m_PanelX[(size_t)i]));
    EXPECT_TRUE(std::isfinite(view.m_PanelY[(size_t)i]));
  }
  // Two points on top of each other push the first straight up by 1.
  float fx = 5, fy = 5;
  CNVConsoleViewMetarMap::AddRepulsion(POINT{10, 10}, POINT{10, 10}, RECT{}, RECT{}, false, &fx, &fy);
  EXPECT_EQ(fx, 0.0f);
  EXPECT_EQ(fy, -1.0f);
  // Every pair force is held to 10 px.
  CNVConsoleViewMetarMap::AddRepulsion(POINT{0, 0}, POINT{5000, 0}, RECT{}, RECT{}, true, &fx, &fy);
  EXPECT_EQ(fx, 10.0f);
}

TEST_F(MetarMap, StoredPlacesAreReadWithinBounds) {
  CNVConsoleViewMetarMap view;
  Generate(view);
  struct Case {
    const char16_t* text;
    bool result;
    double x0, y0, x1, y1;  // -1: kept as it was
  } cases[] = {
      {u"60:60|bad", true, 60, 60, -1, -1},
      {u"60:60", false, 60, 60, -1, -1},
      {u"0:40|0:50", false, 0, 40, 0, 50},
      {u"62:63|64:65|66:67|68:69|70:71|72:73", true, 62, 63, 64, 65},
      // Made on a map half as large: the places move with the map.
      {u"60:60|100:100|@120x134", true, 120, 120, 200, 200},
      {u"", false, -1, -1, -1, -1},
      {u":|:", false, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    view.m_PanelX.assign(4, 77.0);
    view.m_PanelY.assign(4, 88.0);
    EXPECT_EQ(view.ParsePanelPositions(c.text), c.result);
    EXPECT_EQ(view.m_PanelX[0], c.x0 < 0 ? 77.0 : c.x0);
    EXPECT_EQ(view.m_PanelY[0], c.y0 < 0 ? 88.0 : c.y0);
    EXPECT_EQ(view.m_PanelX[1], c.x1 < 0 ? 77.0 : c.x1);
    EXPECT_EQ(view.m_PanelY[1], c.y1 < 0 ? 88.0 : c.y1);
  }
  // A place beyond this map was made on a larger one: it is pulled in until the whole panel
  // lies on the map, and the text does not count as read, so that the layout places the panels
  // anew from there.
  for (const char16_t* text : {u"-7:20|99999999999999999999:30", u"60:60|300:40|@240x268"}) {
    SCOPED_TRACE(nvtext::ToUtf8(text));
    view.m_PanelX.assign(4, 77.0);
    view.m_PanelY.assign(4, 88.0);
    EXPECT_FALSE(view.ParsePanelPositions(text));
    EXPECT_EQ(view.PanelRect(1).right, kView.right) << "the panel ends at the map's edge";
    EXPECT_GE(view.PanelRect(1).top, 0);
  }
  view.m_PanelX.assign(4, 10.0);
  view.m_PanelY.assign(4, 20.5);
  EXPECT_EQ(nvtext::ToUtf8(view.FormatPanelPositions().GetText()), "10:20|10:20|10:20|10:20");
  view.m_PanelX[3] = 10000;
  EXPECT_TRUE(view.FormatPanelPositions().IsEmpty()) << "never a partial text";
}

TEST_F(MetarMap, ADraggedPanelKeepsItsPlaceAcrossARestart) {
  double x = 0, y = 0;
  {
    CNVConsoleViewMetarMap view;
    Generate(view);
    const int cx = (int)view.m_PanelX[1], cy = (int)view.m_PanelY[1];
    ASSERT_EQ(view.PanelAt(cx, cy), 1);
    int state = 0;
    EXPECT_TRUE(view.LButtonDown(nullptr, cx, cy, &state, nullptr));
    EXPECT_EQ(state, 1) << "pressing a panel selects its station";
    EXPECT_TRUE(view.MouseMove(nullptr, cx + 7, cy - 4, &state));
    EXPECT_TRUE(view.LButtonUp(nullptr, cx + 7, cy - 4, &state));
    x = view.m_PanelX[1];
    y = view.m_PanelY[1];
    EXPECT_EQ((int)x, cx + 7);
    EXPECT_EQ((int)y, cy - 4);
    view.SaveState();
  }
  std::u16string stored;
  ASSERT_TRUE(RegReadUserString(nullptr, location_.GetRegistryKey(), u"SLMETARMapPanelPositions", &stored));
  CNVConsoleViewMetarMap again;
  Generate(again);
  EXPECT_EQ((int)again.m_PanelX[1], (int)x);
  EXPECT_EQ((int)again.m_PanelY[1], (int)y);
  // The places are kept with the size of the map they were made on.
  EXPECT_NE(nvtext::ToUtf8(stored).find("|@240x268"), std::string::npos) << nvtext::ToUtf8(stored);
  // A drag against the left edge stops where the whole panel is still on the map.
  const int cx = (int)again.m_PanelX[0], cy = (int)again.m_PanelY[0];
  int state = 0;
  ASSERT_TRUE(again.LButtonDown(nullptr, cx, cy, &state, nullptr));
  ASSERT_TRUE(again.MouseMove(nullptr, cx - 2, cy, &state));
  again.m_ptTrackLast.x = cx + 1000;
  (void)again.MouseMove(nullptr, cx - 3, cy, &state);
  EXPECT_EQ(again.m_PanelX[0], (double)(again.PanelSize(0).cx / 2));
  EXPECT_EQ(again.PanelRect(0).left, 0);
}

TEST_F(MetarMap, AChosenMapThatDoesNotLoadIsNotTriedAtEveryPaint) {
  CMapImage* map = location_.AddMap();
  ASSERT_TRUE(map);
  map->m_URL.Set(u"http://127.0.0.1/none.jpg");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"RadarImageURL",
                                      map->m_URL.GetText()));
  CNVConsoleViewMetarMap view;
  Generate(view);
  view.SetSelectedMap(0);
  EXPECT_EQ(view.GetSelectedMap(), 0);
  view.ResetCache(-1);
  Generate(view);
  EXPECT_TRUE(view.ShowsSky()) << "the sky stands in";
  const TMyHdc* built = view.m_pMap.get();
  ASSERT_TRUE(built);
  Generate(view);
  EXPECT_EQ(view.m_pMap.get(), built) << "not built again";
  view.SetSelectedMap(-1);
  EXPECT_EQ(view.GetSelectedMap(), -1);
}

// The chosen background is stored as its own bits of "SLViewSettings" as stored now (another
// view may have set others since the location was loaded), and nothing of the view is stored once
// the location is no longer listed: its key is not made again.
TEST_F(MetarMap, TheChoiceAndThePanelPlacesAreStoredAsPatchesWhileTheLocationIsListed) {
  CMapImage* map = location_.AddMap();
  ASSERT_TRUE(map);
  map->m_URL.Set(u"http://127.0.0.1/none.jpg");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"RadarImageURL",
                                      map->m_URL.GetText()));
  const LPCWSTR key = location_.GetRegistryKey();
  CNVConsoleViewMetarMap view;
  Generate(view);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, u"SLViewSettings", 0x40000000));
  view.SetSelectedMap(0);
  DWORD stored = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, key, u"SLViewSettings", &stored));
  EXPECT_EQ(stored, 0x40000010u) << "another view's bit kept, the map's bits set";

  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, key));
  view.SetSelectedMap(-1);
  view.SaveState();
  HKEY open = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &open), ERROR_SUCCESS)
      << "the removed location's key made again";
  if (open) RegCloseKey(open);
}

TEST_F(MetarMap, KeysWrapAroundTheStationsAndEnterOpensTheReport) {
  CNVConsoleViewMetarMap view;
  int state = 0;
  EXPECT_TRUE(view.OnKeyUp(&state, 0)) << "no location: nothing changes";
  EXPECT_EQ(state, 0);
  Generate(view, &state);
  EXPECT_TRUE(view.OnKeyUp(&state, 0));
  EXPECT_EQ(state, metartest::kStationCount - 1);
  EXPECT_TRUE(view.OnKeyDown(&state, 0));
  EXPECT_EQ(state, 0);
  EXPECT_FALSE(view.OnKeyLeft(&state, 0));
  EXPECT_FALSE(view.OnKeyRight(&state, 0));
  HWND window = metartest::MakeMainWindow();
  ASSERT_TRUE(window);
  location_.m_Index = 3;
  state = 2;
  EXPECT_TRUE(view.OnAction(window, &state));
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ASSERT_TRUE(metartest::TakeTabChange(window, &wParam, &lParam));
  EXPECT_EQ(wParam, (WPARAM)PackState(NV_VIEW_METAR, 3));
  EXPECT_EQ(lParam, (LPARAM)PackState(2, 1));
  DestroyWindow(window);
}

TEST_F(MetarMap, ItClaimsOnlyItsOwnMapsAndToggles) {
  CNVConsoleViewMetarMap view;
  Generate(view);
  (void)location_.AddMap();
  EXPECT_FALSE(view.OnCommand(0, nullptr, NV_METAR_MAP_CMD_FIRST_IMAGE + 1, 0)) << "the location has one map";
  EXPECT_FALSE(view.OnCommand(0, nullptr, NV_METAR_MAP_CMD_LAST_IMAGE, 0));
  EXPECT_TRUE(view.OnCommand(0, nullptr, NV_METAR_MAP_CMD_FIRST_IMAGE, 0));
  EXPECT_EQ(view.GetSelectedMap(), 0);
  EXPECT_TRUE(view.OnCommand(0, nullptr, NV_METAR_MAP_CMD_SKY, 0));
  EXPECT_EQ(view.GetSelectedMap(), -1);
  struct Toggle {
    int command;
    int word;
    DWORD bit;
  } toggles[] = {{31671, 1, SLVIEW_METAR_PANELS}, {30058, 1, SLVIEW_METAR_REPORT_TEXT},
                 {30065, 2, SLVIEW2_METAR_CONDITION}, {31673, 1, SLVIEW_METAR_CROSS_HAIRS}};
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.command);
    const bool before = ConsoleSettings().TestViewSettings(t.bit, t.word);
    EXPECT_TRUE(view.OnCommand(0, nullptr, (WPARAM)t.command, 0));
    EXPECT_NE(ConsoleSettings().TestViewSettings(t.bit, t.word), before);
    EXPECT_TRUE(view.OnCommand(0, nullptr, (WPARAM)t.command, 0));
    EXPECT_EQ(ConsoleSettings().TestViewSettings(t.bit, t.word), before);
  }
  EXPECT_FALSE(view.OnCommand(0, nullptr, 31666, 0));
}

TEST_F(MetarMap, PanelsSayWhatTheOptionsAsk) {
  CNVConsoleViewMetarMap view;
  Generate(view);
  ConsoleSettings().SetViewSettings(kPanelBits, false, 1);
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_CODE, true, 1);
  EXPECT_EQ(nvtext::ToUtf8(view.StationPanelText(0, true).GetText()), "EGLL\n23\u00B0C");
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_NAME | SLVIEW_METAR_HUMIDITY | SLVIEW_METAR_PRESSURE, true, 1);
  EXPECT_EQ(nvtext::ToUtf8(view.StationPanelText(0, true).GetText()),
            "London Heathrow\nEGLL\n23\u00B0C\n56%(dp 14\u00B0C)\n1016hPa");
  // The report text replaces the decoded lines.
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_REPORT_TEXT, true, 1);
  const std::string report = nvtext::ToUtf8(view.StationPanelText(3, true).GetText());
  EXPECT_EQ(report.rfind("Amsterdam Schiphol\nEHAM\n142150Z", 0), 0u) << report;
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_CODE | SLVIEW_METAR_NAME | SLVIEW_METAR_HUMIDITY |
                                        SLVIEW_METAR_PRESSURE | SLVIEW_METAR_REPORT_TEXT,
                                    false, 1);
}

// A station without a report shows "??" for each value of its panel, its wind too: no report is
// no calm. (The screen test shows the panel; its small font is not read off the screen.)
TEST_F(MetarMap, AStationWithoutAReportShowsUnknownWind) {
  location_.GetStationRecord(1)->Clear();
  CNVConsoleViewMetarMap view;
  Generate(view);
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_CODE | SLVIEW_METAR_PRESSURE, true, 1);
  EXPECT_EQ(nvtext::ToUtf8(view.StationPanelText(1, true).GetText()), "EGKK\n??\n??\n??");
  ConsoleSettings().SetViewSettings(SLVIEW_METAR_CODE | SLVIEW_METAR_PRESSURE, false, 1);
}

}  // namespace
