// What a person stores stays until they change it. A new station location's first download
// searches its weather stations and asks an airport page for each one's name, which takes long;
// meanwhile the person renames the location in Skytune and unticks its automatic update. The
// updater loaded the location before, and stores only the stations it found: the name and the
// choice the person stored are still there after the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/network_testutil.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 120000;
constexpr char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const std::u16string kLondon = u"UKXX0085";
// The locations page's Edit, as its menu sends it.
constexpr WPARAM kEditCommand = 31312;

std::u16string Key(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY u"\\") + code;
}

class StoredValuesKept : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    RegisterWindowMessages();
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    // The services the run asks: the forecast pages of the shipped templates, and an airport
    // page that holds its answer until the test lets it go. Every airport address ends up as
    // the query of the one held page ("/airport?page=/icao/EGLL.html").
    const std::string root = peers::TempDir() + "/held";
    std::filesystem::create_directories(root);
    std::filesystem::copy(std::string(NV_SOURCE_DIR) + "/fetch/tests/template/fixtures/outside",
                          root, std::filesystem::copy_options::recursive);
    std::ofstream(root + "/airport@page")
        << "hold: 0\n<html><title>London Heathrow Airport</title></html>";
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root));
    base_ = "http://127.0.0.1:" + std::to_string(port_);
    ASSERT_NO_FATAL_FAILURE(ServeTheDeviceFrom(base_));
    const std::u16string airport = nvtext::FromUtf8(base_ + "/airport?page=");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"AirportInfoServer",
                                        airport.c_str()));
    for (LPCWSTR setting :
         {u"MetarServerAviationData", u"MetarServerStationFiles", u"EarthquakeFeedServer"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting,
                                          nvtext::FromUtf8(base_).c_str()));
  }

  void TearDown() override {
    if (server_.Running()) (void)dltest::Fetch(base_ + "/release");
    nvtest::EndStartedProgram(updater_, kGuardMs);
    nvtest::EndStartedProgram(program_, kGuardMs);
    server_.Stop();
  }

  // Runs the updater with the command line until it ends; its exit code.
  DWORD RunUpdater(const std::u16string& commandLine) {
    StartUpdater(commandLine);
    const DWORD code = ExitCodeOnceEnded(updater_, kGuardMs);
    nvtest::EndStartedProgram(updater_, kGuardMs);
    updater_ = {};
    return code;
  }

  void StartUpdater(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    EXPECT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &updater_));
  }

  peers::Peer server_;
  int port_ = 0;
  std::string base_;
  PROCESS_INFORMATION updater_{};
  PROCESS_INFORMATION program_{};
};

}  // namespace

TEST_F(StoredValuesKept, ANameAndAChoiceStoredDuringTheFirstDownloadStay) {
  ASSERT_EQ(RunUpdater(u"/configuredefaultlocations"), 0u);
  ASSERT_EQ(StoredCode(1), kLondon);
  // London searches its station (one, so one airport page); the others have theirs already.
  // New York is home: London's automatic update is the person's to untick.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, Key(kLondon).c_str(), u"MaxICAOStations", 1));
  for (const auto& [code, station] :
       {std::pair<std::u16string, LPCWSTR>{u"USNY0996", u"KJFK:     |73.78|40.64|4.0|"},
        {u"ASXX0112", u"YSSY:     |-151.17|-33.94|9.0|"}}) {
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, Key(code).c_str(), u"ICAOStation", station));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, Key(code).c_str(), u"ICAOStations", 1));
  }
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", 1));
  ASSERT_EQ(Stored(kLondon, u"ICAOStation"), u"");

  // The settings program open on its locations page (its start stops any download), London's
  // row chosen as the page opens.
  ASSERT_NO_FATAL_FAILURE(StartOnTheLocationsPage(&program_));
  StartUpdater(u"/manualdownload");
  // The run has loaded London and waits for its airport's page.
  ASSERT_EQ(dltest::Fetch(base_ + "/holds/began/1").body, "ok") << dltest::ReadLog();

  // Meanwhile the person renames London in its editor and unticks its automatic update, which
  // the locations page stores as this one value.
  PostMessageW(MainWindow(), WM_COMMAND, kEditCommand, 0);
  ASSERT_EQ(TitleBecomes("Location"), "Location") << MessageLog();
  // Its own code kept as a custom one, so that the name is the person's and asks no service.
  Keys({"RETURN", "DOWN", "DOWN"});
  ASSERT_NO_FATAL_FAILURE(TypeOver(program_, "London (home)"));
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Locations"), "Locations") << MessageLog();
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...") << MessageLog();
  ShutDownAndEnd(&program_, kGuardMs);
  RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\UKXX0085' AutoUpdate sz 0");
  ASSERT_EQ(Stored(kLondon, u"CityName"), u"London (home)") << MessageLog();
  ASSERT_EQ(Stored(kLondon, u"AutoUpdate"), u"0") << MessageLog();

  EXPECT_EQ(dltest::Fetch(base_ + "/release").body, "released");
  EXPECT_EQ(ExitCodeOnceEnded(updater_, kGuardMs), 0u);
  const std::string log = dltest::ReadLog();
  // The run stored the station it found (the editor's Close stopped the airport page, so it has
  // no name), and nothing over what the person stored.
  EXPECT_NE(Stored(kLondon, u"ICAOStation"), u"") << log;
  EXPECT_EQ(Stored(kLondon, u"CityName"), u"London (home)") << log;
  EXPECT_EQ(Stored(kLondon, u"AutoUpdate"), u"0") << log;
}
