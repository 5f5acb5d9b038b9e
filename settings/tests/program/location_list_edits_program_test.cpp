// Skytune and the updater changing the stored location list at the same time, driven as a person
// drives them (the page's commands, the editor's keys, "/manualdownload") against the loopback
// stand-in of the place and weather services: each command acts on the location chosen, by its
// code, on the list as stored when it runs, and never undoes what the other program stored.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/tests/support/network_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/tests/support/download_testutil.h"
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
// The page's commands, as its menu sends them.
constexpr WPARAM kDeleteCommand = 31309;
constexpr WPARAM kDownCommand = 31311;
constexpr WPARAM kEditCommand = 31312;
constexpr WPARAM kSetHomeCommand = 30382;

// What the place service answers for Kópavogur.
constexpr char kKopavogurAnswer[] =
    "{\"results\":[{\"id\":3415496,\"name\":\"K\xC3\xB3pavogur\",\"latitude\":64.1123,"
    "\"longitude\":-21.9123,\"elevation\":40.0,\"country_code\":\"IS\","
    "\"timezone\":\"Atlantic/Reykjavik\",\"country\":\"Iceland\"}],\"generationtime_ms\":0.4}";
constexpr char16_t kKopavogurTemplated[] = u"latitude=64.1123&longitude=-21.9123";

std::u16string Key(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY u"\\") + code;
}

bool KeyExists(const std::u16string& code) {
  return CRegKeyReader::KeyExists(nullptr, Key(code).c_str());
}

DWORD StoredHome() {
  DWORD home = 0xDEADBEEF;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home);
  return home;
}

std::vector<std::u16string> StoredCodes() {
  std::vector<std::u16string> codes;
  for (int n = 1; !StoredCode(n).empty(); ++n) codes.push_back(StoredCode(n));
  return codes;
}

std::string Listed() {
  std::string text;
  for (const std::u16string& code : StoredCodes()) text += nvtext::ToUtf8(code) + " ";
  return text + "home " + std::to_string(StoredHome());
}

// The list as another program leaves it: exactly these entries and HomeCity.
void RewriteList(const std::vector<std::u16string>& codes, DWORD home) {
  const size_t before = StoredCodes().size();
  for (size_t i = 0; i < codes.size(); ++i)
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName((int)i + 1).c_str(),
                                   codes[i].c_str()));
  for (size_t i = codes.size(); i < before; ++i)
    ASSERT_TRUE(
        RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, CityCodeValueName((int)i + 1).c_str()));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", home));
}

// Another program's removal of a location's key, as the suite's own edits remove one.
void DeleteTree(const std::u16string& path) {
  (void)DeleteRegistryKeyTree(HKEY_CURRENT_USER, path.c_str());
}

// A location as the program finds it stored: a custom code with its own position, zone and the
// position templates (their forecast at the latitude given).
void StoreLocatedPlace(int number, const std::u16string& code, LPCWSTR name,
                       LPCWSTR latitude = u"47.383330") {
  const std::u16string key = Key(code);
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(),
                                 code.c_str()));
  const std::u16string templated =
      u"latitude=" + std::u16string(latitude).substr(0, 7) + u"&longitude=15.1000";
  for (const auto& [value, text] :
       {std::pair<LPCWSTR, LPCWSTR>{u"CityName", name},
        {u"Latitude", latitude},
        {u"Longitude", u"-15.100000"},
        {u"TimeZoneID", u"105"},
        {u"CWFFFilename", u"\\program files\\quelmor\\nimbova\\templates\\OpenMeteoForecast.cwf"},
        {u"CWFFCityCode", templated.c_str()}})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), value, text));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", 3));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AutoUpdate", 1));
}

// Kópavogur listed by its name alone, as a place the updater has yet to locate.
void StoreUnlocatedKopavogur(int number) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(),
                                 u"Kopavogur"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, Key(u"Kopavogur").c_str(), u"CityName",
                                      u"<LocID>"));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, Key(u"Kopavogur").c_str(), u"AutoUpdate", 1));
}

