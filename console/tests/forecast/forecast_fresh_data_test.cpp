// The console shows what the updater stores while it is open: new weather stored moments after
// the last (within the same second, even) reaches the open view, and a view made before a load
// that came while another tab was shown is made again when it is shown. Skyloom runs as a
// program at QVGA; the updater's part is played by writing its registry values and
// broadcasting its "Nimbova Reload".
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/time/Calendar.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace {

using namespace consoletest;


class FreshData : public ConsoleProgram {
 protected:
  FreshData() : ConsoleProgram("FreshData") {}

  // The first location's forecast of the given days, stamped as downloaded at the time.
  static void Store(int days, const SYSTEMTIME& stamp) {
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, days, 0, true);
    WCHAR text[64];
    swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", stamp.wYear, stamp.wMonth, stamp.wDay, stamp.wHour,
             stamp.wMinute, stamp.wSecond);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, forecasttest::LocationKey(u"XXON").c_str(),
                                        u"ForecastDownloadTimeStamp", text));
  }

  static SYSTEMTIME SecondsFromNow(int seconds) {
    SYSTEMTIME t;
    GetSystemTime(&t);
    t.wMilliseconds = 0;
    AddToSystemTime(&t, 0, 0, 0, 0, 0, seconds);
    return t;
  }

};

TEST_P(FreshData, AnOpenConsoleShowsWhatARefreshStoredMomentsAfterTheLast) {
  const SYSTEMTIME first = SecondsFromNow(-120);
  Store(3, first);
  StartConsole(u"0 2 0");
  Shot shown = ScreenWithRows("first", "");

  // Stored 30 seconds after the data shown; the updater's reload of every location.
  SYSTEMTIME later = first;
  AddToSystemTime(&later, 0, 0, 0, 0, 0, 30);
  Store(5, later);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_Reload, (WPARAM)-1, 0);
  shown = ScreenWithRows("thirty-seconds-later", Signature(shown));

  // Stored again within the same second: the stamps alike, the updater's reload of the location.
  Store(7, later);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_Reload, 0, 0);
  (void)ScreenWithRows("same-second", Signature(shown));
}

// The Weather tab (the skin's view) shown before the first download, then the Forecast tab
// while the download stores the weather: back on the Weather tab, the weather shows, not the
// page of a location without weather.
TEST_P(FreshData, AViewShownAgainAfterALoadUnderAnotherTabShowsTheData) {
  // The location is there, its weather not yet.
  Store(0, SecondsFromNow(-3600));
  StartConsole(u"0 0 0");
  Shot empty = NextView("no-data", "");
  const int separator = empty.SeparatorRow();
  const std::string emptyPage = empty.Row(separator + 1, empty.image.height * 3 / 4);
  // Tabs by their keys, as a person goes: the Forecast tab.
  RunTool("key Skyloom 3");
  Shot forecasts = NextView("forecast", empty.Row(0, separator));

  // The first download stores the weather while the Forecast tab is shown, which shows it.
  Store(7, SecondsFromNow(0));
  forecasttest::WriteCurrentConditions(u"XXON");
  const std::string before = Signature(forecasts);
  const unsigned mark = ChangeMark();
  PostMessageW(HWND_BROADCAST, m_NV_Msg_Reload, 0, 0);
  const unsigned loaded = AwaitChange("Skyloom data worker thread - loaded 0", mark);
  forecasts = ScreenOfPaint("forecast-loaded", loaded);
  EXPECT_NE(Signature(forecasts), before) << "the Forecast tab does not show the weather stored";

  RunTool("key Skyloom 1");
  Shot again = NextView("weather-again", forecasts.Row(0, forecasts.SeparatorRow()));
  EXPECT_NE(again.Row(separator + 1, again.image.height * 3 / 4), emptyPage)
      << "the page made before the weather was stored";
}

INSTANTIATE_TEST_SUITE_P(Qvga, FreshData, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
