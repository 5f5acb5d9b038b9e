// Skytune driven as a person drives it (keys, its command line and its menu commands) while the
// place service and the weather service are a test HTTP server on loopback: a place typed by
// name as the console's "Add a location…" opens the editor, found by the service or looked up by
// the updater's first download; the locations page and the editor closed after the updater
// completed a place; a reset while the place service cannot be reached; a code emptied in the
// editor; and a list that holds as many locations as can be loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/tests/support/network_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/download/ConnectionManager.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
constexpr DWORD kGuardMs = 20000;

// What the place service answers for Kópavogur: the name with its accent in UTF-8, as JSON is.
constexpr char kKopavogurAnswer[] =
    "{\"results\":[{\"id\":3415496,\"name\":\"K\xC3\xB3pavogur\",\"latitude\":64.1123,"
    "\"longitude\":-21.9123,\"elevation\":40.0,\"country_code\":\"IS\","
    "\"timezone\":\"Atlantic/Reykjavik\",\"country\":\"Iceland\"}],\"generationtime_ms\":0.4}";

double StoredNumber(const std::u16string& code, LPCWSTR name) {
  double number = 0.0;
  (void)ScanRealNumber(Stored(code, name).c_str(), -1e9, 1e9, &number);
  return number;
}

// A location as the program finds it stored: a custom code with its own position, zone and the
// position templates.
void StoreLocatedPlace(int number, const std::u16string& code, LPCWSTR name) {
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(),
                                 code.c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CityName", name));
  for (const auto& [value, text] :
       {std::pair<LPCWSTR, LPCWSTR>{u"Latitude", u"47.383330"},
        {u"Longitude", u"-15.100000"},
        {u"TimeZoneID", u"105"},
        {u"CWFFFilename", u"\\program files\\quelmor\\nimbova\\templates\\OpenMeteoForecast.cwf"},
        {u"CWFFCityCode", u"latitude=47.3833&longitude=15.1000"}})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), value, text));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", 3));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AutoUpdate", 1));
}

class LocationPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    // A device with a location: the program never makes the default ones.
    StoreLocatedPlace(1, u"SLXX0001", u"Sampletown");
    RegisterWindowMessages();
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ServeFromFolder();
    ASSERT_NO_FATAL_FAILURE(ServeTheDeviceFrom(Base()));
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&program_, &updater_, &console_})
      nvtest::EndStartedProgram(*pi, kGuardMs);
    server_.Stop();
  }

  // The forecast service's pages for Kópavogur's position (the weather of the suite's own
  // fixture) and the place service's answer for the name.
  void ServeFromFolder() {
    const std::string root = peers::TempDir() + "/services";
    std::filesystem::create_directories(root + "/v1");
    const std::string fixtures =
        std::string(NV_SOURCE_DIR) + "/settings/tests/program/fixtures/v1/";
    for (const char* part : {"current", "hourly", "past_days"})
      std::filesystem::copy_file(fixtures + "forecast@latitude=48.8667@" + part,
                                 root + "/v1/forecast@latitude=64.1123@" + part);
    std::ofstream(root + "/v1/search@name=Kopavogur") << kKopavogurAnswer;
    std::ofstream(root + "/v1/search") << "{\"generationtime_ms\":0.5}";
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root));
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The place service is the test server, or a port that refuses.
  void PlaceServiceAnswers(bool answers) {
    const std::string base =
        answers ? Base() : "http://127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort());
    for (LPCWSTR name : {u"GeocoderServer", u"ZipCodePageServer"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name,
                                          nvtext::FromUtf8(base).c_str()));
  }

  void StartProgram(const std::u16string& commandLine) {
    ASSERT_NO_FATAL_FAILURE(StartIdle(commandLine, &program_));
  }

  // The program started on its category list, and the locations page opened from it.
  void OpenLocationsPage() {
    ASSERT_NO_FATAL_FAILURE(StartOnTheLocationsPage(&program_));
  }

  void EndProgram() {
    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    ASSERT_EQ(WaitForSingleObject(program_.hProcess, kGuardMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(program_.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  // The open page's Close (the left soft key) back to the category list, then the end.
  void ClosePageAndEnd() {
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
    ASSERT_NO_FATAL_FAILURE(EndProgram());
  }

  // The console's "Add a location…": the editor of a new location, its name typed, closed.
  void AddByName(const std::string& name) {
    StartProgram(u"1");
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    // From the custom-code box to the name box; "<New>" is selected there and typing replaces it.
    Keys({"DOWN"});
    Type(name);
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  }

  // One download of the location's weather by the updater, as the console's refresh asks.
  void DownloadWeather(int index) {
    std::u16string line = FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadWeather,
                                                   UpdaterArguments::kLocation, index);
    ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &updater_));
    ASSERT_EQ(WaitForSingleObject(updater_.hProcess, 60000), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(updater_, kGuardMs);
    updater_ = {};
  }

  // A download of the first location's weather that the service answered.
  void ExpectWeatherDownloaded() {
    ASSERT_NO_FATAL_FAILURE(DownloadWeather(1));
    DWORD result = 0;
    EXPECT_TRUE(
        RegReadUserDword(nullptr, NV_REGISTRY_KEY u"\\Kopavogur", u"DownloadResult", &result));
    EXPECT_EQ(result, 200u) << dltest::ReadLog();
  }

  // Kópavogur listed at the number by its name alone, as a place the updater has yet to locate.
  static void StoreUnlocatedKopavogur(int number) {
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(),
                                   u"Kopavogur"));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Kopavogur",
                                        u"CityName", u"<LocID>"));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Kopavogur",
                                       u"AutoUpdate", 1));
  }

  // What the updater stored for Kópavogur, still there after the page closed.
  static void ExpectLocatedKopavogur(const std::u16string& templated) {
    EXPECT_EQ(Stored(u"Kopavogur", u"CityName"), u"K\u00f3pavogur");
    EXPECT_NEAR(StoredNumber(u"Kopavogur", u"Latitude"), 64.1123, 1e-4);
    EXPECT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), templated);
  }

  peers::Peer server_;
  int port_ = 0;
  PROCESS_INFORMATION program_{};
  // The console a test started, ended by TearDown when the test stopped before ending it.
  PROCESS_INFORMATION console_{};
  PROCESS_INFORMATION updater_{};
};

}  // namespace