// What the updater stored for Kópavogur when it located it.
void ExpectLocatedKopavogur() {
  EXPECT_EQ(Stored(u"Kopavogur", u"CityName"), u"K\u00f3pavogur") << Listed();
  EXPECT_EQ(Stored(u"Kopavogur", u"Latitude").substr(0, 7), u"64.1123");
  EXPECT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), kKopavogurTemplated);
  EXPECT_NE(Stored(u"Kopavogur", u"TimeZoneID"), u"-1");
}

// The list is whole: every listed code has its key, HomeCity names a listed location, and none
// of the codes the test uses has a key while it is not listed.
std::string WholeListFault(const std::set<std::u16string>& codesUsed) {
  const std::vector<std::u16string> codes = StoredCodes();
  std::set<std::u16string> listed;
  for (const std::u16string& code : codes) {
    if (!KeyExists(code)) return "no key for the listed " + nvtext::ToUtf8(code);
    std::u16string upper = code;
    for (char16_t& c : upper) c = (char16_t)towupper(c);
    listed.insert(upper);
  }
  if (StoredHome() >= codes.size()) return "HomeCity names no listed location";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "no product key";
  std::string fault;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    std::u16string upper = name;
    for (char16_t& c : upper) c = (char16_t)towupper(c);
    if (!listed.count(upper) && codesUsed.count(upper))
      fault += "a key of the unlisted " + nvtext::ToUtf8(name) + " ";
  }
  RegCloseKey(key);
  return fault;
}

class LocationListEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    RegisterWindowMessages();
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_NO_FATAL_FAILURE(ServeFromFolder());
    ASSERT_NO_FATAL_FAILURE(ServeTheDeviceFrom(Base()));
    for (LPCWSTR name : {u"GeocoderServer", u"ZipCodePageServer"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name,
                                          nvtext::FromUtf8(Base()).c_str()));
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&program_, &updater_}) nvtest::EndStartedProgram(*pi, kGuardMs);
    if (held_) (void)dltest::Fetch(Base() + "/release");
    server_.Stop();
  }

  // The forecast service's pages for Kópavogur and for the custom places at 47.3833 and 48.3833,
  // and the place service's answer for Kópavogur.
  void ServeFromFolder() {
    root_ = peers::TempDir() + "/services";
    std::filesystem::create_directories(root_ + "/v1");
    const std::string fixtures =
        std::string(NV_SOURCE_DIR) + "/settings/tests/program/fixtures/v1/";
    for (const char* latitude : {"64.1123", "47.3833", "48.3833"}) {
      for (const char* part : {"current", "hourly", "past_days"})
        std::filesystem::copy_file(fixtures + std::string("forecast@latitude=48.8667@") + part,
                                   root_ + "/v1/forecast@latitude=" + latitude + "@" + part,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::ofstream(root_ + "/v1/search@name=Kopavogur") << kKopavogurAnswer;
    std::ofstream(root_ + "/v1/search") << "{\"generationtime_ms\":0.5}";
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root_));
  }

  // The forecast of the places at 47.3833 is held until /release.
  void HoldTheirDownload() {
    const std::string path = root_ + "/v1/forecast@latitude=47.3833@hourly";
    std::ifstream in(path);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(path) << "hold: 0\n" << body;
    held_ = true;
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void StartProgram(const std::u16string& commandLine) {
    ASSERT_NO_FATAL_FAILURE(StartIdle(commandLine, &program_));
  }

  void OpenLocationsPage() {
    ASSERT_NO_FATAL_FAILURE(StartOnTheLocationsPage(&program_));
  }

  void Command(WPARAM command) { PostMessageW(MainWindow(), WM_COMMAND, command, 0); }

  void EndProgram() {
    ShutDownAndEnd(&program_, kGuardMs);
  }

  void ClosePageAndEnd() {
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
    ASSERT_NO_FATAL_FAILURE(EndProgram());
  }

  void StartDownload(int index) {
    std::u16string line = index < 0
                              ? FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadWeather,
                                                         UpdaterArguments::kAllLocations, 0)
                              : FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadWeather,
                                                         UpdaterArguments::kLocation, index);
    ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &updater_));
  }

  void DownloadEnds() {
    ASSERT_EQ(WaitForSingleObject(updater_.hProcess, 60000), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(updater_, kGuardMs);
    updater_ = {};
  }

  void Download(int index) {
    ASSERT_NO_FATAL_FAILURE(StartDownload(index));
    ASSERT_NO_FATAL_FAILURE(DownloadEnds());
  }

  static bool MessageShown(const std::string& text) {
    for (int i = 0; i < kAttempts; ++i) {
      if (MessageLog().find(text) != std::string::npos) return true;
      Sleep(10);
    }
    return false;
  }

  static bool Becomes(const std::function<bool()>& done) {
    for (int i = 0; i < kAttempts; ++i) {
      if (done()) return true;
      Sleep(10);
    }
    return false;
  }

  // The next message boxes' answers, one a line.
  static void AnswerNextBoxes(const std::string& answers) {
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script") << answers;
  }

  // The editor open on the first location: its custom code replaced by the one given.
  void ChangeCodeInEditor(const std::string& code) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(u"1 0"));
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    Keys({"DOWN", "END"});
    for (int i = 0; i < 8; ++i) Keys({"BACK"});
    Type(code);
  }

  peers::Peer server_;
  int port_ = 0;
  std::string root_;
  bool held_ = false;
  PROCESS_INFORMATION program_{};
  PROCESS_INFORMATION updater_{};
};

}  // namespace

