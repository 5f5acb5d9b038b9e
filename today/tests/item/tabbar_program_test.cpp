// The home-screen item's tab bar in the home screen running as a program of the device, with
// more locations than the strip holds and the last one selected: the strip scrolls so that the
// selected tab is in sight, and the first tab it shows starts whole beside the status icon, at
// QVGA and VGA. Screenshots are kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "today/tests/item/item_test_support.h"

namespace {

using consoletest::Shot;

constexpr int kAttempts = 100;

// Names long enough that seven tabs need about twice the strip; the last is selected.
const char16_t* const kNames[] = {u"Amsterdam", u"Barcelona", u"Copenhagen", u"Dubrovnik",
                                  u"Edinburgh", u"Frankfurt", u"Granada"};
constexpr int kLocations = 7;

class TabBarProgram : public ::testing::TestWithParam<itemtest::Screen> {
 protected:
  void SetUp() override {
    itemtest::UseScreen(GetParam());
    ASSERT_NO_FATAL_FAILURE(envtest::InstallSuiteFiles());
    itemtest::InstallStandInUpdater();
    for (int i = 0; i < kLocations; ++i) {
      const std::u16string code = u"LOC" + std::u16string(1, (char16_t)(u'1' + i));
      const std::u16string value = u"CityCode" + std::u16string(1, (char16_t)(u'1' + i));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value.c_str(), code.c_str()));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, forecasttest::LocationKey(code.c_str()).c_str(),
                                          u"CityName", kNames[i]));
      forecasttest::WriteForecast(code.c_str(), 51.5, 0.1, 0.0f, 7, 24, true);
    }
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", kLocations - 1));
  }
  void TearDown() override { itemtest::EndProgram(&host_); }
  void StartHost() {
    std::u16string line = u"nvtoday.exe";
    ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &host_));
  }
  [[nodiscard]] int Scale() const { return (int)GetParam().dpi / 96; }

  Shot Screenshot(const std::string& name) {
    return itemtest::ItemScreenshot("TabBar-" + std::string(GetParam().name) + "-" + name + ".png");
  }

  PROCESS_INFORMATION host_{};
};

// Dark pixels (text, lines) of the screen in the rectangle.
int Ink(const Shot& shot, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) count += consoletest::IsInk(shot.At(x, y));
  return count;
}

// The first column from the left that is a line from the top through the tab bar: the line
// where the strip begins, beside the status icon; -1 without one.
int StripStart(const Shot& shot, int bar) {
  for (int x = 0; x < shot.image.width; ++x) {
    if (Ink(shot, x, 0, x + 1, bar) == bar) return x;
  }
  return -1;
}

// The strip begins with a line, and a tab after it with a margin and a blank before its name, so
// the few columns after that line hold no letter; a tab cut by the strip's start shows the rest
// of its name there.
TEST_P(TabBarProgram, TheFirstTabShownIsWholeBesideTheStatusIcon) {
  const int s = Scale(), bar = 14 * s;
  StartHost();
  Shot shot;
  std::string last;
  for (int i = 0; i < kAttempts; ++i) {
    shot = Screenshot("tabs");
    if (shot.image.width > 0 && StripStart(shot, bar) >= 0 &&
        Ink(shot, StripStart(shot, bar) + 1, 0, shot.image.width, bar) > 100 * s * s) {
      const std::string now = shot.Row(0, bar);
      if (now == last) break;
      last = now;
    }
    ASSERT_NE(WaitForSingleObject(host_.hProcess, 100), WAIT_OBJECT_0) << "the home screen ended";
  }
  ASSERT_FALSE(last.empty()) << "the tab bar was never drawn";
  const int strip = StripStart(shot, bar);
  // The line is a pixel wide at 96 DPI, two at 192.
  EXPECT_EQ(Ink(shot, strip + 2 * s, 0, strip + 6 * s, bar), 0) << "the first tab shown is cut, at " << strip;
}

INSTANTIATE_TEST_SUITE_P(Portrait, TabBarProgram,
                         ::testing::Values(itemtest::kScreens[0], itemtest::kScreens[1]),
                         itemtest::ScreenName);

}  // namespace
