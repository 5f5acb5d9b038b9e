// The home-screen item in the home-screen host, showing a skin of no height of its own whose
// nested window's page sits at its top and whose own objects (a text, a row of forecast highs)
// lie below the page, at QVGA and VGA, upright and turned: the item shows the page and the
// objects below it, as the console does. The screen is read from the device tool's screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/png_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "today/tests/item/item_test_support.h"

namespace {

using itemtest::Screen;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

const char* const kSkinFolder = "/fs/program files/quelmor/nimbova/Skins/47002/";

// The window's page: a blue text at its corner. The skin: the window at its top, 60 rows high, a
// red text 170 rows down and three forecast days' highs in green at row 195.
constexpr char kPage[] = ";TEXT\nPage\n0,0,100,20,LV\nTahoma, 12, BOLD, 0-0-255\n\n";
constexpr char kSkin[] =
    ";TITLE\nNested\n\n"
    ";WINDOW\n0,0,0,0\n#VOID#\nItemPage.nvc\n0,0,200,60\n-\n\n"
    ";CURRENT\n0\n\n"
    ";TEXT\nBelow the page\n0,170,140,18,LV\nTahoma, 12, BOLD, 255-0-0\n\n"
    ";CUSTOM-ABSOLUTE\n0,195\n\n"
    ";FORECAST\n60,0,3\n\n"
    ";TEXT\n#HIGH#\n0,0,60,18,CV\nTahoma, 12, BOLD, 0-160-0\n\n"
    ";FORECAST-END\n0\n";

// The rows a colour's text takes in a screenshot (first and last, -1 when none) and its pixels.
struct Ink {
  int top = -1, bottom = -1, count = 0;
};

// Strong red, green or blue, also where thin text leaves it blended with the watermark.
enum class Hue { kRed, kGreen, kBlue };

bool Is(Hue hue, uint32_t p) {
  const int r = (int)((p >> 16) & 0xFF), g = (int)((p >> 8) & 0xFF), b = (int)(p & 0xFF);
  switch (hue) {
    case Hue::kRed:
      return r - std::max(g, b) > 120;
    case Hue::kGreen:
      return g - std::max(r, b) > 80;
    case Hue::kBlue:
      return b - std::max(r, g) > 120;
  }
  return false;
}

Ink Find(int width, int height, const std::vector<uint32_t>& pixels, Hue hue) {
  Ink ink;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!Is(hue, pixels[(size_t)(y * width + x)] & 0xFFFFFF)) continue;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ++ink.count;
    }
  return ink;
}

class ItemNestedWindow : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    itemtest::UseScreen(GetParam());
    ASSERT_NO_FATAL_FAILURE(itemtest::InstallWithHome());
    forecasttest::WriteCurrentConditions(u"HOME");
    std::ofstream(nvtest::DeviceRoot() + kSkinFolder + "ItemPage.nvc") << kPage;
    std::ofstream(nvtest::DeviceRoot() + kSkinFolder + "ItemNested.nvc") << kSkin;
    ASSERT_TRUE(RegWriteStringCreateKey(
        HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename",
        u"\\program files\\quelmor\\nimbova\\Skins\\47002\\ItemNested.nvc"));
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  static int Tool(const std::string& args, std::string* out) {
    return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1",
                              out);
  }

  PROCESS_INFORMATION host_{};
};

// Before, the item took the window's page for the skin's height: it was 60 rows high and showed
// neither the text nor the highs below the page.
TEST_P(ItemNestedWindow, TheItemShowsTheSkinsObjectsBelowTheWindowsPage) {
  std::u16string command = u"nvtoday.exe";
  ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", command.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &host_));
  const std::string file = nvtest::DeviceRoot() + "/screen.png";
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Ink page, text, highs;
  // The item shows a first panel at its first height, then grows to what the skin drew: the
  // screen is read again until it shows the objects below the page.
  for (int attempt = 0; attempt < 80; ++attempt) {
    ASSERT_NE(WaitForSingleObject(host_.hProcess, 250), WAIT_OBJECT_0) << "the home screen ended";
    std::string out;
    if (Tool("screenshot nvtoday " + Quote(file), &out) != 0) continue;
    ASSERT_TRUE(pngtest::DecodePng(file, &width, &height, &pixels));
    page = Find(width, height, pixels, Hue::kBlue);
    text = Find(width, height, pixels, Hue::kRed);
    highs = Find(width, height, pixels, Hue::kGreen);
    if (page.count > 0 && text.count > 0 && highs.count > 0) break;
  }
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    std::filesystem::copy_file(file,
                               std::string(keep) + "/ItemNestedWindow-" + GetParam().name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_GT(page.count, 0) << "the window's page";
  EXPECT_GT(text.count, 0) << "the text below the page";
  EXPECT_GT(highs.count, 0) << "the forecast highs below the page";
  // In the skin's order, each in its own rows.
  EXPECT_LT(page.bottom, text.top);
  EXPECT_LT(text.bottom, highs.top);
}

// A skin whose window's page includes the skin again, in a window of the same id marked INITIAL:
// only that repeated include is refused. Before, the refused include became the window's page,
// and the page that includes it (a blue text) was not shown at all.
TEST_P(ItemNestedWindow, APageThatIncludesTheSkinAgainIsShownWithoutTheRepeat) {
  std::ofstream(nvtest::DeviceRoot() + kSkinFolder + "CycPage.nvc")
      << ";TEXT\nPage\n0,0,100,20,LV\nTahoma, 12, BOLD, 0-0-255\n\n"
         ";WINDOW-1\n0,0,0,0\n#VOID#\nCycSkin.nvc\n0,20,200,40\nINITIAL\n\n";
  std::ofstream(nvtest::DeviceRoot() + kSkinFolder + "CycSkin.nvc")
      << ";WINDOW-1\n0,0,0,0\n#VOID#\nCycPage.nvc\n0,0,200,60\n-\n\n"
         ";TEXT\nBelow the page\n0,70,140,18,LV\nTahoma, 12, BOLD, 255-0-0\n\n";
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename",
                                      u"\\program files\\quelmor\\nimbova\\Skins\\47002\\CycSkin.nvc"));
  std::u16string command = u"nvtoday.exe";
  ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", command.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &host_));
  const std::string file = nvtest::DeviceRoot() + "/screen.png";
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Ink page, text;
  for (int attempt = 0; attempt < 80; ++attempt) {
    ASSERT_NE(WaitForSingleObject(host_.hProcess, 250), WAIT_OBJECT_0) << "the home screen ended";
    std::string out;
    if (Tool("screenshot nvtoday " + Quote(file), &out) != 0) continue;
    ASSERT_TRUE(pngtest::DecodePng(file, &width, &height, &pixels));
    page = Find(width, height, pixels, Hue::kBlue);
    text = Find(width, height, pixels, Hue::kRed);
    if (page.count > 0 && text.count > 0) break;
  }
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    std::filesystem::copy_file(file, std::string(keep) + "/ItemNestedCycle-" + GetParam().name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_GT(page.count, 0) << "the page that includes the skin again";
  EXPECT_GT(text.count, 0) << "the skin's own text";
}

INSTANTIATE_TEST_SUITE_P(Screens, ItemNestedWindow, ::testing::ValuesIn(itemtest::kScreens),
                         itemtest::ScreenName);

}  // namespace