// The page open while a download completes a place; Down and Delete on another location then
// change only the list's order and that location: the place keeps what the download stored,
// and the Delete question names the location it deletes.
TEST_F(LocationListEdits, MovesAndDeletesOnThePageKeepWhatADownloadStored) {
  ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(1, u"SLXX0001", u"Sampletown"));
  ASSERT_NO_FATAL_FAILURE(StoreUnlocatedKopavogur(2));
  ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(3, u"MYPLACE3", u"Thirdham"));
  ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
  ASSERT_NO_FATAL_FAILURE(Download(1));
  ASSERT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), kKopavogurTemplated) << dltest::ReadLog();

  // Down on Sampletown, the first row.
  Command(kDownCommand);
  ASSERT_TRUE(Becomes([] { return StoredCode(2) == u"SLXX0001"; })) << Listed();
  EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"Kopavogur", u"SLXX0001", u"MYPLACE3"}));
  ExpectLocatedKopavogur();

  // Delete on Sampletown, still the chosen row; headless, the question takes OK.
  Command(kDeleteCommand);
  ASSERT_TRUE(Becomes([] { return StoredCodes().size() == 2; })) << Listed();
  EXPECT_NE(MessageLog().find("Delete Sampletown with its weather and maps?"), std::string::npos)
      << MessageLog();
  EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"Kopavogur", u"MYPLACE3"}));
  EXPECT_FALSE(KeyExists(u"SLXX0001"));
  ExpectLocatedKopavogur();

  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  ExpectLocatedKopavogur();
  EXPECT_EQ(Stored(u"MYPLACE3", u"CityName"), u"Thirdham");
}

// The editor open on one location while a download completes another and a third program
// re-orders the list and moves the home location: the editor's Close keeps that order, the
// home location and what the download stored.
TEST_F(LocationListEdits, TheEditorsCloseKeepsAnOrderChangedMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(1, u"SLXX0001", u"Sampletown"));
  ASSERT_NO_FATAL_FAILURE(StoreUnlocatedKopavogur(2));
  ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(3, u"MYPLACE3", u"Thirdham"));
  ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
  Command(kEditCommand);
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  ASSERT_NO_FATAL_FAILURE(Download(1));
  ASSERT_EQ(Stored(u"Kopavogur", u"CWFFCityCode"), kKopavogurTemplated) << dltest::ReadLog();
  ASSERT_NO_FATAL_FAILURE(RewriteList({u"Kopavogur", u"MYPLACE3", u"SLXX0001"}, 1));

  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  const std::vector<std::u16string> moved = {u"Kopavogur", u"MYPLACE3", u"SLXX0001"};
  EXPECT_EQ(StoredCodes(), moved);
  EXPECT_EQ(StoredHome(), 1u);
  ExpectLocatedKopavogur();
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  EXPECT_EQ(StoredCodes(), moved);
  EXPECT_EQ(StoredHome(), 1u);
  ExpectLocatedKopavogur();
  EXPECT_EQ(Stored(u"SLXX0001", u"CityName"), u"Sampletown");
}

