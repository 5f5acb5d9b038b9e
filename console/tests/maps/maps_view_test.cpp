// The Maps view without the console around it, on map pictures and frames in the device's cache:
// which image shows, zoom and pan limits, the thumbnail strip, the frame loop driven by the
// test's own ticks, the animation control's buttons, full-screen and the delay menu.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "console/tests/support/listed_locations_testutil.h"
#include "core/records/ConsoleSettings.h"
#include "console/tests/support/maps_testutil.h"
#include "console/views/maps/NVConsoleViewMaps.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/BaseOptions.h"
#include "core/tests/support/fonts_testutil.h"
#include "platform/menu/menu.h"
#include "platform/testing/testing.h"

namespace {

const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";
constexpr int kWidth = 240;
constexpr int kHeight = 250;

class MapsView : public ::testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kInstall + u"\\NV_ENU.dll"));
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NVResQVGA.dll", kInstall + u"\\NVResQVGA.dll"));
    DataPaths().Load();
    BaseOptions().m_ThumbnailSize = 32;
    ConsoleSettings().m_nAnimatedDelay = 500;
    ConsoleSettings().SetViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, false, 1);
    ASSERT_TRUE(reference_.Init(nullptr, 4, 4, true, RGB(255, 255, 255)));
  }

  // The location's maps as the location loader reads them.
  void MakeLocation(int maps) {
    // The list lets go of the location it lists before that location goes: a list made while
    // the old one stood would give the freed location back to the list when it ends.
    view_.reset();
    listed_.reset();
    location_ = std::make_unique<CWeatherForecast>();
    location_->SetCityCode(u"MAPT");
    location_->m_Index = 0;
    listed_ = std::make_unique<consoletest::ListedLocations>(std::vector<CWeatherForecast*>{location_.get()});
    for (int i = 0; i < maps; ++i) {
      CMapImage* map = location_->AddMap();
      (void)map->LoadURLAndEnable();
      (void)map->LoadDisplaySettings();
    }
    view_ = std::make_unique<CNVConsoleViewMaps>();
  }

  int Generate(int state) {
    CWeatherForecast* locations[] = {location_.get()};
    view_->m_rcView = RECT{0, 20, kWidth, 20 + kHeight};
    view_->GenerateCache(nullptr, nullptr, reference_.GetDC(), view_->m_rcView, &state, false, locations, 1, nullptr);
    return state;
  }

  void TearDown() override {
    view_.reset();
    listed_.reset();
  }

  std::unique_ptr<CWeatherForecast> location_;
  std::unique_ptr<consoletest::ListedLocations> listed_;
  std::unique_ptr<CNVConsoleViewMaps> view_;
  TMyHdc reference_;
};

TEST_F(MapsView, ADisabledFirstImageGivesWayToTheFirstEnabledOne) {
  mapstest::WriteMap("MAPT", 0, false);
  mapstest::WriteMap("MAPT", 1, true);
  MakeLocation(2);
  EXPECT_TRUE(view_->IsAvailable(location_.get()));
  EXPECT_EQ(Generate(0), 1);
  EXPECT_EQ(view_->CurrentMap(), 1);
  // One enabled image: no thumbnail strip.
  EXPECT_FALSE(view_->HasStrip());
  // Without any enabled image the tab is skipped.
  mapstest::WriteMap("MAPT", 1, false);
  MakeLocation(2);
  EXPECT_FALSE(view_->IsAvailable(location_.get()));
  EXPECT_FALSE(view_->IsAvailable(nullptr));
}

