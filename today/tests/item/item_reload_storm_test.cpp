// The home-screen item in the home-screen host while other programs say, again and again, that
// the options changed and that a location was stored: at each word the item's builder reads its
// options and the weather again while its window paints and its timers run. The host stays up
// through it, and the item takes in the last word.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/forecast_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "today/tests/item/item_test_support.h"

namespace {

constexpr DWORD kSignMs = 90000;
constexpr int kStormWords = 60;

std::string Log() {
  std::string out;
  const std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
  (void)nvtest::RunCommand(tool + " log NV_Today.txt 2>/dev/null", &out);
  return out;
}

size_t Count(const std::string& log, const std::string& line) {
  size_t n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

class ItemReloadStorm : public ::testing::TestWithParam<itemtest::Screen> {
 protected:
  void SetUp() override {
    itemtest::UseScreen(GetParam());
    ASSERT_NO_FATAL_FAILURE(itemtest::InstallWithHome());
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2", u"AWAY"));
    const std::u16string away = forecasttest::LocationKey(u"AWAY");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, away.c_str(), u"CityName", u"Farport"));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DisplayTabWeatherIcon", 1));
    SetSignallingProgram(NVProgram_Other);
    RegisterWindowMessages();
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  void AwaitLine(const std::string& line, size_t seen) {
    const DWORD start = GetTickCount();
    while (Count(Log(), line) <= seen) {
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 100), WAIT_OBJECT_0) << "the home screen ended";
      ASSERT_LT(GetTickCount() - start, kSignMs) << "the item never logged " << line;
    }
  }

  PROCESS_INFORMATION host_{};
};

TEST_P(ItemReloadStorm, AStormOfReloadsAndOptionChanges) {
  std::u16string line = u"nvtoday.exe";
  ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &host_));
  AwaitLine("PanelBuilderThread running", 0);
  for (int word = 0; word < kStormWords; ++word) {
    if (word % 3 == 0) forecasttest::WriteCurrentConditions(word % 2 ? u"AWAY" : u"HOME");
    BroadcastReload(word % 3 == 2 ? -1 : word % 2);
    BroadcastOptionsChanged();
    if (word % 10 == 0) (void)itemtest::ItemScreenshot("storm.png");
  }
  const size_t seen = Count(Log(), "ReloadConfiguration...done");
  BroadcastOptionsChanged();
  AwaitLine("ReloadConfiguration...done", seen);
  EXPECT_EQ(WaitForSingleObject(host_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the home screen ended";
}

INSTANTIATE_TEST_SUITE_P(Screens, ItemReloadStorm, ::testing::Values(itemtest::kScreens[0]), itemtest::ScreenName);

}  // namespace