// The editor open on a location another program removes meanwhile: its Close asks whether to
// add it again; Yes (the default) adds it whole as the editor held it (position, zone,
// templates), No leaves it removed with no key.
TEST_F(LocationListEdits, ALocationRemovedWhileItsEditorIsOpenIsAddedAgainWholeOrLeftRemoved) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(1, u"MYPLACE1", u"Somewhere"));
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(2, u"SLXX0001", u"Sampletown"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(u"1 0"));
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    // Another program removes it with its key.
    ASSERT_NO_FATAL_FAILURE(RewriteList({u"SLXX0001"}, 0));
    DeleteTree(Key(u"MYPLACE1"));
    if (!yes) AnswerNextBoxes("IDNO\n");
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Locations"), "Locations");
    EXPECT_NE(MessageLog().find("Somewhere was removed by another program while you edited it"),
              std::string::npos)
        << MessageLog();
    ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
    if (yes) {
      EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"SLXX0001", u"MYPLACE1"}));
      EXPECT_EQ(Stored(u"MYPLACE1", u"CityName"), u"Somewhere");
      EXPECT_EQ(Stored(u"MYPLACE1", u"Latitude"), u"47.383330");
      EXPECT_EQ(Stored(u"MYPLACE1", u"TimeZoneID"), u"105");
      EXPECT_EQ(Stored(u"MYPLACE1", u"CWFFCityCode"), u"latitude=47.3833&longitude=15.1000");
    } else {
      EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"SLXX0001"}));
      EXPECT_FALSE(KeyExists(u"MYPLACE1"));
    }
    DeleteTree(NV_REGISTRY_KEY u"\\MYPLACE1");
    std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
  }
}

// A command of the page on a location another program removed meanwhile does nothing but say so,
// and the page shows the list as stored: no other location is made home, deleted or edited.
TEST_F(LocationListEdits, ACommandOnALocationRemovedMeanwhileSaysSoAndDoesNothing) {
  const struct {
    const char* what;
    WPARAM command;
  } cases[] = {{"Set Home", kSetHomeCommand}, {"Delete", kDeleteCommand}, {"Edit", kEditCommand}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(1, u"MYPLACE1", u"Somewhere"));
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(2, u"SLXX0001", u"Sampletown"));
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(3, u"MYPLACE3", u"Thirdham"));
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", 2));
    ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
    // Somewhere, the first row, chosen when the page opened, goes meanwhile.
    ASSERT_NO_FATAL_FAILURE(RewriteList({u"SLXX0001", u"MYPLACE3"}, 1));
    DeleteTree(Key(u"MYPLACE1"));
    Command(c.command);
    EXPECT_TRUE(MessageShown("Somewhere was removed by another program.")) << MessageLog();
    EXPECT_EQ(Title(), "Locations");
    EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"SLXX0001", u"MYPLACE3"}));
    EXPECT_EQ(StoredHome(), 1u);
    EXPECT_TRUE(KeyExists(u"SLXX0001"));
    ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
    EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"SLXX0001", u"MYPLACE3"}));
    EXPECT_EQ(StoredHome(), 1u);
    EXPECT_EQ(Stored(u"SLXX0001", u"CityName"), u"Sampletown");
    std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
  }
}