// A name the place list does not hold is asked of the place service when the editor closes: the
// place it finds gives the name (its letters decoded from UTF-8), the country, the position and
// the templates that run with it, and one download brings its weather.
TEST_F(LocationPlaces, ANameTypedForANewPlaceIsFoundByTheServiceAndDownloaded) {
  PlaceServiceAnswers(true);
  ASSERT_NO_FATAL_FAILURE(AddByName("Kopavogur"));
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());

  ASSERT_EQ(StoredCode(2), u"Kopavogur");
  EXPECT_EQ(Stored(u"Kopavogur", u"CityName"), u"K\u00f3pavogur");
  EXPECT_EQ(Stored(u"Kopavogur", u"CityCountry"), u"Iceland");
  EXPECT_NEAR(StoredNumber(u"Kopavogur", u"Latitude"), 64.1123, 1e-4);
  EXPECT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), u"latitude=64.1123&longitude=-21.9123");
  EXPECT_EQ(MessageLog().find("not in the place list"), std::string::npos) << MessageLog();

  ASSERT_NO_FATAL_FAILURE(ExpectWeatherDownloaded());
}

// With the place service out of reach the typed name stays the place's name (never "<LocID>",
// never "<New>" as its country) and the user is told; the updater's first download finds the
// place. The locations page, still open, then closes without undoing what the updater stored.
TEST_F(LocationPlaces, ANameTypedWhileTheServiceIsDownIsLocatedByTheDownloadAndKept) {
  PlaceServiceAnswers(false);
  ASSERT_NO_FATAL_FAILURE(AddByName("Kopavogur"));
  ASSERT_EQ(StoredCode(2), u"Kopavogur");
  EXPECT_EQ(Stored(u"Kopavogur", u"CityName"), u"Kopavogur");
  EXPECT_EQ(Stored(u"Kopavogur", u"CityCountry").find(u"<New>"), std::u16string::npos);
  EXPECT_NE(MessageLog().find("could not be asked"), std::string::npos) << MessageLog();

  PlaceServiceAnswers(true);
  ASSERT_NO_FATAL_FAILURE(DownloadWeather(1));
  EXPECT_NEAR(StoredNumber(u"Kopavogur", u"Latitude"), 64.1123, 1e-4) << dltest::ReadLog();
  const std::u16string templated = Stored(u"Kopavogur", u"CWFFCityCode");
  EXPECT_EQ(templated, u"latitude=64.1123&longitude=-21.9123");

  // The page read the location before the download; its Close writes the list again.
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  EXPECT_NEAR(StoredNumber(u"Kopavogur", u"Latitude"), 64.1123, 1e-4);
  EXPECT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), templated);
  EXPECT_EQ(Stored(u"Kopavogur", u"CityCountry"), u"Iceland");

  // The next download brings the weather.
  ASSERT_NO_FATAL_FAILURE(ExpectWeatherDownloaded());
}

