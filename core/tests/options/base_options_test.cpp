// CBaseOptions, the screen DPI and the DPI scaling rule. Each test runs in a process of its
// own, so the program-wide DPI values start unknown.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Writes both axes first and clears the detected x last, so the next detection meets the new pair.
// An ASSERT that fails here ends the helper, not the calling test, which would then run on with
// the old DPI.
void SetScreenDpi(DWORD x, DWORD y) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiX", x));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiY", y));
  // Forget what an earlier detection found, so the next one reads the screen again.
  ScreenDpi().x = 0;
}

void PutDword(LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, name, value));
}

void PutString(LPCWSTR name, LPCWSTR value) {
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, name, value));
}

// Copies the text while the local SharedString still holds it, so callers compare a string of
// their own.
std::u16string LogFileName() {
  SharedString name = DebugLog().GetFileName();
  return std::u16string(name.GetText());
}

}  // namespace

// A base of 0 means that no detection has run yet. Scaling then returns its argument unchanged,
// negative ones included, instead of dividing by 0.
TEST(ScreenDpi, UnscaledUntilDetected) {
  EXPECT_EQ(ScreenDpi().base, 0);
  EXPECT_EQ(ScaleX(37), 37);
  EXPECT_EQ(ScaleY(-5), -5);
}

// Adding 48, half of 96, before the division rounds to the nearest pixel: 10 at 139 DPI is 1438/96
// = 14, at 140 it is 1448/96 = 15. The same step in x turns highRes on, and the last row shows
// that a y of 131 does not hold it back.
TEST(ScreenDpi, DetectionAndScaling) {
  struct Case {
    DWORD dpiX, dpiY;
    bool highRes;
    int x40, y40, x10;
  } cases[] = {
      {96, 96, false, 40, 40, 10},
      {192, 192, true, 80, 80, 20},
      {139, 96, false, 58, 40, 14},  // (40*139+48)/96 = 58, (10*139+48)/96 = 14
      {140, 131, true, 58, 55, 15},  // (10*140+48)/96 = 15, (40*131+48)/96 = 55
  };
  for (const Case& c : cases) {
    SetScreenDpi(c.dpiX, c.dpiY);
    DetectScreenDpi();
    EXPECT_EQ(ScreenDpi().x, static_cast<int>(c.dpiX));
    EXPECT_EQ(ScreenDpi().y, static_cast<int>(c.dpiY));
    EXPECT_EQ(ScreenDpi().base, 96);
    EXPECT_EQ(ScreenDpi().highRes, c.highRes) << c.dpiX;
    EXPECT_EQ(ScaleX(40), c.x40) << c.dpiX;
    EXPECT_EQ(ScaleY(40), c.y40) << c.dpiY;
    EXPECT_EQ(ScaleX(10), c.x10) << c.dpiX;
  }
}

TEST(ScreenDpi, DetectsOnlyOnce) {
  SetScreenDpi(192, 192);
  DetectScreenDpi();
  // Written directly because SetScreenDpi would also clear the detected x, and the second
  // detection would then read 96.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiX", 96));
  DetectScreenDpi();
  EXPECT_EQ(ScreenDpi().x, 192);
  EXPECT_TRUE(ScreenDpi().highRes);
}

// The folder pointer stays null until Load fills it, so it must not be read as a string before
// then.
TEST(CBaseOptions, DefaultsWhenNothingIsStored) {
  SetScreenDpi(96, 96);
  SetProgramLogFileName(u"NV_test.txt");
  CBaseOptions options;
  EXPECT_EQ(options.m_DebugFolder, nullptr);
  EXPECT_EQ(options.m_Options, 0u);
  EXPECT_TRUE(options.Load(nullptr));
  EXPECT_FALSE(options.m_DisplayFullTimeStampDate);
  EXPECT_EQ(options.m_TempMaxMinLayout, 7);
  EXPECT_EQ(options.m_DownloadedIconSize, 40);
  EXPECT_EQ(options.m_ThumbnailSize, 24);
  EXPECT_FALSE(options.m_Debug);
  ASSERT_NE(options.m_DebugFolder, nullptr);
  EXPECT_EQ(std::u16string(options.m_DebugFolder), u"\\");
  EXPECT_EQ(options.m_Options, 0u);
  EXPECT_EQ(DebugLog().GetMaxSize(), 204800u);
  EXPECT_EQ(LogFileName(), u"\\NV_test.txt");
}

