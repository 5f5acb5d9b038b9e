// The process-wide location list: loading the numbered CityCode values, the home and selected
// locations, stepping through enabled locations, and asking the updater for default locations
// when there are none.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/signalling/AutoLock.h"
#include "core/locations/LocationList.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

// Resets the process-wide list between the steps of one test.
void ForgetSelection() { SetCurrentSelectedCity(-1); }

std::string HostPath(const std::string& devicePath) {
  return nvtest::DeviceRoot() + "/fs" + devicePath;
}

// Installs a shell script as the device's updater. It records its command line in \args.txt
// and then runs the given shell lines.
void InstallUpdaterScript(const std::string& body) {
  const std::string folder = HostPath("/program files/quelmor/nimbova");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/nvupdater.exe";
  std::ofstream script(path);
  script << "#!/bin/sh\n"
         << "echo \"$1\" >> \"$NIMBOVA_DEVICE/fs/args.txt\"\n"
         << body << "\n";
  script.close();
  chmod(path.c_str(), 0755);
}

std::string NvDevice() { return nvtest::BuildDir() + "/bin/nvdevice"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The updater script's record of its command line, once it holds a whole line: the list stops
// waiting for the updater after a short while, which may be before the script has run at all.
std::string ReadArgsWhenWritten() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string args = ReadFile(HostPath("/args.txt"));
  while ((args.empty() || args.back() != '\n') && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    args = ReadFile(HostPath("/args.txt"));
  }
  return args;
}

}  // namespace

TEST(LocationList, GapInTheNumbersEndsTheListAndAHomeOutOfRangeIsTheFirst) {
  ImportFixture("locations_legacy.reg");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 2);
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(0)->m_CityCode.GetText()), "XXLG");
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(1)->m_CityCode.GetText()), "XXDS");
  EXPECT_EQ(GetLocation(2), nullptr);
  EXPECT_EQ(GetLocation(0)->m_Index, 0);
  EXPECT_EQ(GetLocation(1)->m_Index, 1);
  // "HomeCity" 5 with two locations: the first.
  EXPECT_EQ(GetHomeCityIndex(), 0);
  EXPECT_EQ(GetSelectedCity(true), 0);
  EXPECT_EQ(GetEnabledLocationCount(), 1);
  EXPECT_TRUE(IsLocationEnabled(0, false));
  EXPECT_FALSE(IsLocationEnabled(1, false));
  EXPECT_TRUE(IsLocationEnabled(1, true));
  EXPECT_FALSE(IsLocationEnabled(2, true));
  EXPECT_FALSE(IsLocationEnabled(-1, true));
  ExitLocationList();
}

TEST(LocationList, ReloadWithTheSameCountKeepsTheObjects) {
  ImportFixture("locations_three.reg");
  LoadCityIDs(nullptr, false);
  CWeatherForecast* second = GetLocation(1);
  PutString(Key(u"XXTW"), u"CityName", u"Renamed");
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(GetLocation(1), second);
  EXPECT_EQ(nvtext::ToUtf8(second->m_CityName.GetText()), "Renamed");

  AddLocation(4, u"XXFO");
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(GetLocationCount(), 4);
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(3)->m_CityCode.GetText()), "XXFO");
  ExitLocationList();
}

TEST(LocationList, SteppingSkipsDisabledLocations) {
  ImportFixture("locations_three.reg");
  // Only the third location takes part; it is also the home location.
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 2);
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 3);
  EXPECT_EQ(GetHomeCityIndex(), 2);
  EXPECT_EQ(GetSelectedCity(true), 2);

  SetCurrentSelectedCity(0);
  EXPECT_TRUE(GetNextCity(false));
  EXPECT_EQ(GetCurrentSelectedCity(), 2);
  SetCurrentSelectedCity(0);
  EXPECT_TRUE(GetNextCity(true));
  EXPECT_EQ(GetCurrentSelectedCity(), 2);
  // No other location is enabled: the selection stays.
  EXPECT_FALSE(GetNextCity(false));
  EXPECT_FALSE(GetNextCity(true));
  EXPECT_EQ(GetCurrentSelectedCity(), 2);

  EXPECT_EQ(FindNextEnabledCity(1, false), 2);
  EXPECT_EQ(FindNextEnabledCity(2, false), 2);
  ClearLocationData();
  EXPECT_EQ(FindNextEnabledCity(1, false), 1);  // no locations
  ExitLocationList();
}

TEST(LocationList, TheHomeLocationCountsAsEnabledAndLoadsWhole) {
  ImportFixture("locations_three.reg");
  PutString(Key(u"XXON"), u"CityName", u"Home Town");
  // The first location is switched off but is the home location (no HomeCity: 0).
  LoadCityIDs(nullptr, true);
  EXPECT_EQ(GetEnabledLocationCount(), 2);
  EXPECT_TRUE(IsLocationEnabled(0, false));
  EXPECT_FALSE(IsLocationEnabled(1, false));
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(0)->m_CityName.GetText()), "Home Town");
  EXPECT_EQ(GetSelectedCity(true), 0);
  // Only enabled ones were loaded whole.
  PutString(Key(u"XXTW"), u"CityName", u"Second");
  LoadCityIDs(nullptr, true);
  EXPECT_TRUE(GetLocation(1)->m_CityName.IsEmpty());
  ExitLocationList();
}