// A reset asks the place service for the position it removes; when the service cannot be asked
// the location keeps its position, zone and templates, and the user is told why.
TEST_F(LocationPlaces, AResetWhileThePlaceServiceIsDownKeepsThePlace) {
  PlaceServiceAnswers(false);
  StoreLocatedPlace(1, u"leoben", u"Leoben");
  StoreLocatedPlace(2, u"SLXX0001", u"Sampletown");
  ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
  // The menu's Reset, on the first row (selected when the page opens); headless, the question
  // takes its default answer.
  PostMessageW(MainWindow(), WM_COMMAND, 30103, 0);
  RunTool("key Skytune 0x10");
  for (int i = 0; i < kAttempts && MessageLog().find("could not be asked") == std::string::npos;
       ++i)
    Sleep(10);
  EXPECT_NE(MessageLog().find("could not be asked"), std::string::npos) << MessageLog();
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  EXPECT_NEAR(StoredNumber(u"leoben", u"Latitude"), 47.38333, 1e-4);
  EXPECT_NEAR(StoredNumber(u"leoben", u"Longitude"), -15.1, 1e-4);
  EXPECT_EQ(Stored(u"leoben", u"TimeZoneID"), u"105");
  EXPECT_EQ(Stored(u"leoben", u"CWFFCityCode"), u"latitude=47.3833&longitude=15.1000");
}

// Emptying the code of a listed location removes it, and its key (with its maps' keys) goes
// with it; the product key and the other location stay.
TEST_F(LocationPlaces, AnEmptiedCodeRemovesTheLocationWithItsKey) {
  StoreLocatedPlace(1, u"MYPLACE1", u"Somewhere");
  StoreLocatedPlace(2, u"SLXX0001", u"Sampletown");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\MYPLACE1\\Map0",
                                      u"RadarImageURL", u"http://maps.example/one.png"));
  StartProgram(u"1 0");
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  // A code the place list does not know is a custom code: its box takes the keys.
  Keys({"DOWN", "END"});
  for (int i = 0; i < 8; ++i) Keys({"BACK"});
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_EQ(StoredCode(2), u"");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\MYPLACE1", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  EXPECT_EQ(Stored(u"SLXX0001", u"CityName"), u"Sampletown");
  DWORD debug = 0;
  EXPECT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", &debug))
      << "the product key stays";
}

// A list of as many locations as are loaded refuses another: New says the limit and opens no
// editor, and a location file adds nothing past the list's end.
TEST_F(LocationPlaces, AFullListRefusesAnotherLocation) {
  for (int i = 2; i <= MAX_LOCATIONS; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "FULL%04d", i);
    const std::u16string name = nvtext::FromUtf8(code);
    ASSERT_TRUE(
        WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(i).c_str(), name.c_str()));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER,
                                        (std::u16string(NV_REGISTRY_KEY u"\\") + name).c_str(),
                                        u"CityName", name.c_str()));
  }
  StartProgram(u"1");
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  for (int i = 0; i < kAttempts && MessageLog().find("200 locations") == std::string::npos; ++i)
    Sleep(10);
  EXPECT_NE(MessageLog().find("200 locations"), std::string::npos) << MessageLog();
  EXPECT_EQ(Title(), "Locations") << "no editor opens";
  ASSERT_NO_FATAL_FAILURE(EndProgram());
  EXPECT_EQ(StoredCode(MAX_LOCATIONS + 1), u"");

  {
    CSettingsFile file(u"\\extra.nvl", CSettingsFile::kWrite);
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode10000", u"XXXX0000"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"XXXX0000", u"EXTRA001"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\XXXX0000", u"CityName", u"Extra"));
    ASSERT_TRUE(file.SetDword(NV_REGISTRY_KEY u"\\XXXX0000", u"AutoUpdate", 1));
  }
  nvtest::EndStartedProgram(program_, kGuardMs);
  program_ = {};
  std::u16string line = u"\\extra.nvl";
  ASSERT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &program_));
  ASSERT_EQ(WaitForSingleObject(program_.hProcess, kGuardMs), WAIT_OBJECT_0);
  EXPECT_EQ(StoredCode(MAX_LOCATIONS + 1), u"");
  EXPECT_EQ(Stored(u"EXTRA001", u"CityName"), u"");
  EXPECT_EQ(MessageLog().find("The location was added."), std::string::npos) << MessageLog();
  // The import names the limit, as New did.
  const std::string log = MessageLog();
  EXPECT_NE(log.find("200 locations", log.find("200 locations") + 1), std::string::npos) << log;
}

