// The alerts view as "Show alerts" opens it (the console started with the location and the
// shipped alerts skin): every kind of alert the menus count is shown in the view's text, at QVGA
// and VGA in portrait and landscape. The screens are judged by their pixels and kept with
// NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/locations/WeatherForecast.h"
#include "core/menus/MenuItems.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "core/registry/Registry.h"
#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"
#include "core/time/Calendar.h"

namespace {

using namespace consoletest;

enum class Alert { kNone, kForecast, kMessage };

class AlertsScreen : public ConsoleProgram {
 protected:
  AlertsScreen() : ConsoleProgram("Alerts") {}

  // Oneton (location 0) with the one alert, stored as the updater stores it; the menus offer the
  // alerts view for it exactly when there is one.
  static void StoreAlert(Alert alert) {
    CWeatherForecast oneton;
    oneton.m_CityCode.Set(u"XXON");
    if (alert == Alert::kForecast) {
      SYSTEMTIME expiry{};
      GetSystemTime(&expiry);
      AddToSystemTime(&expiry, 0, 0, 0, 6, 0, 0);
      (void)oneton.SetAlertForecastMsg(u"Severe gale warning for the coast tonight", expiry,
                                       0x400000);
      ASSERT_TRUE(oneton.IsAlertForecastMsgValid());
    } else if (alert == Alert::kMessage) {
      ASSERT_TRUE(oneton.SetAlertMsg(0, u"Flood warning along the river tonight"));
    }
    EXPECT_EQ(consolemenu::LocationHasAlerts(&oneton), alert != Alert::kNone);
  }

  // The dark pixels of the alert's text box: the skin's other texts above it (title, place,
  // "Updated") are coloured or grey, the alert's text alone is dark.
  [[nodiscard]] int DarkInAlertBox(const Shot& shot) const {
    const int top = shot.SeparatorRow() + 1 + 58 * Scale();
    int dark = 0, coloured = 0;
    shot.Count(top, top + 60 * Scale(), &dark, &coloured);
    return dark;
  }

  // The view once it shows the skin's title (the strong red of "Weather alerts") and has settled.
  Shot AlertsView(const std::string& name) {
    std::string last;
    return ScreenWhen(name, [&last](const Shot& shot) {
      const int separator = shot.SeparatorRow();
      if (separator <= 0) return false;
      int red = 0;
      for (int y = separator + 1; y < shot.image.height / 2; ++y)
        for (int x = 0; x < shot.image.width; ++x) red += shot.At(x, y) == 0xA82020u;
      if (red == 0) return false;
      std::string now = Signature(shot);
      const bool settled = now == last;
      last = std::move(now);
      return settled;
    });
  }

  void ShowAlertsOf(Alert alert, int* dark) {
    const char* const names[] = {"alerts-none", "alerts-forecast", "alerts-message"};
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
    forecasttest::WriteCurrentConditions(u"XXON");
    ASSERT_NO_FATAL_FAILURE(StoreAlert(alert));
    StartConsole(u"0 Alerts.nvx");
    *dark = DarkInAlertBox(AlertsView(names[static_cast<int>(alert)]));
  }
};

// Without an alert the box stays empty: what the other cases count is the alert's text alone.
TEST_P(AlertsScreen, WithoutAnAlertTheBoxIsEmpty) {
  int dark = -1;
  ShowAlertsOf(Alert::kNone, &dark);
  EXPECT_EQ(dark, 0);
}

// The forecast alert: the menus offered the view for it, which then showed no alert (the skin
// printed the alert messages only).
TEST_P(AlertsScreen, TheForecastAlertIsShown) {
  int dark = 0;
  ShowAlertsOf(Alert::kForecast, &dark);
  EXPECT_GT(dark, 60 * Scale() * Scale());
}

TEST_P(AlertsScreen, AnAlertMessageIsShown) {
  int dark = 0;
  ShowAlertsOf(Alert::kMessage, &dark);
  EXPECT_GT(dark, 60 * Scale() * Scale());
}

INSTANTIATE_TEST_SUITE_P(Screens, AlertsScreen, AllScreens(), ScreenName);

class AlertsScreenQvga : public AlertsScreen {};

// A location holding every kind of alert at once (a station's alert on a fresh report, the
// forecast alert and an alert message, each stored as the updater stores it): the view shows all
// three, not the first kind alone. The texts are read at QVGA, where the search reads the
// view's font in every word (the view is drawn alike at VGA, which the cases above show).
TEST_P(AlertsScreenQvga, EveryKindOfAlertTheLocationHoldsIsShown) {
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  const std::u16string key = forecasttest::LocationKey(u"XXON");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ICAOStation",
                                      u"EGLL:     |0.461400|51.477501|25.000000|Heathrow"));
  CWeatherRecord report;
  report.Valid = true;
  GetSystemTime(&report.Time);
  report.HasTimeOfDay = true;
  report.Temperature.Set(12.0, 0);
  ASSERT_TRUE(report.Save(key.c_str(), 0));
  // The updater stamps the download that stored the report.
  WCHAR stamp[64];
  swprintf(stamp, 64, u"%04d/%02d/%02d %02d:%02d:%02d", report.Time.wYear, report.Time.wMonth,
           report.Time.wDay, report.Time.wHour, report.Time.wMinute, report.Time.wSecond);
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), LOCATION_VALUE_CC_TIMESTAMP, stamp));
  CWeatherForecast oneton;
  oneton.m_CityCode.Set(u"XXON");
  ASSERT_TRUE(oneton.SetAlertCurrentMsg(0, u"Thunderstorms", 0x400000));
  SYSTEMTIME expiry{};
  GetSystemTime(&expiry);
  AddToSystemTime(&expiry, 0, 0, 0, 6, 0, 0);
  ASSERT_TRUE(oneton.SetAlertForecastMsg(u"Gale", expiry, 0x400000));
  ASSERT_TRUE(oneton.SetAlertMsg(0, u"Flooding"));
  StartConsole(u"0 Alerts.nvx");
  const int height = 11;
  const Shot shot = ScreenWhen("alerts-every-kind", [height](const Shot& s) {
    return ShowsText(s, u"Thunderstorms", height, FW_NORMAL);
  });
  EXPECT_TRUE(ShowsText(shot, u"Gale", height, FW_NORMAL)) << "the forecast alert";
  EXPECT_TRUE(ShowsText(shot, u"Flooding", height, FW_NORMAL)) << "the alert message";
}

INSTANTIATE_TEST_SUITE_P(Screens, AlertsScreenQvga,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96},
                                           ScreenCase{"qvga-landscape", 320, 240, 96}),
                         ScreenName);

}  // namespace
