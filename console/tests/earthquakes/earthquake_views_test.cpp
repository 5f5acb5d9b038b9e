// The Earthquakes tab without the console around it: where quakes land on the calibrated world
// maps and back, their circles, the container's packed state and its steps between map and
// list, the map's selection keys, tap targets and room for the panel, and the list's columns
// and sort order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "console/views/containers/NVConsoleViewEarthquakes.h"
#include "console/views/containers/NVConsoleViewMetar.h"
#include "console/views/earthquakes/EarthquakeProjection.h"
#include "console/views/earthquakes/EarthquakeTexts.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeList.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeMap.h"
#include "console/views/factory/NVConsoleViewFactory.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/records/ConsoleSettings.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/fonts_testutil.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

using quaketest::Quake;

const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";
const CEarthquakeMapCalibration kMercator{11.0f, 1.0f, -2.55f, -0.197f, 0};
const CEarthquakeMapCalibration kFlat{0.0f, 1.0f, 0.0f, 1.0f, 1};

std::string Utf8(const SharedString& text) { return nvtext::ToUtf8(text.GetText()); }

// ---- Projection and circles --------------------------------------------------------------

TEST(EarthquakeProjection, PlacesLandWhereTheCalibrationSays) {
  const RECT map{10, 0, 410, 323};
  // Greenwich in the Mercator setting: L + trunc((180 - XOffset) / 360 x w x XScaler).
  EXPECT_EQ(ProjectOnWorldMap(0.0, 0.0, map, kMercator).x, 10 + (int)((180.0 - 11.0) / 360.0 * 400));
  // The equator about half-way down; 80 degrees near the edges; the poles on them.
  EXPECT_NEAR(ProjectOnWorldMap(0.0, 0.0, map, kMercator).y, 323 / 2, 3);
  EXPECT_LT(ProjectOnWorldMap(0.0, 80.0, map, kMercator).y, 323 / 10);
  EXPECT_GT(ProjectOnWorldMap(0.0, -80.0, map, kMercator).y, 323 * 9 / 10);
  EXPECT_EQ(ProjectOnWorldMap(0.0, 90.0, map, kMercator).y, 0);
  EXPECT_EQ(ProjectOnWorldMap(0.0, -95.0, map, kMercator).y, 323);
  // Far outside the map: clamped to its edges.
  EXPECT_EQ(ProjectOnWorldMap(-400.0, 0.0, map, kMercator).x, 410);
  // Equirectangular: the middle of the picture is 0, 0.
  const POINT centre = ProjectOnWorldMap(0.0, 0.0, RECT{0, 0, 360, 180}, kFlat);
  EXPECT_EQ(centre.x, 180);
  EXPECT_EQ(centre.y, 90);
}

TEST(EarthquakeProjection, ATappedPointTurnsBackIntoItsPosition) {
  struct Case {
    double latitude, longitudeWest;
  } cases[] = {{0, 0}, {51.5, 0.12}, {-33.9, -151.2}, {64.1, 21.9}, {-54.8, 68.3}};
  for (const CEarthquakeMapCalibration& calibration : {kMercator, kFlat}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(calibration.m_nProjection) + ": " + std::to_string(c.latitude));
      const POINT p = ProjectOnWorldMap(c.longitudeWest, c.latitude, RECT{0, 0, 800, 646}, calibration);
      double longitudeWest = 0, latitude = 0;
      UnprojectFromWorldMap(p.x, p.y, 800, 646, calibration, &longitudeWest, &latitude);
      // Within the pixel the point was truncated to.
      EXPECT_NEAR(latitude, c.latitude, 0.6);
      EXPECT_NEAR(longitudeWest, c.longitudeWest, 0.6);
    }
  }
}

TEST(EarthquakeProjection, CirclesGrowWithMagnitudeWithinBounds) {
  struct Case {
    double magnitude;
    bool zoomed;
    int radius;
  } cases[] = {{2.5, false, 1}, {4.0, false, 1}, {6.0, false, 7}, {6.0, true, 14},
               {4.0, true, 2},  {9.5, false, kMaxQuakeRadius}, {1e9, false, kMaxQuakeRadius}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    EXPECT_EQ(QuakeRadius(c.magnitude, c.zoomed), c.radius);
  }
}

