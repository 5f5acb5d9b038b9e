// The data worker in this process: it selects the requested (or home) location and is stopped
// cooperatively, waiting for it to leave, whatever it was doing.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "console/shell/ConsoleShell.h"
#include "console/shell/DataWorker.h"
#include "console/views/forecast/NVConsoleViewForecast.h"
#include "core/locations/LocationListEdit.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "core/units/TemperatureValue.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"

namespace {

void ImportLocations() {
  std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
  std::string fixture = "'" + std::string(NV_TEST_DATA_DIR) + "/../fixtures/console_locations.reg'";
  ASSERT_EQ(nvtest::RunCommand(tool + " reg import " + fixture), 0);
}

class DataWorker : public ::testing::TestWithParam<int> {};

TEST_P(DataWorker, SelectsTheRequestedLocationAndStopsWhenAsked) {
  ImportLocations();
  InitLocationListLock();
  DataPaths().Load();
  g_Shell.requestedLocation = GetParam();
  ASSERT_TRUE(StartDataWorker());
  EXPECT_TRUE(StartDataWorker()) << "a second start finds the thread";
  SignalDataWorker(NV_WORKER_RELOAD_SETTINGS);
  SignalDataWorker(-1);
  SignalDataWorker(0);
  EXPECT_TRUE(StopDataWorker());
  EXPECT_FALSE(IsDataWorkerRunning());
  {
    CLocationListLock lock;
    EXPECT_EQ(GetLocationCount(), 2);
    EXPECT_EQ(GetSelectedCity(false), GetParam() >= 0 ? GetParam() : GetHomeCityIndex());
  }
  // Requests after the stop change nothing and end nothing.
  SignalDataWorker(1);
  EXPECT_TRUE(StopDataWorker());
  ExitLocationList();
}

INSTANTIATE_TEST_SUITE_P(Requests, DataWorker, ::testing::Values(1, -1));

TEST(DataWorkerStop, AWorkerThatCannotLeaveDoesNotHoldTheConsoleUp) {
  ImportLocations();
  InitLocationListLock();
  DataPaths().Load();
  g_Shell.requestedLocation = -1;
  {
    // The worker waits for the shared data lock, where no stop request reaches it.
    CLocationListLock held;
    ASSERT_TRUE(StartDataWorker());
    EXPECT_TRUE(StopDataWorker());
  }
  // Once the lock is free it leaves, and the next stop finds it gone.
  EXPECT_TRUE(StopDataWorker());
  EXPECT_FALSE(IsDataWorkerRunning());
  ExitLocationList();
}

// What the updater stores at a location's first download: the stations it found, their
// records and the time stamp of the current conditions.
void StoreFirstDownload(int stations) {
  CWeatherForecast stored;
  stored.SetCityCode(u"XXON");
  stored.SetCityName(u"Oneton");
  stored.m_Index = 0;
  stored.m_Latitude = 51.5;
  stored.m_Longitude = 0.12;
  stored.m_CurrentConditionsSource = CC_SOURCE_FRESHEST;
  const char16_t* codes[] = {u"EGLL", u"EGKK", u"EGCC"};
  for (int i = 0; i < stations; ++i) {
    CStationRecord station;
    station.SetCode(codes[i]);
    station.m_Latitude = 51.0f + (float)i;
    station.m_Longitude = -0.5f;
    (void)stored.AddICAOStation(station, false);
  }
  stored.m_ActiveStation = stations - 1;
  ASSERT_EQ(ChangeListedCode(u"XXON", &stored), ListEditResult::kDone);
  ASSERT_TRUE(stored.SaveStationChoiceAndViews(nullptr));
  for (int i = 0; i < stations; ++i) {
    CWeatherRecord* record = stored.GetStationRecord(i);
    GetSystemTime(&record->Time);
    record->HasTimeOfDay = true;
    record->Temperature.Set(10.0 + i, 0);
    record->Valid = true;
    ASSERT_TRUE(record->Save(stored.GetRegistryKey(), i));
  }
  GetSystemTime(&stored.m_CurrentConditionsTimeStamp);
  stored.SaveCurrentConditionsTimeStamp(false);
}

// A console open while a location's first download finds its stations shows them and their
// weather once the updater says it stored the location ("Nimbova Reload" with its index).
TEST(DataWorkerReload, NewDataBringsTheStationsTheDownloadFound) {
  ImportLocations();
  InitLocationListLock();
  DataPaths().Load();
  g_Shell.requestedLocation = 0;
  ASSERT_TRUE(StartDataWorker());
  auto stations = [] {
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(0);
    return location ? location->GetStationCount() : -1;
  };
  // The worker's first cycle: the location as imported, without stations.
  for (int i = 0; i < 500 && stations() < 0; ++i) Sleep(10);
  ASSERT_EQ(stations(), 0);

  StoreFirstDownload(3);
  SignalDataWorker(0);
  for (int i = 0; i < 1000 && stations() != 3; ++i) Sleep(10);
  EXPECT_TRUE(StopDataWorker());
  {
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(0);
    ASSERT_NE(location, nullptr);
    ASSERT_EQ(location->GetStationCount(), 3);
    EXPECT_EQ(std::u16string(location->GetStation(2)->m_Code), u"EGCC");
    EXPECT_EQ(location->m_ActiveStation, 2);
    CWeatherRecord* current = location->GetCurrentConditions();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->Valid);
    EXPECT_EQ(current->Temperature.GetRounded(0), 12) << "the active station's record is loaded";
  }
  ExitLocationList();
}