TEST_F(MapsView, ZoomStepsAndPanningKeepThePictureOverTheCentre) {
  mapstest::WriteMap("MAPT", 0, true);
  mapstest::WriteMap("MAPT", 1, true);
  MakeLocation(2);
  Generate(0);
  EXPECT_TRUE(view_->HasStrip());
  CMapImage* map = location_->GetMap(view_->CurrentMap());
  ASSERT_NE(map, nullptr);
  int state = 0;
  EXPECT_TRUE(view_->OnKeyUp(&state, 0));
  EXPECT_TRUE(view_->OnKeyUp(&state, 0));
  EXPECT_NEAR(map->GetDisplayZoom(), 1.1025, 1e-9);
  map->SetDisplayZoom(1.0);
  EXPECT_TRUE(view_->OnKeyDown(&state, 0));
  EXPECT_NEAR(map->GetDisplayZoom(), 0.952380952, 1e-9);
  // Zooming out without end stops at the smallest zoom.
  for (int i = 0; i < 200; ++i) (void)view_->OnKeyDown(&state, 0);
  EXPECT_GE(map->GetDisplayZoom(), NV_MAPS_MIN_ZOOM);
  map->SetDisplayZoom(1.0);
  map->SetDisplayX(0);
  map->SetDisplayY(0);
  // A drag far to the left: the picture's right edge stops at the view's centre.
  bool consumed = false;
  EXPECT_TRUE(view_->LButtonDown(nullptr, 120, 60, &state, &consumed));
  EXPECT_TRUE(view_->MouseMove(nullptr, -2000, 60, &state));
  EXPECT_TRUE(view_->LButtonUp(nullptr, -2000, 60, &state));
  Generate(0);
  EXPECT_EQ(map->GetDisplayX() + (int)(kWidth * map->GetDisplayZoom()), kWidth / 2);
}

TEST_F(MapsView, TheFrameLoopHoldsTheNewestFrameThreeTimesAsLong) {
  mapstest::WriteMap("MAPT", 0, true, 8, 5);
  MakeLocation(1);
  Generate(0);
  EXPECT_EQ(CNVConsoleViewMaps::FrameIndex(), 5) << "the loop starts at the newest frame";
  view_->StartAnimation();
  ASSERT_TRUE(view_->IsPlaying());
  std::string shown;
  for (int tick = 0; tick < 12; ++tick) {
    view_->AnimationTick();
    Generate(0);
    shown += std::to_string(CNVConsoleViewMaps::FrameIndex());
  }
  EXPECT_EQ(shown, "670123455567");
  view_->StopAnimation();
  EXPECT_FALSE(view_->IsPlaying());
}

// A stored frame count far beyond what a map keeps reads as not stored (8): the view, asked for a
// frame the cache lacks, tries the frames it counts and shows one at once, where it once tried
// frame after frame up to 2^31.
TEST_F(MapsView, AStoredFrameCountBeyondItsRangeIsShownAtOnce) {
  mapstest::WriteMap("MAPT", 0, true, 8, 5);
  const std::u16string key = mapstest::MapKey(u"MAPT", 0);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AnimateTotalImages", 2147483647u));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AnimateCurrent", 100u));
  MakeLocation(1);
  EXPECT_EQ(location_->GetMap(0)->m_AnimateTotalImages, 8);
  Generate(0);
  EXPECT_GE(CNVConsoleViewMaps::FrameIndex(), 0);
  EXPECT_LT(CNVConsoleViewMaps::FrameIndex(), 8);
}

