// The home-screen item in the home-screen host running as a program of the device follows what
// another program stores while it is shown: weather stored as the updater stores a download (its
// registry values, then "Nimbova Reload" for the location) and units changed as the settings
// program changes them (the registry, then "Nimbova Options Changed"). Once the item has taken
// the change in, the home screen must be the one a home screen started afterwards shows, in each
// of the item's ways of showing weather: the selected location's panel, and the tabs' weather
// icons of every location. Screenshots are kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/units/TemperatureValue.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "today/tests/item/item_test_support.h"

namespace {

using consoletest::Shot;

// How long the test waits for a sign of the item: generous for a busy machine.
constexpr DWORD kSignMs = 90000;

class ItemReload : public ::testing::TestWithParam<itemtest::Screen> {
 protected:
  void SetUp() override {
    itemtest::UseScreen(GetParam());
    // The weather is stored at the clock the home screens show.
    SetClockToNoon();
    ASSERT_NO_FATAL_FAILURE(itemtest::InstallWithHome());
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2", u"AWAY"));
    const std::u16string away = forecasttest::LocationKey(u"AWAY");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, away.c_str(), u"CityName", u"Farport"));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    SetSignallingProgram(NVProgram_Other);
    RegisterWindowMessages();
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  // The device keeps UTC and its clock stands at noon of today: the item's times agree between
  // two home screens started within a minute of it, and each place keeps its day or night.
  static void SetClockToNoon() {
    nvtest::SetDeviceText(u"TimeZone", u"Etc/UTC");
    SYSTEMTIME now{};
    GetSystemTime(&now);
    now.wHour = 12;
    now.wMinute = now.wSecond = now.wMilliseconds = 0;
    ASSERT_TRUE(SetSystemTime(&now));
  }

  void StartHost() {
    SetClockToNoon();
    std::u16string line = u"nvtoday.exe";
    ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", line.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &host_));
  }

  static std::string Log() {
    std::string out;
    const std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
    (void)nvtest::RunCommand(tool + " log NV_Today.txt 2>/dev/null", &out);
    return out;
  }

  static size_t Count(const std::string& log, const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  // Waits until the item's log holds the line more often than `seen` times.
  void AwaitLine(const std::string& line, size_t seen) {
    const DWORD start = GetTickCount();
    while (Count(Log(), line) <= seen) {
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 100), WAIT_OBJECT_0) << "the home screen ended";
      ASSERT_LT(GetTickCount() - start, kSignMs) << "the item never logged " << line << "\n"
                                                 << Log();
    }
  }

  // The home screen once the item is running and three screenshots in a row are alike.
  Shot Settled(const std::string& name) {
    AwaitLine("PanelBuilderThread running", 0);
    Shot shot;
    std::string last;
    int alike = 0;
    const DWORD start = GetTickCount();
    while (alike < 2) {
      EXPECT_LT(GetTickCount() - start, kSignMs) << name << ": the screen never settled";
      if (GetTickCount() - start >= kSignMs) break;
      EXPECT_NE(WaitForSingleObject(host_.hProcess, 100), WAIT_OBJECT_0) << "the home screen ended";
      shot = Screenshot(name);
      const std::string now = Whole(shot);
      alike = shot.image.width > 0 && now == last ? alike + 1 : 0;
      last = now;
    }
    return shot;
  }

  static std::string Whole(const Shot& shot) { return shot.Row(0, shot.image.height); }

  Shot Screenshot(const std::string& name) {
    return itemtest::ItemScreenshot("ItemReload-" + std::string(GetParam().name) + "-" + name +
                                    ".png");
  }

  // The home screen shows the item; the change is made and the item logs `taken` once it has
  // taken it in; then the screen must be what a home screen started afterwards shows.
  template <typename MakeChange>
  void Check(MakeChange change, const std::string& taken) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const std::string before = Whole(Settled("before"));
    const size_t seen = Count(Log(), taken);
    change();
    ASSERT_NO_FATAL_FAILURE(AwaitLine(taken, seen));
    const std::string after = Whole(Settled("after"));

    itemtest::EndProgram(&host_);
    // Counted before the new home screen starts: counted after, a builder that was quicker than
    // the count would be awaited a second time, and never come.
    const size_t builders = Count(Log(), "PanelBuilderThread running");
    ASSERT_NO_FATAL_FAILURE(StartHost());
    AwaitLine("PanelBuilderThread running", builders);
    bool alike = false;
    const DWORD start = GetTickCount();
    while (!alike && GetTickCount() - start < kSignMs) {
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 100), WAIT_OBJECT_0) << "the home screen ended";
      alike = Whole(Screenshot("fresh")) == after;
    }
    EXPECT_TRUE(alike) << "the item does not show what is stored";
    EXPECT_NE(before, after) << "the change does not show on the home screen";
  }

  PROCESS_INFORMATION host_{};
};

// The selected location's panel after its download.
TEST_P(ItemReload, ThePanelFollowsADownloadOfTheSelectedLocation) {
  Check(
      [] {
        forecasttest::WriteCurrentConditions(u"HOME");
        BroadcastReload(0);
      },
      "NewDataAvailable");
}

// The tabs' weather icons after a download of a location that is not selected.
TEST_P(ItemReload, TheTabIconsFollowADownloadOfAnotherLocation) {
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DisplayTabWeatherIcon", 1));
  Check(
      [] {
        forecasttest::WriteForecast(u"AWAY", -33.9, -151.2, 10.0f, 7, 24, false);
        forecasttest::WriteCurrentConditions(u"AWAY");
        BroadcastReload(1);
      },
      "NewDataAvailable");
}

// The panel's temperatures after a change of units.
TEST_P(ItemReload, ThePanelFollowsAChangeOfUnits) {
  Check(
      [] {
        // Stored and told at once, as the settings program's page stores it.
        CUnitSettings units;
        units.SetTemperatureUnits(TEMPERATURE_FAHRENHEIT);
      },
      "ReloadConfiguration...done");
}

INSTANTIATE_TEST_SUITE_P(Screens, ItemReload,
                         ::testing::Values(itemtest::kScreens[0], itemtest::kScreens[3]),
                         itemtest::ScreenName);

}  // namespace