// A code changed in the editor while a download of that location is on its way: the download
// ends after the Close, and the list keeps the new code with its key whole; the old code gets no
// key again and nothing lists it.
TEST_F(LocationListEdits, ADownloadEndingAfterACodeChangeKeepsTheNewCode) {
  ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(1, u"MYORPH1", u"Orphanage"));
  ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(2, u"SLXX0001", u"Sampletown", u"48.383330"));
  HoldTheirDownload();
  ASSERT_NO_FATAL_FAILURE(StartDownload(-1));
  ASSERT_EQ(dltest::Fetch(Base() + "/holds/began/1").body, "ok") << dltest::ReadLog();

  ASSERT_NO_FATAL_FAILURE(ChangeCodeInEditor("MYORPH2"));
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  EXPECT_EQ(StoredCode(1), u"MYORPH2");

  EXPECT_EQ(dltest::Fetch(Base() + "/release").body, "released");
  held_ = false;
  ASSERT_NO_FATAL_FAILURE(DownloadEnds());
  ASSERT_NO_FATAL_FAILURE(ClosePageAndEnd());
  EXPECT_EQ(StoredCodes(), (std::vector<std::u16string>{u"MYORPH2", u"SLXX0001"}));
  EXPECT_FALSE(KeyExists(u"MYORPH1")) << dltest::ReadLog();
  EXPECT_EQ(Stored(u"MYORPH2", u"CityName"), u"Orphanage");
  EXPECT_EQ(Stored(u"MYORPH2", u"CWFFCityCode"), u"latitude=47.3833&longitude=15.1000");
}

// Rounds of kill -9 at random moments: of the editor's Close of a code change, of the page's
// moves and deletes, and of the updater downloading meanwhile. After every round the list is
// whole. NV_KILL_ROUNDS sets how many rounds (8 by default).
// Its rounds are dealt to 4 tests, so that each stays short on a busy machine.
constexpr int kLocationListEditsShards = 4;
class LocationListEditsRounds : public LocationListEdits, public ::testing::WithParamInterface<int> {};

TEST_P(LocationListEditsRounds, KilledEditsDuringADownloadLeaveTheListWhole) {
  const char* rounds = std::getenv("NV_KILL_ROUNDS");
  int count = 8;
  if (rounds) (void)ScanWholeNumber(rounds, 1, 100000, &count);
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::set<std::u16string> codesUsed = {u"MYORPH1", u"MYORPH2", u"MYORPH3", u"KOPAVOGUR",
                                              u"SLXX0001"};
  int whole = 0;
  for (int round = GetParam(); round < count; round += kLocationListEditsShards) {
    // The list of before, whatever the last round left.
    for (const std::u16string& code : StoredCodes()) DeleteTree(Key(code));
    ASSERT_NO_FATAL_FAILURE(RewriteList({}, 0));
    for (const char* code : {"MYORPH1", "MYORPH2", "MYORPH3"})
      DeleteTree(Key(nvtext::FromUtf8(code)));
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(1, u"MYORPH1", u"Orphanage"));
    ASSERT_NO_FATAL_FAILURE(StoreUnlocatedKopavogur(2));
    ASSERT_NO_FATAL_FAILURE(StoreLocatedPlace(3, u"SLXX0001", u"Sampletown", u"48.383330"));
    const int kind = round % 3;
    const unsigned moment = (unsigned)(random() % 400);
    SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(kind) +
                 ", killed after " + std::to_string(moment) + " ms");
    ASSERT_NO_FATAL_FAILURE(StartDownload(-1));
    if (kind == 0) {
      ASSERT_NO_FATAL_FAILURE(ChangeCodeInEditor(round % 2 ? "MYORPH2" : "MYORPH3"));
      Keys({"F1"});
    } else {
      ASSERT_NO_FATAL_FAILURE(OpenLocationsPage());
      Command(kind == 1 ? kDownCommand : kDeleteCommand);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(moment));
    TerminateProcess(program_.hProcess, 9);
    if (random() % 2) TerminateProcess(updater_.hProcess, 9);
    ASSERT_EQ(WaitForSingleObject(program_.hProcess, kGuardMs), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(program_, kGuardMs);
    program_ = {};
    ASSERT_EQ(WaitForSingleObject(updater_.hProcess, 60000), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(updater_, kGuardMs);
    updater_ = {};
    const std::string fault = WholeListFault(codesUsed);
    ASSERT_EQ(fault, "") << Listed();
    ++whole;
  }
  RecordProperty("rounds whole", whole);
}

INSTANTIATE_TEST_SUITE_P(Shards, LocationListEditsRounds, ::testing::Range(0, kLocationListEditsShards));