// ---- The container -------------------------------------------------------------------------

// A sub-view that records what reaches it and takes keys as told.
class Probe : public CNVConsoleView {
 public:
  bool GetHeading(int, CNVConsoleHeading&) override { return true; }
  bool GetTitle(SharedString&) override { return true; }
  bool GetIconIndex(int&) override { return true; }
  void Paint(HINSTANCE, HWND, HDC, const RECT&, int state) override { painted = state; }
  void GenerateCache(HINSTANCE, HWND, HDC, const RECT&, int*, bool, CWeatherForecast**, int,
                     CTouchTargetList*) override {}
  bool IsAvailable(CWeatherForecast*) override { return true; }
  void Activate(HINSTANCE, HWND, HDC, const RECT&, int state) override {
    ++activations;
    activatedWith = state;
  }
  void Deactivate(int) override { ++deactivations; }
  bool OnKeyLeft(int* state, int) override { return takesKeys && (*state += 1, true); }
  bool OnKeyRight(int* state, int) override { return takesKeys && (*state += 1, true); }
  bool OnAction(HWND, int*) override { return takesAction; }
  bool takesKeys = false;
  bool takesAction = false;
  int activations = 0, deactivations = 0, painted = -1, activatedWith = -1;
};

class EarthquakesTab : public ::testing::Test {
 protected:
  void SetUp() override {
    auto map = std::make_unique<Probe>();
    auto list = std::make_unique<Probe>();
    map_ = map.get();
    list_ = list.get();
    tab_ = std::make_unique<CNVConsoleViewEarthquakes>(std::move(map), std::move(list));
    ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
  }
  void TearDown() override { ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1); }
  std::unique_ptr<CNVConsoleViewEarthquakes> tab_;
  Probe* map_ = nullptr;
  Probe* list_ = nullptr;
};

TEST_F(EarthquakesTab, KeysStepBetweenMapAndListAsTheSettingsSay) {
  // Right on the map with steps inside views off: the shell's next tab, unseen by the map.
  map_->takesKeys = true;
  int state = PackState(3, 0);
  EXPECT_FALSE(tab_->OnKeyRight(&state, 0));
  EXPECT_EQ(state, PackState(3, 0));
  // With the setting on the map sees it first and keeps it.
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  EXPECT_TRUE(tab_->OnKeyRight(&state, 0));
  EXPECT_EQ(state, PackState(4, 0));
  // A key the map does not use goes on to the list, with a fresh sub-state.
  map_->takesKeys = false;
  EXPECT_TRUE(tab_->OnKeyRight(&state, 0));
  EXPECT_EQ(state, PackState(0, 1));
  EXPECT_EQ(map_->deactivations, 1);
  // The list is the last: Right is the shell's; Left goes back to the map.
  EXPECT_FALSE(tab_->OnKeyRight(&state, 0));
  EXPECT_TRUE(tab_->OnKeyLeft(&state, 0));
  EXPECT_EQ(state, PackState(0, 0));
  // Left on the map that it does not use: the shell's, with sub-state 0.
  state = PackState(7, 0);
  EXPECT_FALSE(tab_->OnKeyLeft(&state, 0));
  EXPECT_EQ(state, PackState(0, 0));
  // Next steps to the list only with the setting.
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
  EXPECT_FALSE(tab_->OnNext(&state));
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  EXPECT_TRUE(tab_->OnNext(&state));
  EXPECT_EQ(state, PackState(0, 1));
  EXPECT_FALSE(tab_->OnNext(&state));
}

TEST_F(EarthquakesTab, AStateOfAllBitsResolvesToTheLastSubViewAndPaintSwitchesOnce) {
  EXPECT_TRUE(tab_->IsInSubView(-1));
  EXPECT_TRUE(tab_->ShowsDoneButton(-1));
  EXPECT_FALSE(tab_->ShowsTabBar(-1));
  tab_->Paint(nullptr, nullptr, nullptr, RECT{0, 0, 10, 10}, -1);
  EXPECT_EQ(list_->activations, 1);
  EXPECT_EQ(list_->painted, 0xFFF);
  tab_->Paint(nullptr, nullptr, nullptr, RECT{0, 0, 10, 10}, -1);
  EXPECT_EQ(list_->activations, 1) << "no second switch while the index stays";
  tab_->Paint(nullptr, nullptr, nullptr, RECT{0, 0, 10, 10}, PackState(2, 0));
  EXPECT_EQ(list_->deactivations, 1);
  EXPECT_EQ(map_->activations, 1);
  EXPECT_EQ(tab_->m_nActiveSubView, 0);
  // Back from the list returns to the map.
  int state = PackState(5, 1);
  EXPECT_TRUE(tab_->OnBack(&state));
  EXPECT_EQ(state, 0);
  EXPECT_FALSE(tab_->OnBack(&state));
}

