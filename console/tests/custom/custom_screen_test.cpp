// The default custom view as the console's first tab: the shipped skin drawing a location's
// stored weather, and its no-data page for a location without any, at QVGA and VGA in portrait
// and landscape. The screens are judged by their pixels and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/options/NVUpdateOptions.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/weather/WeatherRecord.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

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

// The view below the heading, without the line of the local time, which may turn to the next
// minute between two screens.
std::string ViewWithoutTime(const Shot& shot, int scale) {
  const int top = shot.SeparatorRow() + 1;
  return shot.Row(top, top + 24 * scale) + "|" + shot.Row(top + 42 * scale, shot.image.height);
}

// A console open while the units change shows what a console started afterwards shows: the
// first tab's skin takes the new unit at once, unit by unit, with no restart.
TEST_P(CustomScreen, AnOpenConsoleShowsEachUnitAsARestartedOneDoes) {
  const int scale = Scale();
  // The skin's texts follow the clock (today's forecast reads "Sunny" by day and "Clear" by
  // night), and the screens compared here are taken minutes apart on a busy machine: the device
  // keeps UTC and its clock starts at noon, hours from Oneton's sunrise, sunset and midnight, so
  // that the two consoles can differ by the unit alone.
  ASSERT_NO_FATAL_FAILURE(SetDeviceClockToUtcHour(12));
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 30, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  UnitSettings().Load(nullptr);
  auto weather = [scale](const Shot& shot) {
    if (shot.SeparatorRow() <= 0) return false;
    int dark = 0, coloured = 0;
    CountBelowHeading(shot, &dark, &coloured, shot.image.height * 3 / 4);
    return dark > 200 * scale * scale && coloured > 300 * scale * scale;
  };
  // The view once the console has painted change `change` (or a later one) of location 0.
  auto shown = [&](const std::string& name, unsigned change) {
    const Shot shot = ScreenOfPaint(name, change, [](const Painted& p) { return p.location == 0; });
    EXPECT_TRUE(weather(shot)) << name << ": the location's weather";
    return ViewWithoutTime(shot, scale);
  };
  // An automatic update the open console starts at a minute's turn (on a busy machine the test
  // spans several) rewrites the location (its time zone from the zone number, its sources)
  // between two screens; the two consoles are to differ by the unit alone.
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
                                NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_OTHER_AUTO_DISABLED |
                                    NV_UPDATE_CELLULAR_DISABLED));
  StartConsole(u"0 0");
  std::string open = shown("units-start", 0);

  struct Case {
    const char* unit;
    void (CUnitSettings::*set)(int);
    int value;
    bool shown;  // whether the default skin shows a value in this unit
  } cases[] = {
      {"temperature", &CUnitSettings::SetTemperatureUnits, TEMPERATURE_FAHRENHEIT, true},
      {"speed", &CUnitSettings::SetSpeedUnits, SPEED_KMH, true},
      {"pressure", &CUnitSettings::SetPressureUnits, PRESSURE_HPA, false},
      {"distance", &CUnitSettings::SetDistanceUnits, DISTANCE_KM, false},
      {"elevation", &CUnitSettings::SetElevationUnits, DISTANCE_METRES, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    (UnitSettings().*c.set)(c.value);
    const unsigned mark = ChangeMark();
    PostMessageW(HWND_BROADCAST, m_NV_Msg_OptionsChanged, 0, 0);
    const unsigned reloaded = AwaitChange("Skyloom options reloaded", mark);
    ASSERT_GT(reloaded, mark) << "the open console did not take the options";
    const std::string changed = shown(std::string("units-open-") + c.unit, reloaded);
    EXPECT_EQ(changed != open, c.shown) << "the open console's screen changed with the unit";

    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    ASSERT_EQ(WaitForSingleObject(console_.hProcess, kGuardMs), WAIT_OBJECT_0);
    CloseHandle(console_.hThread);
    CloseHandle(console_.hProcess);
    console_ = {};
    StartConsole(u"0 0");
    open = shown(std::string("units-restarted-") + c.unit, 0);
    EXPECT_TRUE(changed == open) << "the open console showed what a restarted one shows";
  }
}

// The no-data page follows the update at once: "being downloaded" while one runs, and after one
// that stored nothing (here: it could not connect) why, instead of the old page until the minute
// turns.
TEST_P(CustomScreen, TheNoDataPageFollowsTheUpdateAndSaysWhyItStoredNothing) {
  // No automatic update of the console's own comes between.
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
                                NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_OTHER_AUTO_DISABLED |
                                    NV_UPDATE_CELLULAR_DISABLED));
  StartConsole(u"");
  auto page = [](const Shot& shot) {
    const int separator = shot.SeparatorRow();
    return separator > 0 ? shot.Row(separator + 1, shot.image.height * 3 / 4) : std::string();
  };
  // Oneton has no weather stored here: its no-data page, once the updater that installs the new
  // device's icons has come and gone.
  const Shot idle = ScreenOfPaint("update-idle", StartupChange());
  int dark = 0, coloured = 0;
  CountBelowHeading(idle, &dark, &coloured);
  EXPECT_GT(dark, 0) << "the no-data page";
  const std::string before = page(idle);
  ASSERT_FALSE(before.empty());
  // The page as the console painted it once it took the message: drawn anew at once, not when
  // the minute turns.
  auto pageAfter = [&](const std::string& name, const std::string& message, unsigned mark) {
    const unsigned change = AwaitChange(message, mark);
    return change > mark ? page(ScreenOfPaint(name, change)) : std::string();
  };
  unsigned mark = ChangeMark();
  PostMessageW(HWND_BROADCAST, m_NV_Msg_UpdateProcessHasBeenStarted, 0, 0);
  const std::string busy = pageAfter("update-busy", "m_NV_Msg_UpdateProcessHasBeenStarted", mark);
  ASSERT_FALSE(busy.empty());
  ASSERT_NE(busy, before) << "the page does not say that the weather is being downloaded";

  SYSTEMTIME now;
  GetSystemTime(&now);
  WCHAR failure[96];
  swprintf(failure, 96, u"%04d/%02d/%02d %02d:%02d:%02d no connection could be made", now.wYear, now.wMonth,
           now.wDay, now.wHour, now.wMinute, now.wSecond);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadConnectionFailure", failure));
  mark = ChangeMark();
  PostMessageW(HWND_BROADCAST, m_NV_Msg_UpdateFinished, 0, 0);
  const std::string told = pageAfter("update-failed", "m_NV_Msg_Update_Finished", mark);
  ASSERT_FALSE(told.empty());
  ASSERT_NE(told, busy) << "the page still says that the weather is being downloaded";
  EXPECT_NE(told, before) << "the page does not say why the download stored nothing";
}

INSTANTIATE_TEST_SUITE_P(Screens, CustomScreen, AllScreens(), ScreenName);

}  // namespace
