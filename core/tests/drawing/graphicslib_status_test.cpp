// The update-status icon: its file and library picture by kind and update stage, the icon drawn
// for a location's update state with its fallbacks, and the status-icon metrics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/UpdateStatusIcon.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace imgtest;

namespace {

const char16_t kQvga[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";
const char16_t kIcons[] = u"\\program files\\quelmor\\nimbova\\bmp\\default\\";
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kUpdated = RGB(0, 200, 0);
const COLORREF kOutdated = RGB(255, 140, 0);
const COLORREF kUpdating = RGB(0, 0, 200);

void Prepare(DWORD dpi, bool withIconFiles) {
  SetScreenDpi(dpi);
  DetectScreenDpi();
  BuildLibrary("library_qvga.txt", kQvga);
  if (withIconFiles) {
    InstallFixture("settings_updated.png", std::u16string(kIcons) + u"settings_updated.PNG");
    InstallFixture("settings_outdated.png", std::u16string(kIcons) + u"settings_outdated.PNG");
    InstallFixture("settings_updating.png", std::u16string(kIcons) + u"settings_updating.PNG");
  }
  DataPaths().Load();
  InitImagingFactory();
}

// A location that takes its current conditions from its own record, downloaded the given
// number of minutes ago, with an update rate of 60 minutes and an expiry of 240.
void LoadLocation(CWeatherForecast& location, int minutesAgo) {
  using namespace loctest;
  const SYSTEMTIME now = Time(2009, 10, 14, 12, 0);
  SetClock(now);
  PutDword(NV_REGISTRY_KEY u"\\Update", u"UpdateType", 0x1F8303EF);
  PutDword(NV_REGISTRY_KEY u"\\Update", u"ExpireCurrentConditions", 240);
  PutDword(NV_REGISTRY_KEY u"\\Update\\Other", u"UpdateRate", 60);
  NVUpdateOptions().Load(nullptr);
  AddLocation(1, u"XXST");
  PutString(Key(u"XXST"), LOCATION_VALUE_CC_TIMESTAMP, Stamp(Plus(now, -minutesAgo)));
  location.m_Index = 0;
  location.Load(nullptr, false);
  location.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  location.m_ForecastSource = 0;
  location.m_HistoricalSource = 0;
}

}  // namespace

TEST(StatusIcon, FileAndPictureByKindAndStage) {
  Prepare(96, false);
  const std::string folder = "\\program files\\quelmor\\nimbova\\bmp\\default\\";
  struct Case {
    int stage;
    int id;
  };
  const Case running[] = {{1, 121}, {2, 160}, {3, 107}, {4, 124},
                          {5, 104}, {6, 127}, {0, 153}, {7, 153}};
  for (const Case& c : running) {
    SetUpdateStage(c.stage);
    int id = 0;
    SharedString path;
    GetUpdateStatusIconFile(1, &id, &path);
    EXPECT_EQ(id, c.id) << c.stage;
    EXPECT_EQ(nvtext::ToUtf8(path.GetText()), folder + "settings_updating.PNG");
    EXPECT_EQ(GetUpdateStage(), c.stage);
  }
  int id = 0;
  SharedString path;
  SetUpdateStage(4);
  GetUpdateStatusIconFile(2, &id, &path);
  EXPECT_EQ(id, 152);
  EXPECT_EQ(nvtext::ToUtf8(path.GetText()), folder + "settings_outdated.PNG");
  EXPECT_EQ(GetUpdateStage(), 4);
  // The up-to-date icon ends the update's stage.
  GetUpdateStatusIconFile(0, &id, &path);
  EXPECT_EQ(id, 150);
  EXPECT_EQ(nvtext::ToUtf8(path.GetText()), folder + "settings_updated.PNG");
  EXPECT_EQ(GetUpdateStage(), 0);
  SetUpdateStage(3);
  GetUpdateStatusIconFile(5, &id, &path);
  EXPECT_EQ(id, 150);
  EXPECT_EQ(GetUpdateStage(), 0);
}

TEST(StatusIcon, HighResolutionFilesCarryVga) {
  Prepare(192, false);
  ASSERT_TRUE(ScreenDpi().highRes);
  int id = 0;
  SharedString path;
  GetUpdateStatusIconFile(2, &id, &path);
  EXPECT_EQ(nvtext::ToUtf8(path.GetText()),
            "\\program files\\quelmor\\nimbova\\bmp\\default\\settings_outdated_vga.PNG");
}

TEST(StatusIcon, KindAndLocationStateChooseTheIcon) {
  Prepare(96, true);
  Canvas canvas(20, 20, kWhite);
  RECT rect = {0, 0, 20, 20};

  DrawUpdateStatusIcon(canvas.dc(), nullptr, 1, &rect);
  EXPECT_EQ(canvas.At(10, 10), kUpdating);
  EXPECT_EQ(canvas.At(8, 8), kUpdating);  // 4 x 4, centred on (10, 10)
  EXPECT_EQ(canvas.At(7, 8), kWhite);
  canvas.Fill(kWhite);
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 0, &rect);
  EXPECT_EQ(canvas.At(10, 10), kUpdated);

