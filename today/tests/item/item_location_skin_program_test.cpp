// The home-screen item in the home-screen host running as a program of the device, with three
// locations of which only Sydney has a skin of its own and no global skin set: tapped from
// London straight to New York, and from London to Sydney and then to New York, New York looks
// the same both ways (the default skin), and never wears Sydney's skin. Screenshots are kept
// with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "today/tests/item/item_test_support.h"

namespace {

using consoletest::Shot;

constexpr DWORD kSignMs = 90000;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Sydney's own skin: one big red word over the home screen's watermark.
constexpr char kSydneySkin[] = ";TEXT\nSYDNEY\n0,0,200,40,LV\nTahoma, 20, BOLD, 255-0-0\n\n";

bool Red(uint32_t p) {
  const int r = (int)((p >> 16) & 0xFF), g = (int)((p >> 8) & 0xFF), b = (int)(p & 0xFF);
  return r > 180 && g < 80 && b < 80;
}

int RedPixels(const Shot& shot) {
  int n = 0;
  for (int y = 0; y < shot.image.height; ++y)
    for (int x = 0; x < shot.image.width; ++x) n += Red(shot.At(x, y));
  return n;
}

// Pixels that differ between two pictures of one size (all of them when the sizes differ).
int DifferentPixels(const Shot& a, const Shot& b) {
  if (a.image.width != b.image.width || a.image.height != b.image.height) return a.image.width * a.image.height;
  int n = 0;
  for (int y = 0; y < a.image.height; ++y)
    for (int x = 0; x < a.image.width; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

class ItemLocationSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    itemtest::UseScreen(itemtest::kScreens[0]);
    std::string out;
    ASSERT_EQ(Tool("install --files-only " + Quote(nvtest::BuildDir()), &out), 0) << out;
    itemtest::InstallStandInUpdater();
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    // The order of the tabs: London, New York, Sydney.
    const char16_t* codes[] = {u"LON", u"NYC", u"SYD"};
    const char16_t* names[] = {u"London", u"New York", u"Sydney"};
    for (int i = 0; i < 3; ++i) {
      std::u16string value = u"CityCode" + std::u16string(1, (char16_t)(u'1' + i));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value.c_str(), codes[i]));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, forecasttest::LocationKey(codes[i]).c_str(),
                                          u"CityName", names[i]));
      forecasttest::WriteForecast(codes[i], 51.5, 0.1, 0.0f, 7, 24, true);
    }
    std::ofstream(nvtest::DeviceRoot() + "/fs/sydney.nvc") << kSydneySkin;
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, forecasttest::LocationKey(u"SYD").c_str(),
                                        u"SkinFilename", u"\\sydney.nvc"));
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  static int Tool(const std::string& args, std::string* out) {
    return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1", out);
  }
  static size_t Count(const std::string& line) {
    std::string log;
    (void)Tool("log", &log);
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  // Taps the tab until the item logs that it selected the location: the item takes no tap
  // before its first panel.
  void TapTab(int x, int tab) {
    const std::string line = "Tab " + std::to_string(tab) + " tapped: location " + std::to_string(tab) + " selected";
    const size_t before = Count(line);
    for (int attempt = 0; attempt < 30; ++attempt) {
      std::string out;
      (void)Tool("tap nvtoday " + std::to_string(x) + " 9", &out);
      if (Count(line) > before) return;
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 1000), WAIT_OBJECT_0) << "the home screen ended";
    }
    FAIL() << "the item never selected tab " << tab;
  }

  // The home screen once three screenshots in a row are alike.
  Shot Settled(const std::string& name) {
    Shot shot;
    std::string last;
    int alike = 0;
    const DWORD start = GetTickCount();
    while (alike < 2) {
      EXPECT_LT(GetTickCount() - start, kSignMs) << name << ": the screen never settled";
      if (GetTickCount() - start >= kSignMs) break;
      EXPECT_NE(WaitForSingleObject(host_.hProcess, 150), WAIT_OBJECT_0) << "the home screen ended";
      shot = itemtest::ItemScreenshot("ItemLocationSkin-" + name + ".png");
      const std::string now = shot.Row(0, shot.image.height);
      alike = shot.image.width > 0 && now == last ? alike + 1 : 0;
      last = now;
    }
    return shot;
  }

  PROCESS_INFORMATION host_{};
};

// Before, the item left Sydney's skin on New York when the tap came from Sydney and no global
// skin was set.
TEST_F(ItemLocationSkin, NewYorkLooksTheSameReachedFromSydneyOrStraightFromLondon) {
  std::u16string line = u"nvtoday.exe";
  ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &host_));
  ASSERT_NO_FATAL_FAILURE(TapTab(130, 1));
  const Shot direct = Settled("newyork-direct");
  ASSERT_NO_FATAL_FAILURE(TapTab(210, 2));
  const Shot sydney = Settled("sydney");
  ASSERT_NO_FATAL_FAILURE(TapTab(130, 1));
  const Shot fromSydney = Settled("newyork-from-sydney");
  ASSERT_GT(direct.image.width, 0);
  const int area = direct.image.width * direct.image.height;
  EXPECT_GT(RedPixels(sydney), 100) << "Sydney shows its own skin";
  EXPECT_LT(RedPixels(fromSydney), 20) << "New York shows Sydney's skin";
  // A minute's turn may change a clock's digits between the two; a skin is far more.
  EXPECT_LT(DifferentPixels(direct, fromSydney), area / 100) << "New York looks different reached from Sydney";
  EXPECT_GT(DifferentPixels(direct, sydney), area / 100);
}

}  // namespace