// The two defaults follow different rules. The downloaded icon size is 40 scaled by the DPI, so
// 139 and 140 both give 58. The thumbnail size is one of two fixed values picked by highRes, so it
// jumps from 24 to 40 between them.
TEST(CBaseOptions, IconDefaultsFollowTheScreen) {
  struct Case {
    DWORD dpi;
    int downloadedIconSize, thumbnailSize;
  } cases[] = {{96, 40, 24}, {192, 80, 40}, {139, 58, 24}, {140, 58, 40}};
  for (const Case& c : cases) {
    SetScreenDpi(c.dpi, c.dpi);
    CBaseOptions options;
    options.Load(nullptr);
    EXPECT_EQ(options.m_DownloadedIconSize, c.downloadedIconSize) << c.dpi;
    EXPECT_EQ(options.m_ThumbnailSize, c.thumbnailSize) << c.dpi;
  }
}

TEST(CBaseOptions, StoredValues) {
  SetScreenDpi(192, 192);
  SetProgramLogFileName(u"NV_test.txt");
  // Any nonzero number counts as true, not just 1.
  PutDword(u"DisplayFullTimeStampDate", 2);
  PutDword(u"TempMaxMinLayout", 3);
  PutDword(u"DownloadedIconSize", 50);
  PutDword(u"ThumbnailSize", 30);
  PutDword(u"Debug", 1);
  PutString(u"DebugFolder", u"\\logs");
  PutDword(u"DebugMaxSize", 5000);
  PutDword(u"Options", 5);
  CBaseOptions options;
  options.Load(nullptr);
  EXPECT_TRUE(options.m_DisplayFullTimeStampDate);
  EXPECT_EQ(options.m_TempMaxMinLayout, 3);
  // A stored size is taken as pixels: at 192 DPI 50 stays 50, while the default of 40 would become
  // 80.
  EXPECT_EQ(options.m_DownloadedIconSize, 50);
  EXPECT_EQ(options.m_ThumbnailSize, 30);
  EXPECT_TRUE(options.m_Debug);
  EXPECT_EQ(std::u16string(options.m_DebugFolder), u"\\logs");
  EXPECT_EQ(options.m_Options, 5u);
  EXPECT_EQ(DebugLog().GetMaxSize(), 5000u);
  EXPECT_EQ(LogFileName(), u"\\logs\\NV_test.txt");

  // A later load replaces the folder; 0 for DebugMaxSize keeps the size in force.
  PutString(u"DebugFolder", u"\\logs\\");
  PutDword(u"DebugMaxSize", 0);
  PutDword(u"Debug", 0);
  PutDword(u"DisplayFullTimeStampDate", 0);
  options.Load(nullptr);
  EXPECT_FALSE(options.m_Debug);
  EXPECT_FALSE(options.m_DisplayFullTimeStampDate);
  EXPECT_EQ(std::u16string(options.m_DebugFolder), u"\\logs\\");
  // The folder keeps its trailing backslash as stored, but joining it to the file name adds no
  // second one.
  EXPECT_EQ(LogFileName(), u"\\logs\\NV_test.txt");
  EXPECT_EQ(DebugLog().GetMaxSize(), 5000u);
}

TEST(CBaseOptions, SmallSizesAreRaisedAndOddValuesRead) {
  SetScreenDpi(96, 96);
  PutDword(u"ThumbnailSize", 8);
  // Read as a signed number it falls below the minimum of 16 and is raised to it; as an unsigned
  // one it would pass as a huge size.
  PutDword(u"DownloadedIconSize", 0xFFFFFFFFu);  // reads as -1
  PutDword(u"DebugMaxSize", 0);
  PutString(u"DebugFolder", u"");
  PutDword(u"Options", 0);
  SetProgramLogFileName(u"NV_test.txt");
  CBaseOptions options;
  options.Load(nullptr);
  EXPECT_EQ(options.m_ThumbnailSize, 16);
  EXPECT_EQ(options.m_DownloadedIconSize, 16);
  // With no earlier size set in this process, 0 leaves the log's default of 204800 in force.
  EXPECT_EQ(DebugLog().GetMaxSize(), 204800u);
  // An empty folder that is stored differs from a missing one: it stays empty instead of becoming
  // a backslash, and the log file still lands in the root.
  EXPECT_EQ(std::u16string(options.m_DebugFolder), u"");
  EXPECT_EQ(LogFileName(), u"\\NV_test.txt");
  EXPECT_EQ(options.m_Options, 0u);
}

TEST(CBaseOptions, ValuesOfTheWrongTypeCountAsMissing) {
  SetScreenDpi(96, 96);
  PutString(u"Debug", u"1");
  PutString(u"TempMaxMinLayout", u"2");
  // Converted to a number this would give 100, so the 24 expected below proves that the text is
  // ignored.
  PutString(u"ThumbnailSize", u"100");
  PutDword(u"DebugFolder", 7);
  CBaseOptions options;
  options.Load(nullptr);
  EXPECT_FALSE(options.m_Debug);
  EXPECT_EQ(options.m_TempMaxMinLayout, 7);
  EXPECT_EQ(options.m_ThumbnailSize, 24);
  EXPECT_EQ(std::u16string(options.m_DebugFolder), u"\\");
}
