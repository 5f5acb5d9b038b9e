// Every view and mode of the console follows what another program stores while it is open: the
// console runs as a program on a test device with two locations and shows a view in one mode;
// then the weather is cleared by the real updater, stored as the updater stores a download (its
// registry values, then "Nimbova Reload" for each location), or the units are changed as the
// settings program changes them (the registry, then "Nimbova Options Changed"). Once the console
// has taken the change in, its screen must be the one a console started afterwards shows. A
// change of the list, too: the settings program removes a third location and adds it back, over
// and over, while the updater says it stored the others (each removal or addition frees every
// location object the console holds; a view or a paint still reading one is what the sanitized
// build stops on), and leaves it removed. One case is one view in one mode with one change, so
// that the table runs in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "platform/registry/change_group.h"

namespace {

using quaketest::Quake;

using namespace consoletest;

enum class Change { kClear, kDownload, kUnits, kListEdits };

// How often the third location is removed and added back before it is removed for good.
constexpr int kListEditRounds = 6;

// The device clock's hour for every screen: day at the first location, night at the second,
// whatever the minutes a case takes. Half past: an hourly list shows the records from now on,
// and on the hour the hour's own record is "from now on" only until the first minute turns, so
// that a list filled again after that lacks a row that a console started at the minute before
// still shows.
constexpr WORD kUtcHour = 12;
constexpr WORD kUtcMinute = 30;
// The pixels by which two screens of the same data may differ (Differing).
constexpr int kSmoothing = 12;

class ViewReload : public ConsoleProgram {
 protected:
  ViewReload() : ConsoleProgram("ViewReload") {}

