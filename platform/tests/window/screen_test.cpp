// The headless screen: size, depth and resolution from the device settings.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {


// Checks the screen's metrics through two routes, a device context for the whole screen and
// GetSystemMetrics, which must agree on width and height. The tests write device settings first
// and read afterwards, and each read through ScreenCaps takes and releases its own context.
struct Caps {
  int dpiX, dpiY, width, height, bits;
};

Caps ScreenCaps() {
  HDC dc = GetDC(nullptr);
  // Not ASSERT_NE, which needs a function returning void; after a failure the reads below still
  // run.
  EXPECT_NE(dc, nullptr);
  // The order must match the fields of Caps, which are all int, so a swap would still compile.
  Caps c{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, HORZRES),
         GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, BITSPIXEL)};
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  return c;
}

TEST(Screen, DefaultsWithoutSettings) {
  Caps c = ScreenCaps();
  EXPECT_EQ(c.dpiX, 96);
  EXPECT_EQ(c.dpiY, 96);
  EXPECT_EQ(c.width, 240);
  EXPECT_EQ(c.height, 320);
  EXPECT_EQ(c.bits, 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
}

TEST(Screen, FollowsTheDeviceSettings) {
  // Unequal values, 192 and 188, show up swapped axes.
  nvtest::SetDeviceDword(u"DpiX", 192);
  nvtest::SetDeviceDword(u"DpiY", 188);
  nvtest::SetDeviceDword(u"ScreenWidth", 480);
  nvtest::SetDeviceDword(u"ScreenHeight", 640);
  Caps c = ScreenCaps();
  EXPECT_EQ(c.dpiX, 192);
  EXPECT_EQ(c.dpiY, 188);
  EXPECT_EQ(c.width, 480);
  EXPECT_EQ(c.height, 640);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
  // A value that cannot be a screen's keeps the default.
  nvtest::SetDeviceDword(u"DpiX", 0);
  EXPECT_EQ(ScreenCaps().dpiX, 96);
}

TEST(Screen, ContextsAreCheckedAndTheLastErrorKept) {
  SetLastError(ERROR_MORE_DATA);
  // Expects 240, so no ScreenWidth from another test may remain set.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MORE_DATA);
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);  // released
  // A second release of the same context reports 0, not 1.
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_EQ(GetDC((HWND)(uintptr_t)0x7FFF0000), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
