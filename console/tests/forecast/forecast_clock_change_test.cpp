// The Forecast view's hourly rows on the night New York's clocks go forward, as a person sees
// them: the device's clock at 06:30 UTC on 14 March 2027 (01:30 EST), the real updater makes the
// default locations and downloads them ("/manualdownload") from the forecast service's stand-in
// on loopback, which serves New York's hours in local time (00:00, 01:00, 03:00 EDT, ...); then
// "Skyloom.exe 1 2" opens New York's forecast, and Menu, Hourly shows its hours. The first hour
// shown, stored as 07:00 UTC, reads "3:00 AM": the hours are read by New York's zone, not by the
// offset (-5) the refresh stored before the change. The times are found on the screen by the
// pixels of the texts drawn in the row painter's font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/tests/support/console_program_testutil.h"
#include "core/options/NVUpdateOptions.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/network_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "platform/testing/peers/peers.h"

namespace {

using namespace consoletest;

const char kServiceHost[] = "https://api.open-meteo.com";
const char16_t kTemplates[] = u"\\program files\\quelmor\\nimbova\\templates\\";

class ForecastClockChange : public ConsoleProgram {
 protected:
  ForecastClockChange() : ConsoleProgram("ForecastClockChange") {}

  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    SetSignallingProgram(NVProgram_Skyloom);
    RegisterWindowMessages();
    ASSERT_NE(m_NV_Msg_LocationAndSelectedTabChanged, 0u);
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, NV_SOURCE_DIR "/console/tests/fixtures/clock_change"));
    const std::string base = "http://127.0.0.1:" + std::to_string(port_);
    for (const char* name : {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"}) {
      ASSERT_TRUE(nvtest::InstallWithTextReplaced(std::string(NV_SOURCE_DIR) + "/data/templates/" + name,
                                                  kServiceHost, base, kTemplates + nvtext::FromUtf8(name)))
          << name;
    }
    const std::u16string check = nvtext::FromUtf8(base + "/one");
    for (LPCWSTR name : {u"ConnectionCheckPage1", u"ConnectionCheckPage2", u"ConnectionCheckPage3",
                         u"ConnectionCheckPage4", u"VersionCheckPage"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, check.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    dltest::SetPlatformText(u"Network", u"connected");
    dltest::SetPlatformText(u"TimeZone", u"America/New_York");
    loctest::SetClock(loctest::Time(2027, 3, 14, 6, 30));
  }

  void TearDown() override {
    ConsoleProgram::TearDown();
    server_.Stop();
  }

  // The updater with the command line, as a person starts it, to its end.
  static void RunUpdater(const std::string& commandLine) {
    std::string out;
    EXPECT_EQ(nvtest::RunCommand(Tool() + " run nvupdater.exe " + commandLine + " 2>&1", &out), 0)
        << commandLine << ": " << out << "\n" << dltest::ReadLog();
  }

  peers::Peer server_;
  int port_ = 0;
};

TEST_P(ForecastClockChange, TheFirstHourAfterTheClocksGoForwardReadsThreeInTheMorning) {
  RunUpdater("/configuredefaultlocations");
  // The weather alone: pictures, quakes and the clock play no part.
  NVUpdateOptions().Load(nullptr);
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
  NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
  RunUpdater("/manualdownload");
  const std::u16string newYork = loctest::Key(u"USNY0996");
  ASSERT_TRUE(loctest::Exists(newYork, u"WD001")) << dltest::ReadLog();
  EXPECT_EQ(nvtext::ToUtf8(loctest::GetString(newYork, u"Timezone")), "-5.000000") << "stored before the change";

  StartConsole(u"1 2");
  const Shot summary = ScreenWithRows("summary", "");
  RunTool("key Skyloom F2");
  for (int i = 0; i < 4; ++i) RunTool("key Skyloom DOWN");  // Summary, Details, Sun and moon, Hourly
  RunTool("key Skyloom RETURN");
  const Shot hourly = ScreenWithRows("hourly", Signature(summary));

  // The hours of the night on the screen, top to bottom, in the row painter's time font (9
  // pixels at 96 DPI, normal weight), pixel for pixel: "2:00 AM" and "3:00 AM" differ in a few.
  std::vector<std::pair<LONG, std::string>> shown;
  for (int hour = 1; hour <= 6; ++hour) {
    const std::string text = std::to_string(hour) + ":00 AM";
    POINT at{};
    if (ShowsText(hourly, nvtext::FromUtf8(text), 9, FW_NORMAL, &at, 0)) shown.emplace_back(at.y, text);
  }
  std::sort(shown.begin(), shown.end());
  std::string seen;
  for (const auto& [row, text] : shown) seen += text + " at " + std::to_string(row) + "; ";
  ASSERT_FALSE(shown.empty()) << "no hour found on the screen";
  EXPECT_EQ(shown.front().second, "3:00 AM") << seen;
  EXPECT_TRUE(seen.find("2:00 AM") == std::string::npos) << "an hour that does not exist that night: " << seen;
}

INSTANTIATE_TEST_SUITE_P(Qvga, ForecastClockChange, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
