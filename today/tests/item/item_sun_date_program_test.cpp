// The home-screen item in the home-screen host running as a program of the device, with a skin
// that shows the sunrise and sunset of a place far west of UTC in its evening, when the UTC date
// is already the next day: the item shows the sun times of the place's own date. Anchorage (kept
// at UTC-8 here) near the equinox, whose days lengthen by five minutes a day, so the two days'
// times differ on the screen. The texts are found by their pixels; screenshots are kept with
// NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "skin/tests/support/sun_date_testutil.h"
#include "today/tests/item/item_test_support.h"

namespace {

using consoletest::Shot;
using consoletest::ShowsText;

using namespace sundatetest;


// The fewest pixels by which the text in that font differs from the screen wherever it is
// placed (at most `most`): the item paints its texts over a shaded ground, whose soft glyph
// edges no fixed allowance fits at every size, so a time is told from another by which of the
// two the screen matches more closely.
int Mismatch(const Shot& shot, const std::u16string& text, int pixels, int most) {
  int low = 0, high = most + 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (ShowsText(shot, text, pixels, FW_BOLD, nullptr, mid))
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// The top rows of the screen, where the item's tab bar and the skin's row of texts are.
Shot TopRows(const Shot& shot, int rows) {
  Shot top;
  top.image.width = shot.image.width;
  top.image.height = std::min(rows, shot.image.height);
  top.image.pixels.assign(
      shot.image.pixels.begin(),
      shot.image.pixels.begin() + (ptrdiff_t)top.image.width * top.image.height);
  return top;
}

class ItemSunDate : public ::testing::TestWithParam<itemtest::Screen> {
 protected:
  void SetUp() override {
    itemtest::UseScreen(GetParam());
    ASSERT_NO_FATAL_FAILURE(itemtest::InstallWithHome());
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  [[nodiscard]] int Scale() const { return (int)GetParam().dpi / 96; }

  Shot Screenshot() {
    return itemtest::ItemScreenshot("ItemSunDate-" + std::string(GetParam().name) + ".png");
  }

  PROCESS_INFORMATION host_{};
};

TEST_P(ItemSunDate, TheSunTimesShownInThePlacesEveningAreThoseOfItsOwnDate) {
  // 19:30 on 20 March at the place is 03:30 UTC on the 21st.
  const SYSTEMTIME utcNow = timetest::Time(2027, 3, 21, 3, 30);
  ASSERT_TRUE(SetSystemTime(&utcNow));
  forecasttest::WriteForecast(u"HOME", kLatitude, kLongitudeWest, kOffsetHours, 3, 6, false);
  forecasttest::WriteCurrentConditions(u"HOME");
  // The texts follow the current conditions, observed at 03:30 UTC on the 21st (the third text
  // shows the observation's temperature, so that the record is seen to be in use).
  const std::string skin = nvtest::DeviceRoot() + "/fs/skins/sun.nvc";
  std::filesystem::create_directories(std::filesystem::path(skin).parent_path());
  std::ofstream(skin, std::ios::binary | std::ios::trunc)
      << ";CURRENT\n0\n\n"
         ";TEXT\n#SUNRISE#\n4,4,76,24,LV\nTahoma, 12, BOLD, 0-0-0\n\n"
         ";TEXT\n#SUNSET#\n84,4,76,24,LV\nTahoma, 12, BOLD, 0-0-0\n\n"
         ";TEXT\nT#TEMP#\n168,4,60,24,LV\nTahoma, 12, BOLD, 0-0-0\n\n";
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename",
                                      u"\\skins\\sun.nvc"));
  const std::u16string sunrise = SunText(timetest::Time(2027, 3, 20), true);
  const std::u16string sunset = SunText(timetest::Time(2027, 3, 20), false);
  const std::u16string nextSunrise = SunText(timetest::Time(2027, 3, 21), true);
  const std::u16string nextSunset = SunText(timetest::Time(2027, 3, 21), false);
  ASSERT_NE(sunrise, nextSunrise);
  ASSERT_NE(sunset, nextSunset);
  // A skin's text size is 0.64 of a point at the screen's DPI: 12 gives 11 pixels at 96 DPI and
  // 21 at 192.
  const int pixels = Scale() == 1 ? 11 : 21;

  std::u16string command = u"nvtoday.exe";
  ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", command.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &host_));
  Shot shot;
  bool shown = false;
  for (int attempt = 0; attempt < 80 && !shown; ++attempt) {
    ASSERT_NE(WaitForSingleObject(host_.hProcess, 250), WAIT_OBJECT_0) << "the home screen ended";
    shot = Screenshot();
    shown = shot.image.width > 0 && ShowsText(shot, u"T17", pixels, FW_BOLD);
  }
  ASSERT_TRUE(shown) << "the item never showed the skin's texts";
  // Close (the glyphs' edges aside), and closer than the other day's time.
  const int most = 100 * Scale();
  shot = TopRows(shot, 60 * Scale());
  const int rise = Mismatch(shot, sunrise, pixels, most);
  const int set = Mismatch(shot, sunset, pixels, most);
  EXPECT_LE(rise, most) << "the sunrise of the place's date, " << nvtext::ToUtf8(sunrise);
  EXPECT_LE(set, most) << "the sunset of the place's date, " << nvtext::ToUtf8(sunset);
  EXPECT_LT(rise, Mismatch(shot, nextSunrise, pixels, most))
      << "the next day's sunrise, " << nvtext::ToUtf8(nextSunrise);
  EXPECT_LT(set, Mismatch(shot, nextSunset, pixels, most))
      << "the next day's sunset, " << nvtext::ToUtf8(nextSunset);
}

INSTANTIATE_TEST_SUITE_P(Screens, ItemSunDate, ::testing::ValuesIn(itemtest::kScreens),
                         itemtest::ScreenName);

}  // namespace
