// The general page on a fixture device: the language list from the libraries installed, the
// buttons that clear stored data through the updater, the data folder with its archives, the
// notification word, the GPS port and the debug log.
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "category_test_support.h"
#include "core/log/DebugLog.h"
#include "settings/pages/categories/GeneralPage.h"

using namespace nvcategories;

namespace {

enum {
  kLanguageList = 1,
  kClearWeather = 3,
  kClearMaps = 4,
  kPickData = 6,
  kDataEdit = 7,
  kClearWeatherToo = 11,
  kAlertsAsBubbles = 13,
  kAlertScope = 16,
  kFinished = 19,
  kGpsPort = 25,
  kGpsEveryDownload = 26,
  kDebug = 27,
  kDebugEdit = 29,
  kPickDebug = 30,
};

std::string HostPath(const std::string& devicePath) { return nvtest::DeviceRoot() + "/fs" + devicePath; }

void PutFile(const std::string& devicePath) {
  std::filesystem::create_directories(std::filesystem::path(HostPath(devicePath)).parent_path());
  std::ofstream(HostPath(devicePath)) << "archive";
}

// The settings program's log as text.
std::string SettingsLog() {
  std::ifstream in(HostPath("/NV_setup.txt"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  return nvtext::ToUtf8(text);
}

// The log's writer tells nobody when it has written, so the file is watched (bounded).
bool WaitForSettingsLog(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SettingsLog().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

using GeneralPageTest = CategoryPageTest;

TEST_F(GeneralPageTest, ListsTheInstalledLanguageAndStoresOnlyAChoiceAtApply) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"LocaleFilename", 1033));
  Open<CGeneralPage>();
  ASSERT_EQ(ItemCount(kLanguageList), 1);
  EXPECT_EQ(ItemText(kLanguageList, 0), "English");
  EXPECT_EQ(Selection(kLanguageList), 0);
  // Another program stores another language meanwhile; the person chose none here.
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"LocaleFilename", 7));
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"LocaleFilename"), 7u) << "the page's copy is not put back";
}

TEST_F(GeneralPageTest, ClearButtonsAskAndStartTheUpdater) {
  Open<CGeneralPage>();
  const struct {
    int button;
    const char* commandLine;
  } cases[] = {{kClearWeather, "/clearweather 99"}, {kClearWeatherToo, "/clearweather 99"}, {kClearMaps, "/clearmap 99 99"}};
  for (const auto& c : cases) {
    ScriptAnswers("IDOK\n");
    Click(c.button);
    EXPECT_EQ(UpdaterStartedWith(), c.commandLine) << c.button;
  }
  ScriptAnswers("IDCANCEL\n");
  Click(kClearWeather);
  EXPECT_EQ(NextStartAfterNothing(), "/nothing-before-this");
}

TEST_F(GeneralPageTest, APickedDataFolderIsStoredAndTheArchivesMoveOnYes) {
  PutFile("/data1/locations.spd");
  PutFile("/data1/ICAO.spd");
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"DataPath", u"\\data1"));
  Open<CGeneralPage>();
  EXPECT_EQ(ControlText(kDataEdit), "\\data1");

  // The picker answers with the device's root folder (its default), then the move is refused:
  // the folder waits for the page's Close.
  ScriptAnswers("IDNO\n");
  Click(kPickData);
  EXPECT_EQ(StoredText(u"DataPath"), "\\data1");
  EXPECT_TRUE(std::filesystem::exists(HostPath("/data1/locations.spd")));
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"DataPath"), "\\");

  // Moved, the archives take the folder with them at once.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"DataPath", u"\\data1"));
  ScriptAnswers("IDYES\n");
  Click(kPickData);
  EXPECT_EQ(StoredText(u"DataPath"), "\\");
  EXPECT_FALSE(std::filesystem::exists(HostPath("/data1/locations.spd")));
  EXPECT_FALSE(std::filesystem::exists(HostPath("/data1/ICAO.spd")));
  EXPECT_TRUE(std::filesystem::exists(HostPath("/locations.spd")));
  EXPECT_TRUE(std::filesystem::exists(HostPath("/ICAO.spd")));

  // The same folder again moves nothing (the archives already lie there).
  ScriptAnswers("IDYES\n");
  Click(kPickData);
  EXPECT_TRUE(std::filesystem::exists(HostPath("/locations.spd")));
}

