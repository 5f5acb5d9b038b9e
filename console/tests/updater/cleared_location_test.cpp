// A location cleared while the console shows it: the console on a test device whose two
// locations have stored forecasts and current conditions, then the real updater's clear and
// reset commands, as the console's Data management menu starts them. The running console must
// show at once what a console started afterwards shows (the no-data page of a cleared location),
// in the location's own views and in the all-locations Forecasts view.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/tests/support/forecast_testutil.h"

namespace {

using quaketest::Quake;

using namespace consoletest;

class ClearedLocation : public ConsoleProgram {
 protected:
  ClearedLocation() : ConsoleProgram("ClearedLocation") {}

  void SetUp() override {
    ConsoleProgram::SetUp();
    // No automatic download at the console's start: nothing but the clear changes the data.
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update' UpdateType dword 0x3FA303EF");
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 12, 24, true);
    forecasttest::WriteForecast(u"XXTW", -33.9, -151.2, 10.0f, 12, 24, false);
    forecasttest::WriteCurrentConditions(u"XXON");
    forecasttest::WriteCurrentConditions(u"XXTW");
  }

  void Restart(const std::u16string& commandLine) {
    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    ASSERT_EQ(WaitForSingleObject(console_.hProcess, kGuardMs), WAIT_OBJECT_0);
    CloseHandle(console_.hThread);
    CloseHandle(console_.hProcess);
    console_ = PROCESS_INFORMATION{};
    StartConsole(commandLine);
  }

  // The screen once it is the same on three screenshots in a row and passes the test's check.
  template <typename Wanted>
  Shot Settled(const std::string& name, Wanted wanted) {
    std::string last;
    int alike = 0;
    return ScreenWhen(name, [&](const Shot& s) {
      if (s.SeparatorRow() <= 0) return false;
      std::string now = Signature(s);
      alike = now == last ? alike + 1 : 0;
      last = std::move(now);
      return alike >= 2 && wanted(s);
    });
  }

  // The screen's pixels right of `left` (a column of local times, which go on with the clock,
  // is left out), as text to tell two screens apart.
  static std::string From(const Shot& shot, int left) {
    std::string s;
    for (int y = 0; y < shot.image.height; ++y) {
      for (int x = left; x < shot.image.width; ++x) s += std::to_string(shot.At(x, y)) + ",";
    }
    return s;
  }

  static size_t WorkerLoadsOfTheFirstLocation() {
    std::string log;
    (void)nvtest::RunCommand(Tool() + " log NV_SL.txt 2>&1", &log);
    const std::string line = "Skyloom data worker thread - loaded 0";
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  // The console started with its command line (location, view type, mode) shows the stored
  // data; the updater's command changes what is stored; the running console must come to show
  // exactly what a console started afterwards shows (right of `left`). For a change of the first
  // location's weather its data worker must first have loaded that location again.
  void ClearAndCompare(const std::u16string& console, const std::string& command,
                       const std::string& name, bool locationChanged, int left = 0) {
    StartConsole(console);
    const std::string before = From(ScreenWithRows(name + "-before", ""), left);
    const size_t loads = WorkerLoadsOfTheFirstLocation();
    std::string out;
    ASSERT_EQ(nvtest::RunCommand(Tool() + " run nvupdater.exe " + command + " 2>&1", &out), 0)
        << out;
    bool loaded = !locationChanged;
    for (int i = 0; i < 100 && !loaded; ++i) {
      (void)Screenshot(name + "-loading");  // a round trip through the console's message loop
      loaded = WorkerLoadsOfTheFirstLocation() > loads;
    }
    ASSERT_TRUE(loaded) << "the console did not load the location again";
    const Shot after =
        Settled(name + "-after", [&](const Shot& s) { return From(s, left) != before; });
    const std::string cleared = From(after, left);
    ASSERT_TRUE(cleared != before) << "the console still shows what was cleared\n" << Log();
    Restart(console);
    (void)Settled(name + "-fresh", [&](const Shot& s) { return From(s, left) == cleared; });
  }
};

TEST_P(ClearedLocation, ClearingTheLocationsWeatherShowsItsNoDataPage) {
  ClearAndCompare(u"0", "/clearweather 0", "weather", true);
}

TEST_P(ClearedLocation, ClearingTheLocationsWeatherEmptiesItsRowsInTheForecastsView) {
  // Right of the locations' names and local times.
  ClearAndCompare(u"0 4 0", "/clearweather 0", "forecasts", true, 60);
}

TEST_P(ClearedLocation, ClearingAllDataShowsTheNoDataPage) {
  ClearAndCompare(u"0", "/clear", "all", true);
}

TEST_P(ClearedLocation, ResettingTheLocationShowsItsNoDataPage) {
  ClearAndCompare(u"0", "/resetlocation 0", "reset", true);
}

TEST_P(ClearedLocation, ClearingTheEarthquakesEmptiesTheEarthquakesView) {
  CEarthquakeList list;
  ASSERT_TRUE(list.Add(Quake(38.3, -142.4, 7.1, u"Off the east coast of Honshu, Japan", 12.0)));
  ASSERT_TRUE(list.Add(Quake(-33.4, 70.6, 5.8, u"Central Chile", 12.0)));
  ASSERT_TRUE(list.Add(Quake(-6.2, -106.8, 6.3, u"Java, Indonesia", 12.0)));
  ASSERT_TRUE(SaveEarthquakes(list, false));
  // The tab's list (its first mode), whose rows are the quakes.
  ClearAndCompare(u"0 6 1", "/clearearthquakes", "earthquakes", false);
}

INSTANTIATE_TEST_SUITE_P(Qvga, ClearedLocation, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}),
                         ScreenName);

}  // namespace