  // Kind 2 draws nothing at all.
  canvas.Fill(kWhite);
  std::vector<COLORREF> before = canvas.All();
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 2, &rect);
  EXPECT_EQ(canvas.All(), before);

  // A location whose current conditions are due (level 3) shows the outdated icon.
  CWeatherForecast due;
  LoadLocation(due, 120);
  SYSTEMTIME now;
  GetSystemTime(&now);
  ASSERT_EQ(due.CheckUpdateRequired(now, false, false), 3);
  DrawUpdateStatusIcon(canvas.dc(), &due, 0, &rect);
  EXPECT_EQ(canvas.At(10, 10), kOutdated);

  // Fresh data, or a location that downloads neither current conditions nor a forecast: up to date.
  canvas.Fill(kWhite);
  CWeatherForecast fresh;
  LoadLocation(fresh, 10);
  ASSERT_EQ(fresh.CheckUpdateRequired(now, false, false), 1);
  DrawUpdateStatusIcon(canvas.dc(), &fresh, 0, &rect);
  EXPECT_EQ(canvas.At(10, 10), kUpdated);
  canvas.Fill(kWhite);
  due.m_CurrentConditionsSource = 0;
  DrawUpdateStatusIcon(canvas.dc(), &due, 3, &rect);
  EXPECT_EQ(canvas.At(10, 10), kUpdated);

  // Without a rectangle nothing happens.
  canvas.Fill(kWhite);
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 1, nullptr);
  EXPECT_EQ(canvas.All(), before);
  ReleaseImagingFactory();
}

TEST(StatusIcon, LibraryBitmapThenLibraryPictureWhenTheFileIsMissing) {
  Prepare(96, false);
  Canvas canvas(20, 20, kWhite);
  RECT rect = {0, 0, 20, 20};
  // Running at stage 0: bitmap 153 (test108, red transparent), centred on (10, 10).
  SetUpdateStage(0);
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 1, &rect);
  EXPECT_EQ(canvas.At(8, 9), kWhite);  // the red column
  EXPECT_EQ(canvas.At(9, 9), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(11, 10), RGB(0, 0, 255));

  // Up to date: 150 exists only as a picture, drawn centred with its alpha.
  canvas.Fill(kWhite);
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 0, &rect);
  Rgba p = PatternPixel(4, 2);  // opaque
  EXPECT_EQ(canvas.At(8 + 4, 9 + 2), RGB(p.r, p.g, p.b));
  EXPECT_EQ(canvas.At(7, 9), kWhite);
  ReleaseImagingFactory();
}

TEST(StatusIcon, MetricsFollowTheResolution) {
  Prepare(96, false);
  StatusIconPlace().Lock()->iconRect = {5, 6, 0, 0};
  SIZE size = GetStatusIconSize(false);
  EXPECT_EQ(size.cx, 16);
  EXPECT_EQ(size.cy, 16);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.left, 5);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.top, 6);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, 21);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.bottom, 22);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.left, 0);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.top, 0);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.right, 20);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.bottom, 21);
  GetStatusIconSize(true);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.left, 0);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, 16);
  // A box with a height is left as it is.
  StatusIconPlace().Lock()->boxRect = {1, 2, 3, 4};
  GetStatusIconSize(true);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.right, 3);

  // Drawing puts a wrong size right and brings the rectangle up to date.
  StatusIconPlace().Lock()->iconSize = {20, 20};
  Canvas canvas(4, 4, kWhite);
  RECT rect = {0, 0, 4, 4};
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 2, &rect);
  EXPECT_EQ(StatusIconPlace().Lock()->iconSize.cx, 16);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, 16);
  ReleaseImagingFactory();
}

TEST(StatusIcon, HighResolutionMetricsAndCentre) {
  Prepare(192, true);
  SIZE size = GetStatusIconSize(true);
  EXPECT_EQ(size.cx, 32);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, 32);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.right, 8 + 32);
  EXPECT_EQ(StatusIconPlace().Lock()->boxRect.bottom, 2 + 8 + 32);

  // The centre moves up and left by one: the 4 x 4 icon covers 7..10 around (9, 9).
  BuildLibrary("library_vga.txt", u"\\program files\\quelmor\\nimbova\\NVResVGA.dll");
  InstallFixture("settings_updating.png", std::u16string(kIcons) + u"settings_updating_vga.PNG");
  Canvas canvas(20, 20, kWhite);
  RECT rect = {0, 0, 20, 20};
  DrawUpdateStatusIcon(canvas.dc(), nullptr, 1, &rect);
  EXPECT_EQ(canvas.At(7, 7), kUpdating);
  EXPECT_EQ(canvas.At(10, 10), kUpdating);
  EXPECT_EQ(canvas.At(11, 11), kWhite);
  EXPECT_EQ(canvas.At(6, 7), kWhite);
  ReleaseImagingFactory();
}