TEST_F(EarthquakesTab, EnterThatASubViewDoesNotUseReturnsToTheMap) {
  int state = PackState(4, 1);
  EXPECT_TRUE(tab_->OnAction(nullptr, &state));
  EXPECT_EQ(state, PackState(0, 0));
  map_->takesAction = true;
  state = PackState(4, 0);
  EXPECT_TRUE(tab_->OnAction(nullptr, &state));
  EXPECT_EQ(state, PackState(4, 0));
}

// The shell hands Deactivate the state it recorded when it last painted the tab; a switch inside
// the tab may have come after. Whatever it names, the sub-view on screen is the one hidden.
TEST(ContainerTabs, LeavingATabHidesTheSubViewOnScreen) {
  struct Case {
    const char* tab;
    int shown;  // the sub-view switched to after the first
  };
  for (const Case& c : {Case{"earthquakes", 1}, Case{"metar", 1}, Case{"metar", 2}}) {
    SCOPED_TRACE(std::string(c.tab) + " " + std::to_string(c.shown));
    std::vector<Probe*> probes;
    std::unique_ptr<CNVConsoleViewContainer> tab;
    if (std::string(c.tab) == "earthquakes") {
      auto map = std::make_unique<Probe>(), list = std::make_unique<Probe>();
      probes = {map.get(), list.get()};
      tab = std::make_unique<CNVConsoleViewEarthquakes>(std::move(map), std::move(list));
    } else {
      tab = std::make_unique<CNVConsoleViewMetar>();
      for (int i = 0; i < 3; ++i) {
        auto probe = std::make_unique<Probe>();
        probes.push_back(probe.get());
        ASSERT_TRUE(tab->AddSubView(std::move(probe)));
      }
    }
    const RECT area{0, 0, 10, 10};
    tab->Paint(nullptr, nullptr, nullptr, area, PackState(0, 0));
    tab->Paint(nullptr, nullptr, nullptr, area, PackState(0, c.shown));
    ASSERT_EQ(probes[(size_t)c.shown]->activations, 1);
    tab->Deactivate(PackState(0, 0));
    EXPECT_EQ(probes[(size_t)c.shown]->deactivations, 1) << "the sub-view shown stays on screen";
  }
}

LRESULT CALLBACK Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp);

