// The default custom view as the console's first tab: the shipped skin drawing a location's
// stored weather, and its no-data page for a location without any, at QVGA and VGA in portrait
// and landscape. The screens are judged by their pixels and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/forecast_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/weather/WeatherRecord.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

namespace {

using namespace consoletest;

class CustomScreen : public ConsoleProgram {
 protected:
  CustomScreen() : ConsoleProgram("Custom") {}
};

TEST_P(CustomScreen, TheFirstTabShowsTheLocationsWeatherOrItsNoDataPage) {
  const int scale = Scale();
  // Oneton has its days stored; Twoville has nothing yet.
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 30, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  StartConsole(u"");
  Shot weather = ScreenWhen("weather", [scale](const Shot& shot) {
    if (shot.SeparatorRow() <= 0) return false;
    int dark = 0, coloured = 0;
    CountBelowHeading(shot, &dark, &coloured, shot.image.height * 3 / 4);
    return dark > 200 * scale * scale && coloured > 300 * scale * scale;
  });
  int dark = 0, coloured = 0;
  CountBelowHeading(weather, &dark, &coloured, weather.image.height * 3 / 4);
  // The temperature in colour, the condition and the values in dark text fill the view.
  EXPECT_GT(dark, 200 * scale * scale);
  EXPECT_GT(coloured, 300 * scale * scale);
  const std::string before = weather.Row(weather.SeparatorRow() + 1, weather.image.height / 2);

  // Location 1 on the same tab: the skin's page for a location without weather.
  PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_CUSTOM, 1), 0);
  Shot empty = ScreenWhen("no-data", [&before](const Shot& shot) {
    const int separator = shot.SeparatorRow();
    return separator > 0 && shot.Row(separator + 1, shot.image.height / 2) != before;
  });
  CountBelowHeading(empty, &dark, &coloured, empty.image.height * 3 / 4);
  // A few lines of text and no weather pictures.
  EXPECT_GT(dark, 80 * scale * scale);
  EXPECT_LT(coloured, 100 * scale * scale);
}

INSTANTIATE_TEST_SUITE_P(Screens, CustomScreen, AllScreens(), ScreenName);

}  // namespace