TEST_F(GeneralPageTest, TheNotificationSwitchesTurnedAreStoredBitByBit) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_NOTIFICATIONS_KEY, u"Options", 0x10001));
  Open<CGeneralPage>();
  EXPECT_EQ(Selection(kAlertScope), 1);
  EXPECT_TRUE(Checked(kFinished));
  Click(kAlertsAsBubbles);
  Click(kFinished);
  Choose(kAlertScope, 2);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"Options", NV_NOTIFICATIONS_KEY), 0x30100u);

  // Another program's word stored meanwhile stays when nothing more is turned here, and a
  // switch turned then changes its bit alone in it.
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_NOTIFICATIONS_KEY, u"Options", 4));
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"Options", NV_NOTIFICATIONS_KEY), 4u) << "the page's copy is not put back";
  Click(kFinished);  // ticked again: its bit (1) alone is set in the word stored now
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"Options", NV_NOTIFICATIONS_KEY), 5u);
}

TEST_F(GeneralPageTest, TheStoredGpsPortSelectsItsItem) {
  const struct {
    DWORD options;
    const char16_t* port;
    int item;
  } cases[] = {
      {0x2, u"COM1:", 3},     // never COM10: to COM19:
      {0x2, u"COM12:", 14},
      {0x2, u"COM3", 1},      // the default without a colon matches no port: any port
      {0x0, u"COM1:", 0},     // no receiver in use
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"GPSOptions", c.options));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"GPSCommsPort", c.port));
    Open<CGeneralPage>();
    EXPECT_EQ(Selection(kGpsPort), c.item) << nvtext::ToUtf8(c.port);
    EXPECT_EQ(Enabled(kGpsEveryDownload), c.options != 0) << nvtext::ToUtf8(c.port);
  }
}

TEST_F(GeneralPageTest, AChosenPortStoresTheReceiverWhenThePageCloses) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"GPSOptions", 0));
  Open<CGeneralPage>();
  Choose(kGpsPort, 7);
  EXPECT_EQ(nvtext::ToUtf8(GPSOptions().m_GPSCommsPort.GetText()), "COM5:");
  EXPECT_TRUE(Enabled(kGpsEveryDownload));
  Click(kGpsEveryDownload);
  EXPECT_EQ(StoredDword(u"GPSOptions"), 0u) << "nothing before the Close";
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"GPSOptions"), 0x102u);
  EXPECT_EQ(StoredText(u"GPSCommsPort"), "COM5:");
  Choose(kGpsPort, 1);
  EXPECT_EQ(nvtext::ToUtf8(GPSOptions().m_GPSCommsPort.GetText()), "????");
  Choose(kGpsPort, 0);
  EXPECT_FALSE(Enabled(kGpsEveryDownload));
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"GPSOptions"), 0x100u);
}

// The box switches the program's log at once, both ways, not at its next start.
TEST_F(GeneralPageTest, TheDebugLogBoxSwitchesTheLogAtOnce) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"Debug", 0));
  SetProgramLogFileName(u"NV_setup.txt");
  Open<CGeneralPage>();
  LogMessage(u"first line, log off");
  Click(kDebug);
  LogMessage(u"second line, log on");
  Click(kDebug);
  LogMessage(u"third line, log off");
  Click(kDebug);
  LogMessage(u"fourth line, log on");
  ASSERT_TRUE(WaitForSettingsLog("fourth line, log on")) << SettingsLog();
  const std::string log = SettingsLog();
  EXPECT_NE(log.find("second line, log on"), std::string::npos);
  EXPECT_EQ(log.find("log off"), std::string::npos) << log;
  DebugLog().StopWriter();
  SetProgramLogFileName(u"");
}

TEST_F(GeneralPageTest, TheDebugLogSwitchAndFolder) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"Debug", 0));
  Open<CGeneralPage>();
  EXPECT_FALSE(Enabled(kDebugEdit));
  Click(kDebug);
  EXPECT_TRUE(Enabled(kDebugEdit));
  EXPECT_TRUE(Enabled(kPickDebug));
  Type(kDebugEdit, u"\\logs");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"Debug"), 1u);
  EXPECT_EQ(StoredText(u"DebugFolder"), "\\logs");
}