HWND QuietWindow() {
  SetSignallingProgram(NVProgram_Skyloom);
  RegisterWindowMessages();
  WNDCLASSW wc{};
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = u"EarthquakesTestWindow";
  RegisterClassW(&wc);
  return CreateWindowW(u"EarthquakesTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The METAR map and report both hold a station index: the station a person chose stays the one
// lit on the map and the one the report shows, whichever way they go between the two.
TEST(MetarTabAlone, TheChosenStationStaysAcrossSwitches) {
  CNVConsoleViewMetar tab;
  Probe* probes[3] = {};
  for (Probe*& probe : probes) {
    auto made = std::make_unique<Probe>();
    probe = made.get();
    ASSERT_TRUE(tab.AddSubView(std::move(made)));
  }
  const RECT area{0, 0, 10, 10};
  // The first display: the map's own state (the location's active station) is what it paints.
  tab.Paint(nullptr, nullptr, nullptr, area, PackState(2, 0));
  EXPECT_EQ(probes[0]->activatedWith, 2);
  EXPECT_EQ(probes[0]->painted, 2);
  tab.Paint(nullptr, nullptr, nullptr, area, PackState(3, 1));
  EXPECT_EQ(probes[1]->activatedWith, 3);
  EXPECT_EQ(probes[1]->painted, 3);

  // Back, Left and Enter from the report return to the map on the same station; from the list
  // (which keeps no station) the map starts at the first.
  int state = PackState(3, 1);
  EXPECT_TRUE(tab.OnBack(&state));
  EXPECT_EQ(state, PackState(3, 0));
  state = PackState(3, 1);
  EXPECT_TRUE(tab.OnKeyLeft(&state, 0));
  EXPECT_EQ(state, PackState(3, 0));
  state = PackState(3, 1);
  EXPECT_TRUE(tab.OnAction(nullptr, &state));
  EXPECT_EQ(state, PackState(3, 0));
  state = PackState(3, 2);
  EXPECT_TRUE(tab.OnBack(&state));
  EXPECT_EQ(state, PackState(0, 0));

  // The tab's menu: the report of the station lit on the map; the list and the map afresh from
  // the list.
  HWND window = QuietWindow();
  ASSERT_TRUE(window);
  CWeatherForecast location;
  consoletest::ListedLocations listed{&location};
  location.m_Index = 1;
  tab.m_pLocation = &location;
  struct Case {
    int state, command;
    LPARAM posted;
  } cases[] = {{PackState(2, 0), NV_METAR_CMD_STATION, PackState(2, 1)},
               {PackState(2, 1), NV_METAR_CMD_MAP, PackState(2, 0)},
               {PackState(2, 0), NV_METAR_CMD_LIST, PackState(0, 2)},
               {PackState(2, 2), NV_METAR_CMD_STATION, PackState(0, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.command));
    ASSERT_TRUE(tab.OnCommand(c.state, window, (WPARAM)c.command, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, m_NV_Msg_LocationAndSelectedTabChanged,
                             m_NV_Msg_LocationAndSelectedTabChanged, PM_REMOVE));
    EXPECT_EQ(msg.wParam, (WPARAM)PackState(NV_VIEW_METAR, 1));
    EXPECT_EQ(msg.lParam, c.posted);
  }
  tab.m_pLocation = nullptr;
  DestroyWindow(window);
}

TEST(EarthquakesTabAlone, WithoutKeptQuakesOnlyTheMapIsThere) {
  CNVConsoleViewEarthquakes tab(std::make_unique<Probe>(), nullptr);
  EXPECT_EQ(tab.SubViewCount(), 1);
  int state = PackState(2, 1);
  EXPECT_FALSE(tab.IsInSubView(state)) << "index 1 resolves to the map";
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  EXPECT_FALSE(tab.OnNext(&state));
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
  EXPECT_TRUE(tab.IsLocationIndependent());
  EXPECT_FALSE(tab.ShowsLocationMenu());
}

LRESULT CALLBACK Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST(EarthquakesTabAlone, SwitchCommandsKeepTheSelectedLocation) {
  HWND window = QuietWindow();
  ASSERT_TRUE(window);
  CNVConsoleViewEarthquakes tab(std::make_unique<Probe>(), std::make_unique<Probe>());
  const std::pair<int, int> commands[] = {{31120, 0}, {31122, 0}, {31121, 1}, {31123, 1}};
  for (const auto& [command, chosen] : commands) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(tab.OnCommand(0, window, (WPARAM)command, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window, m_NV_Msg_LocationAndSelectedTabChanged,
                             m_NV_Msg_LocationAndSelectedTabChanged, PM_REMOVE));
    // View type 6; location 255, "not given".
    EXPECT_EQ(msg.wParam, (WPARAM)(6 * 4096 + 255));
    EXPECT_EQ(msg.lParam, (LPARAM)chosen);
  }
  EXPECT_FALSE(tab.OnCommand(0, window, 31124 + 1000, 0));
  DestroyWindow(window);
}

TEST(MetarTabAlone, ALocationWithoutStationsStaysOnTheMap) {
  // The location outlives the tab, which asks it for its index as the tab goes.
  CWeatherForecast location;
  auto tab = CreateConsoleView(NV_VIEW_METAR);
  auto* metar = dynamic_cast<CNVConsoleViewMetar*>(tab.get());
  ASSERT_NE(metar, nullptr);
  EXPECT_EQ(metar->SubViewCount(), 3);
  CWeatherForecast* locations[] = {&location};
  consoletest::ListedLocations listed{&location};
  int state = PackState(3, 2);
  metar->GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 10, 10}, &state, false, locations, 1, nullptr);
  // The map, which takes a new location's active station as its state.
  EXPECT_EQ(state, PackState(location.m_ActiveStation, 0));
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, true, 1);
  EXPECT_FALSE(metar->OnKeyRight(&state, 0));
  EXPECT_FALSE(metar->OnNext(&state));
  ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
  // Left on the map leaves the state as it was.
  state = PackState(3, 0);
  EXPECT_FALSE(metar->OnKeyLeft(&state, 0));
  EXPECT_EQ(state, PackState(3, 0));
}

