// The headless screen: size, depth and resolution from the device settings.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

void SetPlatformDword(LPCWSTR name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

struct Caps {
  int dpiX, dpiY, width, height, bits;
};

Caps ScreenCaps() {
  HDC dc = GetDC(nullptr);
  EXPECT_NE(dc, nullptr);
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
  SetPlatformDword(u"DpiX", 192);
  SetPlatformDword(u"DpiY", 188);
  SetPlatformDword(u"ScreenWidth", 480);
  SetPlatformDword(u"ScreenHeight", 640);
  Caps c = ScreenCaps();
  EXPECT_EQ(c.dpiX, 192);
  EXPECT_EQ(c.dpiY, 188);
  EXPECT_EQ(c.width, 480);
  EXPECT_EQ(c.height, 640);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
  // A value that cannot be a screen's keeps the default.
  SetPlatformDword(u"DpiX", 0);
  EXPECT_EQ(ScreenCaps().dpiX, 96);
}

TEST(Screen, ContextsAreCheckedAndTheLastErrorKept) {
  SetLastError(ERROR_MORE_DATA);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MORE_DATA);
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);  // released
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_EQ(GetDC((HWND)(uintptr_t)0x7FFF0000), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
