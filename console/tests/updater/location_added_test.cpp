// A location added by the real updater while the console shows every location: the console on a
// test device with two locations, on the Forecasts view's current-conditions mode, then
// "/addlocationclosettothesecoordinates" as the quake menu starts it (near Auckland). The running
// console must list the new location, as a console started afterwards does.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "platform/files/files.h"

namespace {

using namespace consoletest;

class AddedLocation : public ConsoleProgram {
 protected:
  AddedLocation() : ConsoleProgram("AddedLocation") {}

  void SetUp() override {
    ConsoleProgram::SetUp();
    // No automatic download at the console's start: nothing but the add changes the data.
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update' UpdateType dword 0x3FA303EF");
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 12, 24, true);
    forecasttest::WriteForecast(u"XXTW", -33.9, -151.2, 10.0f, 12, 24, false);
    forecasttest::WriteCurrentConditions(u"XXON");
    forecasttest::WriteCurrentConditions(u"XXTW");
    // The updater would open the settings program's editor for the new location, which would
    // outlive the test: without it, the updater only says it is missing.
    ASSERT_TRUE(DeleteFileW(u"\\program files\\quelmor\\nimbova\\Skytune.exe"));
  }

  // The screen once it is the same on three screenshots in a row and passes the check.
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

  // The screen's pixels right of `left` (the column of local times, which go on with the clock,
  // is left out), as text to tell two screens apart.
  static std::string From(const Shot& shot, int left) {
    std::string s;
    for (int y = 0; y < shot.image.height; ++y) {
      for (int x = left; x < shot.image.width; ++x) s += std::to_string(shot.At(x, y)) + ",";
    }
    return s;
  }
};

TEST_P(AddedLocation, ALocationAddedNearCoordinatesIsListedByTheOpenConsole) {
  const int left = 60 * Scale();
  StartConsole(u"0 4 1");
  const std::string before = From(ScreenWithRows("before", ""), left);
  const unsigned mark = ChangeMark();
  std::string out;
  ASSERT_EQ(nvtest::RunCommand(Tool() + " run nvupdater.exe /addlocationclosettothesecoordinates "
                                        "-36.85 -174.76 2>&1",
                               &out),
            0)
      << out;
  std::u16string code, name;
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode3", &code)) << "nothing added";
  ASSERT_TRUE(
      ReadSettingString(nullptr, (std::u16string(NV_REGISTRY_KEY u"\\") + code).c_str(), u"CityName", &name));
  EXPECT_EQ(name, u"Auckland");

  // The list's notice makes the console read the list again.
  ASSERT_GT(AwaitChange("Skyloom options reloaded", mark), 0u);
  const Shot after = Settled("after", [&](const Shot& s) { return From(s, left) != before; });
  const std::string listed = From(after, left);
  ASSERT_NE(listed, before) << "the open console does not list the new location";
  EndConsole();
  StartConsole(u"0 4 1");
  (void)Settled("fresh", [&](const Shot& s) { return From(s, left) == listed; });
}

INSTANTIATE_TEST_SUITE_P(Qvga, AddedLocation, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}),
                         ScreenName);

}  // namespace