// ---- The world map and the list -------------------------------------------------------------

class EarthquakeMap : public ::testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kInstall + u"\\NV_ENU.dll"));
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NVResQVGA.dll", kInstall + u"\\NVResQVGA.dll"));
    DataPaths().Load();
    NVUpdateOptions().Load(nullptr);
    ConsoleSettings().SetViewSettings(SLVIEW_QMAP_NO_PANEL | SLVIEW_QMAP_ZOOM | SLVIEW_QMAP_LOCATION_ICONS, false, 1);
    EarthquakeList().Clear();
    ASSERT_TRUE(reference_.Init(nullptr, 4, 4, true, RGB(255, 255, 255)));
  }
  void TearDown() override { EarthquakeList().Clear(); }

  void Store(std::initializer_list<CEarthquake> quakes) {
    CEarthquakeList list;
    for (const CEarthquake& quake : quakes) ASSERT_TRUE(list.Add(quake));
    ASSERT_TRUE(SaveEarthquakes(list, false));
  }

  void Generate(CNVConsoleViewEarthquakeMap& view, int state, int width = 240, int height = 250) {
    int s = state;
    view.m_rcView = RECT{0, 20, width, 20 + height};
    view.GenerateCache(nullptr, nullptr, reference_.GetDC(), view.m_rcView, &s, false, nullptr, 0, nullptr);
  }

  TMyHdc reference_;
};

TEST_F(EarthquakeMap, KeysMoveTheSelectionWithinTheList) {
  Store({Quake(10, 20, 5.0, u"A"), Quake(-20, 100, 6.0, u"B"), Quake(35, -140, 7.1, u"C")});
  CNVConsoleViewEarthquakeMap view;
  Generate(view, 0);
  int state = 0;
  EXPECT_FALSE(view.OnKeyUp(&state, 0));
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(view.OnKeyDown(&state, 0));
  EXPECT_TRUE(view.OnKeyDown(&state, 0));
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(view.OnKeyDown(&state, 0));
  EXPECT_EQ(state, 2);
  // A stale index beyond the list selects the last quake.
  Generate(view, 99);
  EXPECT_EQ(view.Selected(), 2);
}

TEST_F(EarthquakeMap, EachQuakeOnTheMapIsTappableAndFollowsTheMap) {
  Store({Quake(10, 20, 5.0, u"A"), Quake(89.9, 0, 5.0, u"on the top edge"), Quake(-20, 100, 6.0, u"B")});
  CNVConsoleViewEarthquakeMap view;
  Generate(view, 0);
  ASSERT_TRUE(view.HasMap());
  // The quake on the top edge is neither drawn nor tappable.
  ASSERT_EQ(view.Targets().GetCount(), 2);
  const CTouchTarget* first = view.Targets().GetItem(0);
  EXPECT_EQ(first->m_nParam3, PackState(0, 0));
  EXPECT_EQ(first->m_nParam4, PackState(0, 1));
  // The target lies where the quake is painted: map origin and view offset applied.
  double longitudeWest = 0, latitude = 0;
  ASSERT_TRUE(view.PositionAtPoint(first->m_nPointX - view.m_rcView.left, first->m_nPointY - view.m_rcView.top,
                                   &longitudeWest, &latitude));
  EXPECT_NEAR(latitude, 10, 1.5);
  EXPECT_NEAR(longitudeWest, 20, 1.5);
}