  void SetUp() override {
    ConsoleProgram::SetUp();
    // No automatic download at the console's start: nothing but the test changes the data.
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update' UpdateType dword 0x3FA303EF");
    CEarthquakeList quakes;
    ASSERT_TRUE(quakes.Add(Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan")));
    ASSERT_TRUE(quakes.Add(Quake(-33.4, 70.6, 5.8, u"Central Chile")));
    ASSERT_TRUE(SaveEarthquakes(quakes, false));
  }

  // Both locations' weather as the updater stores a download of it.
  static void StoreWeather() {
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 12, 24, true);
    forecasttest::WriteForecast(u"XXTW", -33.9, -151.2, 10.0f, 12, 24, false);
    forecasttest::WriteCurrentConditions(u"XXON");
    forecasttest::WriteCurrentConditions(u"XXTW");
  }

  // The third location as the settings program adds it, with its weather.
  static void AddThirdLocation() {
    CWeatherForecast third;
    third.SetCityCode(u"XXTH");
    third.SetCityName(u"Threeford");
    third.m_Enabled = true;
    ASSERT_EQ(AddListedLocation(&third, false), ListEditResult::kDone);
    forecasttest::WriteForecast(u"XXTH", 48.9, -2.35, 1.0f, 12, 24, true);
  }

  // The settings program's edits, each followed by its word that the options changed, between
  // the updater's words that it stored a location. The console's data worker takes the list in
  // anew at each word while the window paints.
  unsigned EditListInAStorm() {
    for (int round = 0; round < kListEditRounds; ++round) {
      EXPECT_EQ(RemoveListedLocation(u"XXTH", false), ListEditResult::kDone);
      BroadcastOptionsChanged();
      BroadcastReload(round % 2);
      AddThirdLocation();
      BroadcastOptionsChanged();
      BroadcastReload(NV_RELOAD_ALL_LOCATIONS);
    }
    const unsigned mark = ChangeMark();
    EXPECT_EQ(RemoveListedLocation(u"XXTH", true), ListEditResult::kDone);
    BroadcastOptionsChanged();
    return AwaitChange("Skyloom options reloaded", mark);
  }

  static void ClearWeather() {
    std::string out;
    EXPECT_EQ(nvtest::RunCommand(Tool() + " run nvupdater.exe /clearweather 99 2>&1", &out), 0)
        << out;
  }

  // How many pixels two screens of the same size differ in. A few may: a graph that runs from
  // the moment it is drawn smooths its edges a little differently a few seconds later.
  static int Differing(const Shot& a, const Shot& b) {
    if (a.image.width != b.image.width || a.image.height != b.image.height) return 1 << 30;
    int differing = 0;
    for (int y = 0; y < a.image.height; ++y) {
      for (int x = 0; x < a.image.width; ++x) differing += a.At(x, y) != b.At(x, y);
    }
    return differing;
  }

  // The screen once the console has painted change `change` (or a later one) and three
  // screenshots in a row are alike.
  Shot Settled(const std::string& name, unsigned change) {
    (void)ScreenOfPaint(name, change);
    std::string last;
    int alike = 0;
    return ScreenWhen(name, [&](const Shot& s) {
      std::string now = Signature(s);
      alike = now == last ? alike + 1 : 0;
      last = std::move(now);
      return alike >= 2;
    });
  }

  // Waits until the console's data worker has loaded both locations after the change `mark`;
  // returns the change of the load of the selected location, the one every view paints anew
  // for (a view of one location does not paint for another's load; a view of all locations has
  // been asked to paint for both by then).
  unsigned AwaitBothLoaded(unsigned mark) {
    const unsigned selected = AwaitChange("Skyloom data worker thread - loaded 0", mark);
    (void)AwaitChange("Skyloom data worker thread - loaded 1", mark);
    return selected;
  }

  // What the updater or the settings program does to the stored data; the change the console
  // logs once it has taken it in.
  unsigned MakeChange(Change change, unsigned mark) {
    if (change == Change::kClear) {
      ClearWeather();
      return AwaitBothLoaded(mark);
    }
    if (change == Change::kListEdits) return EditListInAStorm();
    if (change == Change::kDownload) {
      StoreWeather();
      BroadcastReload(0);
      BroadcastReload(1);
      return AwaitBothLoaded(mark);
    }
    {
      // One change of three values, told once it is kept.
      nvreg::ChangeGroup group;
      CUnitSettings units;
      units.SetTemperatureUnits(TEMPERATURE_FAHRENHEIT);
      units.SetPressureUnits(PRESSURE_INHG);
      units.SetSpeedUnits(SPEED_KMH);
      EXPECT_EQ(group.Commit(), (LONG)ERROR_SUCCESS);
    }
    return AwaitChange("Skyloom options reloaded", mark);
  }

  // The console started with its command line shows the view; after the change it must show
  // what a console started afterwards shows. Each console starts at a whole minute, the second
  // at the one the first showed its screen in, so that the times the views show agree.
  void Check(const std::u16string& commandLine, Change change) {
    SetDeviceClockToUtcHour(kUtcHour, kUtcMinute);
    StoreWeather();
    // A device whose locations have all their settings but no weather yet.
    if (change == Change::kDownload) ClearWeather();
    if (change == Change::kListEdits) AddThirdLocation();
    StartConsole(commandLine);
    // The window loads what is stored before it paints.
    const Shot before = Settled("before", 0);
    const unsigned taken = MakeChange(change, ChangeMark());
    ASSERT_GT(taken, 0u);
    SYSTEMTIME shownAt{};
    GetSystemTime(&shownAt);
    const Shot after = Settled("after", taken);

    // The new console starts at the minute the open one showed its screen in (or the minute
    // before, when that one turned meanwhile: then the new one comes to the same minute).
    EndConsole();
    shownAt.wSecond = shownAt.wMilliseconds = 0;
    ASSERT_TRUE(SetSystemTime(&shownAt));
    StartConsole(commandLine);
    int fewest = 1 << 30;
    const Shot fresh = ScreenWhen("fresh", [&](const Shot& s) {
      fewest = std::min(fewest, Differing(s, after));
      return fewest <= kSmoothing;
    });
    // The screens themselves are kept with NV_TEST_SCREENSHOTS=DIR.
    ASSERT_LE(fewest, kSmoothing) << "the open console does not show what is stored";
    // A change the view does not show proves nothing about it.
    if (change == Change::kClear || change == Change::kDownload) {
      EXPECT_GT(Differing(before, after), kSmoothing) << "the change does not show in the view";
    }
  }
};

// The first custom view (the shipped skin).
TEST_P(ViewReload, CustomViewClear) { Check(u"0 0 0", Change::kClear); }
TEST_P(ViewReload, CustomViewDownload) { Check(u"0 0 0", Change::kDownload); }
TEST_P(ViewReload, CustomViewUnits) { Check(u"0 0 0", Change::kUnits); }

// The Forecast view's four modes.
TEST_P(ViewReload, ForecastDaysClear) { Check(u"0 2 0", Change::kClear); }
TEST_P(ViewReload, ForecastDaysDownload) { Check(u"0 2 0", Change::kDownload); }
TEST_P(ViewReload, ForecastDaysUnits) { Check(u"0 2 0", Change::kUnits); }
TEST_P(ViewReload, ForecastDetailsClear) { Check(u"0 2 1", Change::kClear); }
TEST_P(ViewReload, ForecastDetailsDownload) { Check(u"0 2 1", Change::kDownload); }
TEST_P(ViewReload, ForecastDetailsUnits) { Check(u"0 2 1", Change::kUnits); }
TEST_P(ViewReload, ForecastSunAndMoonClear) { Check(u"0 2 2", Change::kClear); }
TEST_P(ViewReload, ForecastSunAndMoonDownload) { Check(u"0 2 2", Change::kDownload); }
TEST_P(ViewReload, ForecastHoursClear) { Check(u"0 2 3", Change::kClear); }
TEST_P(ViewReload, ForecastHoursDownload) { Check(u"0 2 3", Change::kDownload); }
TEST_P(ViewReload, ForecastHoursUnits) { Check(u"0 2 3", Change::kUnits); }

// The Forecasts view's ten modes.
TEST_P(ViewReload, ForecastsTodayClear) { Check(u"0 4 0", Change::kClear); }
TEST_P(ViewReload, ForecastsTodayDownload) { Check(u"0 4 0", Change::kDownload); }
TEST_P(ViewReload, ForecastsTodayUnits) { Check(u"0 4 0", Change::kUnits); }
TEST_P(ViewReload, ForecastsCurrentClear) { Check(u"0 4 1", Change::kClear); }
TEST_P(ViewReload, ForecastsCurrentDownload) { Check(u"0 4 1", Change::kDownload); }
TEST_P(ViewReload, ForecastsCurrentUnits) { Check(u"0 4 1", Change::kUnits); }
TEST_P(ViewReload, ForecastsDetailsClear) { Check(u"0 4 2", Change::kClear); }
TEST_P(ViewReload, ForecastsDetailsDownload) { Check(u"0 4 2", Change::kDownload); }
TEST_P(ViewReload, ForecastsDetailsUnits) { Check(u"0 4 2", Change::kUnits); }
TEST_P(ViewReload, ForecastsTemperaturesClear) { Check(u"0 4 3", Change::kClear); }
TEST_P(ViewReload, ForecastsTemperaturesDownload) { Check(u"0 4 3", Change::kDownload); }
TEST_P(ViewReload, ForecastsTemperaturesUnits) { Check(u"0 4 3", Change::kUnits); }
TEST_P(ViewReload, ForecastsPrecipitationClear) { Check(u"0 4 4", Change::kClear); }
TEST_P(ViewReload, ForecastsPrecipitationDownload) { Check(u"0 4 4", Change::kDownload); }
TEST_P(ViewReload, ForecastsHumidityClear) { Check(u"0 4 5", Change::kClear); }
TEST_P(ViewReload, ForecastsHumidityDownload) { Check(u"0 4 5", Change::kDownload); }
TEST_P(ViewReload, ForecastsIconTimelineClear) { Check(u"0 4 6", Change::kClear); }
TEST_P(ViewReload, ForecastsIconTimelineDownload) { Check(u"0 4 6", Change::kDownload); }
TEST_P(ViewReload, ForecastsWindClear) { Check(u"0 4 7", Change::kClear); }
TEST_P(ViewReload, ForecastsWindDownload) { Check(u"0 4 7", Change::kDownload); }
TEST_P(ViewReload, ForecastsSunTimesClear) { Check(u"0 4 8", Change::kClear); }
TEST_P(ViewReload, ForecastsSunTimesDownload) { Check(u"0 4 8", Change::kDownload); }
TEST_P(ViewReload, ForecastsTemperatureGraphClear) { Check(u"0 4 9", Change::kClear); }
TEST_P(ViewReload, ForecastsTemperatureGraphDownload) { Check(u"0 4 9", Change::kDownload); }
TEST_P(ViewReload, ForecastsTemperatureGraphUnits) { Check(u"0 4 9", Change::kUnits); }

// The Earthquakes tab: its map shows each location's weather icon, its list the quakes.
TEST_P(ViewReload, EarthquakeMapClear) { Check(u"0 6 0", Change::kClear); }
TEST_P(ViewReload, EarthquakeMapDownload) { Check(u"0 6 0", Change::kDownload); }

// The list changed under every kind of view: one location (each view that keeps its location),
// all locations, the METAR tab of a location without stations.
TEST_P(ViewReload, CustomViewListEdits) { Check(u"0 0 0", Change::kListEdits); }
TEST_P(ViewReload, ForecastDaysListEdits) { Check(u"0 2 0", Change::kListEdits); }
TEST_P(ViewReload, ForecastHoursListEdits) { Check(u"0 2 3", Change::kListEdits); }
TEST_P(ViewReload, MetarListEdits) { Check(u"0 1 0", Change::kListEdits); }
TEST_P(ViewReload, ForecastsCurrentListEdits) { Check(u"0 4 1", Change::kListEdits); }
TEST_P(ViewReload, EarthquakeMapListEdits) { Check(u"0 6 0", Change::kListEdits); }

INSTANTIATE_TEST_SUITE_P(Qvga, ViewReload, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}),
                         ScreenName);

}  // namespace
