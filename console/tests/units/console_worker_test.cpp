// The data worker in this process: it selects the requested (or home) location and is stopped
// cooperatively, waiting for it to leave, whatever it was doing.
#include <gtest/gtest.h>

#include <string>

#include "console/shell/ConsoleShell.h"
#include "console/shell/DataWorker.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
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
  g_DataPaths.Load();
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
  g_DataPaths.Load();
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

}  // namespace