// A list as long as it can be: every location enabled, none with weather yet.
void ImportFullList() {
  const std::string path = nvtest::DeviceRoot() + "/full_list.reg";
  {
    std::ofstream reg(path);
    reg << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\n";
    for (int i = 0; i < MAX_LOCATIONS; ++i) reg << "\"CityCode" << i + 1 << "\"=\"XL" << i << "\"\n";
    for (int i = 0; i < MAX_LOCATIONS; ++i) {
      reg << "\n[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova\\XL" << i << "]\n"
          << "\"CityName\"=\"Place " << i << "\"\n\"AutoUpdate\"=dword:00000001\n";
    }
  }
  std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
  ASSERT_EQ(nvtest::RunCommand(tool + " reg import '" + path + "'"), 0);
}

// The updater's word that it stored a location reaches the open console for every place of the
// list, the last as the first: its download is loaded though its stamps say nothing newer (a
// download within the stamps' second).
TEST(DataWorkerReload, EveryPlaceOfTheListTakesInWhatTheUpdaterStored) {
  ImportFullList();
  InitLocationListLock();
  DataPaths().Load();
  g_Shell.requestedLocation = 0;
  ASSERT_TRUE(StartDataWorker());
  auto count = [] {
    CLocationListLock lock;
    return GetLocationCount();
  };
  // A guard against a worker that never comes, generous for an instrumented build on a busy
  // machine.
  constexpr DWORD kGuardMs = 90000;
  for (const DWORD start = GetTickCount(); count() != MAX_LOCATIONS && GetTickCount() - start < kGuardMs;) Sleep(10);
  ASSERT_EQ(count(), MAX_LOCATIONS);
  for (int index : {0, 63, 64, 150, MAX_LOCATIONS - 1}) {
    const unsigned before = DataGeneration();
    SignalDataStored(index);
    for (const DWORD start = GetTickCount(); DataGeneration() == before && GetTickCount() - start < kGuardMs;) {
      Sleep(10);
    }
    EXPECT_NE(DataGeneration(), before) << "location " << index << " was not loaded";
  }
  EXPECT_TRUE(StopDataWorker());
  ExitLocationList();
}