// The locations page holds what it read when it opened; the updater completes a place while it
// is open (its name's position, zone and templates); the page's Close keeps what the updater
// stored, and writes what the person changed on the page (here, nothing).
TEST_F(LocationPlaces, ClosingTheLocationsPageKeepsWhatTheUpdaterStoredMeanwhile) {
  PlaceServiceAnswers(true);
  ASSERT_NO_FATAL_FAILURE(StoreUnlocatedKopavogur(2));
  ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
  ASSERT_NO_FATAL_FAILURE(DownloadWeather(1));
  const std::u16string templated = Stored(u"Kopavogur", u"CWFFCityCode");
  ASSERT_EQ(templated, u"latitude=64.1123&longitude=-21.9123") << dltest::ReadLog();
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  ExpectLocatedKopavogur(templated);
}

// The console's Menu, Locations, "Add a location…" starts the settings program on a new
// location's editor; the name typed there ends as the place the service found, with its weather
// after one download.
TEST_F(LocationPlaces, TheConsolesAddALocationTakesATypedNameToALocatedPlace) {
  PlaceServiceAnswers(true);
  ASSERT_NO_FATAL_FAILURE(StartConsoleWithWindow(u"0 2 0", &console_));
  HWND window = FindWindowW(u"Skyloom", u"Skyloom");
  ASSERT_TRUE(window);
  PostMessageW(window, WM_COMMAND, 30240, 0);
  for (int i = 0; i < kAttempts && !MainWindow(); ++i) Sleep(20);
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  DWORD id = 0;
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &id));
  HANDLE settings = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id);
  ASSERT_NE(settings, nullptr);
  Keys({"DOWN"});
  Type("Kopavogur");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  Keys({"F1"});
  EXPECT_EQ(WaitForSingleObject(settings, kGuardMs), WAIT_OBJECT_0);
  CloseHandle(settings);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  nvtest::EndStartedProgram(console_, kGuardMs);

  ASSERT_EQ(StoredCode(2), u"Kopavogur");
  EXPECT_EQ(Stored(u"Kopavogur", u"CityName"), u"K\u00f3pavogur");
  EXPECT_EQ(Stored(u"Kopavogur", u"CityCountry"), u"Iceland");
  EXPECT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), u"latitude=64.1123&longitude=-21.9123");
  ASSERT_NO_FATAL_FAILURE(ExpectWeatherDownloaded());
}

// The editor opened from the page after the updater completed the place shows and keeps what
// the updater stored.
TEST_F(LocationPlaces, TheEditorOpenedAfterADownloadKeepsWhatTheUpdaterStored) {
  PlaceServiceAnswers(true);
  ASSERT_NO_FATAL_FAILURE(StoreUnlocatedKopavogur(1));
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(2).c_str(), u"SLXX0001"));
  ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
  ASSERT_NO_FATAL_FAILURE(DownloadWeather(0));
  const std::u16string templated = Stored(u"Kopavogur", u"CWFFCityCode");
  ASSERT_EQ(templated, u"latitude=64.1123&longitude=-21.9123") << dltest::ReadLog();
  // Edit on the first row, selected when the page opened, then the editor's and the page's Close.
  PostMessageW(MainWindow(), WM_COMMAND, 31312, 0);
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  ExpectLocatedKopavogur(templated);
}

// The editor opened before the updater completes the place, then closed with nothing changed by
// hand: the Close keeps what the updater stored meanwhile (the name, position, zone and
// templates), never the "<LocID>" and the empty position the editor showed.
TEST_F(LocationPlaces, TheEditorsCloseKeepsWhatADownloadStoredWhileItWasOpen) {
  PlaceServiceAnswers(true);
  ASSERT_NO_FATAL_FAILURE(StoreUnlocatedKopavogur(1));
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(2).c_str(), u"SLXX0001"));
  ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
  // Edit on the first row, selected when the page opened.
  PostMessageW(MainWindow(), WM_COMMAND, 31312, 0);
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  ASSERT_NO_FATAL_FAILURE(DownloadWeather(0));
  const std::u16string templated = Stored(u"Kopavogur", u"CWFFCityCode");
  ASSERT_EQ(templated, u"latitude=64.1123&longitude=-21.9123") << dltest::ReadLog();
  const std::u16string zone = Stored(u"Kopavogur", u"TimeZoneID");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  ExpectLocatedKopavogur(templated);
  EXPECT_EQ(Stored(u"Kopavogur", u"CityCountry"), u"Iceland");
  EXPECT_EQ(Stored(u"Kopavogur", u"TimeZoneID"), zone);
  EXPECT_NE(zone, u"-1");
}
