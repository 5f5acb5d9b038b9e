// A skin's sunrise and sunset texts in the console's custom view, for a place far west of UTC in
// its evening, when the UTC date is already the next day: the times shown are those of the
// place's own date, not the next day's. Anchorage (kept at UTC-8 here) near the equinox, whose
// days lengthen by five minutes a day, so the two days' times differ on the screen. The texts
// are found by their pixels; the screens are kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "skin/tests/support/sun_date_testutil.h"

namespace {

using namespace consoletest;

using namespace sundatetest;

void WriteSkin(const std::string& name, const std::string& text) {
  std::ofstream(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/Skins/47002/" + name)
      << text;
}

class SunDateScreen : public ConsoleProgram {
 protected:
  SunDateScreen() : ConsoleProgram("SunDate") {}
};

TEST_P(SunDateScreen, TheSunTimesShownInThePlacesEveningAreThoseOfItsOwnDate) {
  const int scale = Scale();
  // 19:30 on 20 March at the place is 03:30 UTC on the 21st.
  loctest::SetClock(loctest::Time(2027, 3, 21, 3, 30));
  const SYSTEMTIME placeDate = loctest::Time(2027, 3, 20);
  const SYSTEMTIME utcDate = loctest::Time(2027, 3, 21);
  forecasttest::WriteForecast(u"XXON", kLatitude, kLongitudeWest, kOffsetHours, 3, 6, false);
  forecasttest::WriteCurrentConditions(u"XXON");
  // The texts follow the current conditions, observed at 03:30 UTC on the 21st (the third text
  // shows the observation's temperature, so that the record is seen to be in use).
  WriteSkin("SunDate.nvc",
            ";TITLE\nSun\n\n"
            ";CURRENT\n0\n\n"
            ";TEXT\n#SUNRISE#\n4,4,200,24,LV\nTahoma, 12, BOLD, 0-0-0\n\n"
            ";TEXT\n#SUNSET#\n4,34,200,24,LV\nTahoma, 12, BOLD, 0-0-0\n\n"
            ";TEXT\nT#TEMP#\n4,64,200,24,LV\nTahoma, 12, BOLD, 0-0-0\n\n");
  const std::u16string sunrise = SunText(placeDate, true);
  const std::u16string sunset = SunText(placeDate, false);
  const std::u16string nextSunrise = SunText(utcDate, true);
  const std::u16string nextSunset = SunText(utcDate, false);
  ASSERT_NE(sunrise, nextSunrise);
  ASSERT_NE(sunset, nextSunset);
  // A skin's text size is 0.64 of a point at the screen's DPI: 12 gives 11 pixels at 96 DPI and
  // 21 at 192.
  const int pixels = scale == 1 ? 11 : 21;
  StartConsole(u"0 SunDate.nvc");
  const Shot shot = ScreenWhen("sun-times", [&](const Shot& s) {
    const bool someSunrise = ShowsText(s, sunrise, pixels, FW_BOLD, nullptr, 3) ||
                             ShowsText(s, nextSunrise, pixels, FW_BOLD, nullptr, 3);
    return s.SeparatorRow() > 0 && ShowsText(s, u"T17", pixels, FW_BOLD) && someSunrise;
  });
  EXPECT_TRUE(ShowsText(shot, sunrise, pixels, FW_BOLD, nullptr, 3))
      << "the sunrise of the place's date, " << nvtext::ToUtf8(sunrise);
  EXPECT_TRUE(ShowsText(shot, sunset, pixels, FW_BOLD, nullptr, 3))
      << "the sunset of the place's date, " << nvtext::ToUtf8(sunset);
  EXPECT_FALSE(ShowsText(shot, nextSunrise, pixels, FW_BOLD, nullptr, 3))
      << "the next day's sunrise, " << nvtext::ToUtf8(nextSunrise);
  EXPECT_FALSE(ShowsText(shot, nextSunset, pixels, FW_BOLD, nullptr, 3))
      << "the next day's sunset, " << nvtext::ToUtf8(nextSunset);
}

INSTANTIATE_TEST_SUITE_P(Screens, SunDateScreen, AllScreens(), ScreenName);

}  // namespace