TEST(LocationList, SelectingALocationWithoutCodeSelectsTheNextWithOne) {
  AddLocation(1, u"XXS1");
  AddLocation(2, u"");
  AddLocation(3, u"XXS3");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 3);
  EXPECT_EQ(SetSelectedCity(1), 2);
  EXPECT_EQ(SetSelectedCity(0), 0);
  EXPECT_EQ(SetSelectedCity(7), 0);  // out of range: unchanged
  EXPECT_EQ(SetSelectedCity(-1), 0);
  // Stepping never lands on the location without code.
  EXPECT_EQ(FindNextEnabledCity(0, false), 2);
  EXPECT_EQ(FindNextEnabledCity(2, true), 0);
  ExitLocationList();
}

TEST(LocationList, NoLocationsAsksTheUpdaterForTheDefaultOnes) {
  InstallUpdaterScript("exec '" + NvDevice() +
                       "' reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' CityCode1 sz XXDF");
  SetDefaultLocationsWaitForTests(20000);
  ForgetSelection();
  LoadCityIDs(nullptr, false);
  // The list looks again as soon as the updater has written the first location.
  ASSERT_EQ(GetLocationCount(), 1);
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(0)->m_CityCode.GetText()), "XXDF");
  EXPECT_EQ(ReadFile(HostPath("/args.txt")), "/configuredefaultlocations\n");
  EXPECT_EQ(GetCurrentSelectedCity(), 0);

  // With locations there, the updater is not asked again.
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(ReadFile(HostPath("/args.txt")), "/configuredefaultlocations\n");
  ExitLocationList();
}

TEST(LocationList, WhenTheUpdaterAddsNothingTheListHoldsOneEmptyLocation) {
  InstallUpdaterScript("exit 0");
  SetDefaultLocationsWaitForTests(300);
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 1);
  EXPECT_TRUE(GetLocation(0)->m_CityCode.IsEmpty());
  EXPECT_EQ(ReadArgsWhenWritten(), "/configuredefaultlocations\n");
  EXPECT_EQ(GetSelectedCity(true), 0);
  ExitLocationList();
}

TEST(LocationList, MissingUpdaterStillLeavesOneEmptyLocation) {
  SetDefaultLocationsWaitForTests(100);
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(GetLocationCount(), 1);
  ExitLocationList();
}

namespace {

std::atomic<int> g_loadedCount{-1};

DWORD SelectOnFirstUse(LPVOID) {
  // Nothing selected yet: the selection loads the list first, inside its own hold of the lock.
  GetSelectedCity(true);
  g_loadedCount = GetLocationCount();
  return 0;
}

}  // namespace

TEST(LocationList, WaitingForTheDefaultLocationsLeavesTheListFree) {
  InstallUpdaterScript("exit 0");
  SetDefaultLocationsWaitForTests(20000);
  ForgetSelection();
  HANDLE loader = CreateThread(nullptr, 0, SelectOnFirstUse, nullptr, 0, nullptr);
  ASSERT_NE(loader, nullptr);

  // Once the updater has run, the loader is waiting for locations.
  const std::string marker = HostPath("/args.txt");
  for (int i = 0; i < 500 && ReadFile(marker).empty(); ++i) Sleep(10);
  ASSERT_FALSE(ReadFile(marker).empty());

  // The list's lock is free while the loader waits: it is had long before the wait is over.
  const DWORD before = GetTickCount();
  {
    CLocationListLock lock;
    EXPECT_LT(GetTickCount() - before, 5000u);
    EXPECT_EQ(WaitForSingleObject(loader, 0), (DWORD)WAIT_TIMEOUT);
    AddLocation(1, u"XXLATE");
  }
  // The location that appeared ends the wait.
  ASSERT_EQ(WaitForSingleObject(loader, 10000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(loader);
  EXPECT_EQ(g_loadedCount.load(), 1);
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(0)->m_CityCode.GetText()), "XXLATE");
  ExitLocationList();
}

TEST(LocationList, NextUpdatesOfTheEnabledLocations) {
  ImportFixture("locations_three.reg");
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 2);
  PutString(Key(u"XXTH"), u"CityName", u"Third");
  InitLocationListLock();
  LoadCityIDs(nullptr, false);
  std::vector<CLocationNextUpdate> all;
  ASSERT_TRUE((bool)UpdateDecisionSources().locations);
  UpdateDecisionSources().locations(false, false, &all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(nvtext::ToUtf8(all[0].name.GetText()), "Third");
  std::vector<CLocationNextUpdate> home;
  CollectLocationNextUpdates(true, true, &home);
  EXPECT_EQ(home.size(), 1u);
  ExitLocationList();
}

TEST(LocationList, ARefusedHomeLocationStaysDisabledAndKeepsOutOfTheDummyKey) {
  // The first slot is the home location (no HomeCity: 0), but its code is refused.
  AddLocation(1, u"Update");
  AddLocation(2, u"XXS2");
  // Whatever lies in the key of code-less locations is nobody's weather.
  PutString(Key(u"Dummy"), u"MDC", u"stale");
  LoadCityIDs(nullptr, true);
  EXPECT_FALSE(IsLocationEnabled(0, false));
  EXPECT_FALSE(GetLocation(0)->IsEnabled());
  EXPECT_TRUE(IsLocationEnabled(1, false));
  EXPECT_EQ(GetEnabledLocationCount(), 1);

  CWeatherForecast* refused = GetLocation(0);
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(refused->m_CityCode.IsEmpty());
  EXPECT_TRUE(refused->LoadStoredWeather(nullptr, false));
  EXPECT_FALSE(refused->m_CurrentRecord.Valid);
  EXPECT_FALSE(refused->SaveWeatherData(true, true, true));
  EXPECT_EQ(GetString(Key(u"Dummy"), u"MDC"), u"stale");
  ExitLocationList();
}