// Another program renames the shown location and adds one, then removes the shown one, each
// time saying the options changed: the console's worker loads the list again, which frees every
// location object. The Forecast view shows the location as it is listed now, and none once it is
// gone, never the object it was shown first (freed by then).
TEST(DataWorkerReload, AViewFollowsItsLocationByCodeAcrossReloadsOfTheList) {
  ImportLocations();
  InitLocationListLock();
  DataPaths().Load();
  g_Shell.requestedLocation = 0;
  ASSERT_TRUE(StartDataWorker());
  auto count = [] {
    CLocationListLock lock;
    return GetLocationCount();
  };
  auto awaitCount = [&](int wanted) {
    for (const DWORD start = GetTickCount(); count() != wanted && GetTickCount() - start < 90000;) Sleep(10);
    return count();
  };
  ASSERT_EQ(awaitCount(2), 2);
  auto owned = std::make_unique<CNVConsoleViewForecast>();
  CNVConsoleViewForecast& view = *owned;
  auto show = [&view] {
    CLocationListLock lock;
    CWeatherForecast* locations[] = {GetLocation(0)};
    int state = 0;
    view.GenerateCache(nullptr, nullptr, nullptr, RECT{0, 0, 240, 280}, &state, false, locations, 1, nullptr);
  };
  auto title = [&view] {
    CNVConsoleHeading heading;
    (void)view.GetHeading(0, heading);
    return std::u16string(heading.title.GetText());
  };
  show();
  ASSERT_EQ(title().substr(0, 6), u"Oneton");

  const std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
  const std::string key = "'HKCU\\SOFTWARE\\Quelmor\\Nimbova";
  ASSERT_EQ(nvtest::RunCommand(tool + " reg set " + key + "\\XXON' CityName sz Onetown"), 0);
  ASSERT_EQ(nvtest::RunCommand(tool + " reg set " + key + "\\XXTH' CityName sz Threeford"), 0);
  ASSERT_EQ(nvtest::RunCommand(tool + " reg set " + key + "' CityCode3 sz XXTH"), 0);
  SignalDataWorker(NV_WORKER_RELOAD_SETTINGS);
  ASSERT_EQ(awaitCount(3), 3);
  EXPECT_EQ(title().substr(0, 7), u"Onetown") << "the location as listed now";

  ASSERT_EQ(nvtest::RunCommand(tool + " reg set " + key + "' CityCode1 sz XXTH"), 0);
  ASSERT_EQ(nvtest::RunCommand(tool + " reg del " + key + "' CityCode3"), 0);
  SignalDataWorker(NV_WORKER_RELOAD_SETTINGS);
  ASSERT_EQ(awaitCount(2), 2);
  EXPECT_EQ(title(), u"") << "the location shown has left the list";
  view.SetDirty(true, 0);
  EXPECT_TRUE(view.IsDirty());

  EXPECT_TRUE(StopDataWorker());
  owned.reset();
  ExitLocationList();
}

// "Nimbova Options Changed": the option records the window paints with are loaded on the thread
// that takes the word in (the window's), before it goes on to paint, never by the worker while the
// window reads them; the worker then loads the list.
TEST(DataWorkerSettings, TheOptionRecordsAreLoadedOnTheThreadThatAsks) {
  ImportLocations();
  InitLocationListLock();
  DataPaths().Load();
  g_Shell.requestedLocation = 0;
  ASSERT_TRUE(StartDataWorker());
  const CUnitSettings before = UnitSettings();
  CUnitSettings changed;
  changed.m_TemperatureUnits =
      before.m_TemperatureUnits == TEMPERATURE_FAHRENHEIT ? TEMPERATURE_CELSIUS : TEMPERATURE_FAHRENHEIT;
  changed.SetTemperatureUnits(changed.m_TemperatureUnits);
  SignalDataWorker(NV_WORKER_RELOAD_SETTINGS);
  EXPECT_EQ(UnitSettings().m_TemperatureUnits, changed.m_TemperatureUnits);
  EXPECT_TRUE(StopDataWorker());
  UnitSettings() = before;
  ExitLocationList();
}

}  // namespace