TEST_F(MapsView, FrameCountsAndIndexesStayInRange) {
  struct Case {
    int frame, count, wrapped;
  } cases[] = {{8, 8, 0}, {-1, 8, 7}, {-9, 8, 7}, {3, 8, 3}, {5, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(CNVConsoleViewMaps::WrapFrame(c.frame, c.count), c.wrapped);
  CMapImage map;
  map.m_AnimateTotalImages = 0;
  EXPECT_EQ(CNVConsoleViewMaps::FrameCount(map), 8);
  map.m_AnimateTotalImages = -3;
  EXPECT_EQ(CNVConsoleViewMaps::FrameCount(map), 8);
  map.m_AnimateTotalImages = 4;
  EXPECT_EQ(CNVConsoleViewMaps::FrameCount(map), 4);
}

TEST_F(MapsView, TheControlsFifthsPlayStopAndStep) {
  mapstest::WriteMap("MAPT", 0, true, 8, 5);
  MakeLocation(1);
  Generate(0);
  const RECT control = view_->ControlRect();
  ASSERT_GT(control.right - control.left, 0) << "an animated image has its control";
  const int labelEnd = control.right - control.left;
  const int faceLeft = control.right - (control.right - control.left - labelEnd);
  (void)faceLeft;
  int state = 0;
  bool consumed = false;
  // The face sits at the control's right end; its leftmost fifth toggles play.
  const int faceWidth = 100;  // the face's 96-DPI width
  const int face = control.right - faceWidth;
  EXPECT_TRUE(view_->LButtonDown(nullptr, face + 5, control.top + 5, &state, &consumed));
  EXPECT_TRUE(view_->IsPlaying());
  EXPECT_TRUE(view_->LButtonDown(nullptr, face + 5, control.top + 5, &state, &consumed));
  EXPECT_FALSE(view_->IsPlaying());
  // The second fifth goes back one frame; the rightmost fifth shows the newest.
  EXPECT_TRUE(view_->LButtonDown(nullptr, face + 25, control.top + 5, &state, &consumed));
  EXPECT_EQ(CNVConsoleViewMaps::FrameIndex(), 4);
  EXPECT_TRUE(view_->LButtonDown(nullptr, face + 65, control.top + 5, &state, &consumed));
  EXPECT_EQ(CNVConsoleViewMaps::FrameIndex(), 6) << "the oldest frame follows the newest";
  EXPECT_TRUE(view_->LButtonDown(nullptr, face + 95, control.top + 5, &state, &consumed));
  EXPECT_EQ(CNVConsoleViewMaps::FrameIndex(), 5);
}

TEST_F(MapsView, AFullScreenStateKeepsTheImage) {
  mapstest::WriteMap("MAPT", 0, true);
  mapstest::WriteMap("MAPT", 1, true);
  MakeLocation(2);
  EXPECT_EQ(Generate(1), 1);
  EXPECT_FALSE(view_->m_bFullScreen);
  EXPECT_EQ(Generate(NV_MAPS_STATE_FULL_SCREEN), 1);
  EXPECT_TRUE(view_->m_bFullScreen);
  EXPECT_FALSE(view_->ShowsTabBar(1));
  EXPECT_FALSE(view_->ShowsHeading(1));
  EXPECT_EQ(Generate(NV_MAPS_STATE_FULL_SCREEN), 1);
  EXPECT_FALSE(view_->m_bFullScreen);
}

TEST_F(MapsView, TheDelayMenuChecksTheDelayInUse) {
  mapstest::WriteMap("MAPT", 0, true, 4, 1);
  MakeLocation(1);
  Generate(0);
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(view_->AddOptionsMenuItems(0, menu));
  HMENU delays = nullptr;
  for (int i = 0; i < GetMenuItemCount(menu) && !delays; ++i) delays = GetSubMenu(menu, i);
  ASSERT_NE(delays, nullptr);
  ASSERT_EQ(GetMenuItemCount(delays), 20);
  for (int i = 0; i < 20; ++i) {
    const bool checked = (GetMenuState(delays, (UINT)i, MF_BYPOSITION) & MF_CHECKED) != 0;
    EXPECT_EQ(checked, i == 1) << (i + 1) * 250 << " ms";
  }
  DestroyMenu(menu);
  // A chosen delay is stored; one beyond the items' range is brought into it.
  EXPECT_TRUE(view_->OnOptionsCommand(0, nullptr, NV_MAPS_CMD_DELAY_FIRST + 3, 0));
  EXPECT_EQ(ConsoleSettings().m_nAnimatedDelay, 1000);
  EXPECT_TRUE(view_->OnOptionsCommand(0, nullptr, NV_MAPS_CMD_DELAY_LAST, 0));
  EXPECT_EQ(ConsoleSettings().m_nAnimatedDelay, NV_MAPS_MAX_DELAY);
  ConsoleSettings().m_nAnimatedDelay = 500;
}

}  // namespace
