// The data worker in this process: it selects the requested (or home) location and is stopped
// cooperatively, waiting for it to leave, whatever it was doing.
#include <gtest/gtest.h>

#include <string>

#include "console/shell/ConsoleShell.h"
#include "console/shell/DataWorker.h"
#include "core/locations/LocationListEdit.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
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

}  // namespace