TEST_F(EarthquakeMap, APanelOverTheMapKeepsTheSelectedQuakeAboveIt) {
  // A quake far south on a landscape view where the map takes the whole height.
  Store({Quake(-60, 0, 6.0, u"South")});
  CNVConsoleViewEarthquakeMap view;
  view.m_rcView = RECT{0, 0, 320, 200};
  int state = 0;
  view.GenerateCache(nullptr, nullptr, reference_.GetDC(), view.m_rcView, &state, true, nullptr, 0, nullptr);
  ASSERT_TRUE(view.HasMap());
  EXPECT_FALSE(view.PanelBelowMap());
  EXPECT_GT(view.Scroll().y, 0);
  // The tap target moved up with the map.
  ASSERT_EQ(view.Targets().GetCount(), 1);
  const POINT target{view.Targets().GetItem(0)->m_nPointX, view.Targets().GetItem(0)->m_nPointY};
  EXPECT_LE(target.y, 200 - ScaleY(60) - ScaleY(20) + 1);
}

TEST(EarthquakeList, RowsReadAsTheColumnsSay) {
  UnitSettings().m_DistanceUnits = DISTANCE_KM;
  CEarthquake quake = Quake(0, 0, 6.54, u"Null Island");
  EXPECT_EQ(Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 2)), "6.5");
  EXPECT_EQ(Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 3)), "Null Island");
  // Latitude 0 is North, longitude 0 West.
  EXPECT_EQ(Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 6)), "0.0\u00B0N");
  EXPECT_EQ(Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 5)), "0.0\u00B0W");
  quake.m_Longitude = -120.5f;
  EXPECT_EQ(Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 5)), "120.5\u00B0E");
  // The depth in the user's distance unit.
  const std::string km = Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 4));
  UnitSettings().m_DistanceUnits = DISTANCE_MILES;
  const std::string miles = Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 4));
  EXPECT_NE(km, miles);
  EXPECT_NE(miles.find('6'), std::string::npos) << miles;
  UnitSettings().m_DistanceUnits = DISTANCE_KM;
}

// How far away and how deep a quake lies reads in full however far: the ">7 miles" cap is
// visibility's alone. The map's panel and the list's depth column read alike.
TEST(EarthquakeList, DistancesAndDepthsShowTheirValueBeyondTheVisibilityCap) {
  struct Case {
    int unit;
    double km;
    const char* text;  // the start of what shows
  } const cases[] = {{DISTANCE_KM, 98.0, "98 "}, {DISTANCE_KM, 660.0, "660 "}, {DISTANCE_MILES, 98.0, "61 "},
                     {DISTANCE_KM, 5.0, "5 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.km));
    UnitSettings().m_DistanceUnits = c.unit;
    const std::string distance = Utf8(quaketext::DistanceText(c.km));
    EXPECT_EQ(distance.rfind(c.text, 0), 0u) << distance;
    CEarthquake quake = Quake(0, 0, 6.0, u"Deep");
    quake.m_Depth = (float)c.km;
    EXPECT_EQ(Utf8(CNVConsoleViewEarthquakeList::CellText(quake, 4)), distance);
  }
  UnitSettings().m_DistanceUnits = DISTANCE_KM;
}

TEST(EarthquakeList, SortingPutsTheGreaterFirstForANegativeKey) {
  EarthquakeList().Clear();
  ASSERT_TRUE(EarthquakeList().Add(Quake(10, 20, 5.0, u"Beta")));
  ASSERT_TRUE(EarthquakeList().Add(Quake(-20, 100, 6.0, u"Alpha")));
  ASSERT_TRUE(EarthquakeList().Add(Quake(35, -140, 6.0, u"Gamma")));
  struct Case {
    LPARAM a, b, key;
    int result;
  } cases[] = {
      {0, 1, 3, -1},  {1, 0, 3, 1},   {0, 1, -3, 1},  // magnitudes, ascending and descending
      {1, 2, 3, 0},   {2, 1, 3, 0},                   // equal magnitudes compare equal
      {0, 1, 4, 1},   {1, 0, -4, 1},                  // places, ordinal
      {0, 1, 7, 1},   {0, 2, 7, -1},                  // latitudes
      {0, 0, 3, 0},   {0, 9, 3, 0}, {0, 1, 0, 0}, {0, 1, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.key));
    EXPECT_EQ(CNVConsoleViewEarthquakeList::CompareRows(c.a, c.b, c.key), c.result);
  }
  EarthquakeList().Clear();
}

}  // namespace
