// The location list's hooks, through which the updater keeps location objects of its own in
// the shared list and loads it its own way: objects made and destroyed by the hooks, no request
// for default locations when the list is empty, and a step after every load.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/signalling/AutoLock.h"
#include "core/locations/LocationList.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

int g_Created = 0;
int g_Destroyed = 0;
int g_AfterLoads = 0;
int g_CountSeenAfterLoad = -1;
std::u16string g_FirstCodeSeenAfterLoad;

CWeatherForecast* CountingCreate() {
  ++g_Created;
  return new CWeatherForecast();
}

void CountingDestroy(CWeatherForecast* location) {
  ++g_Destroyed;
  delete location;
}

void RecordingAfterLoad() {
  ++g_AfterLoads;
  g_CountSeenAfterLoad = GetLocationCount();
  CWeatherForecast* first = GetLocation(0);
  g_FirstCodeSeenAfterLoad = first && !first->m_CityCode.IsEmpty() ? first->m_CityCode.GetText()
                                                                   : u"";
}

void UseUpdaterHooks() {
  // Counted from each test's start, also when the tests before it in this process counted.
  g_Created = 0;
  g_Destroyed = 0;
  CLocationListHooks hooks;
  hooks.create = CountingCreate;
  hooks.destroy = CountingDestroy;
  hooks.launchUpdaterWhenEmpty = false;
  hooks.afterLoad = RecordingAfterLoad;
  SetLocationListHooks(hooks);
}

std::string HostPath(const std::string& devicePath) {
  return nvtest::DeviceRoot() + "/fs" + devicePath;
}

// An updater that records that it was started.
void InstallRecordingUpdater() {
  const std::string folder = HostPath("/program files/quelmor/nimbova");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/nvupdater.exe";
  std::ofstream script(path);
  script << "#!/bin/sh\necho \"$1\" >> \"$NIMBOVA_DEVICE/fs/args.txt\"\n";
  script.close();
  chmod(path.c_str(), 0755);
}

}  // namespace

TEST(LocationListHooks, UpdaterStyleLoadKeepsTheCountAndAsksNobody) {
  InstallRecordingUpdater();
  // Far longer than a busy machine takes to load an empty list: a load that waited for the
  // default locations would show.
  SetDefaultLocationsWaitForTests(60000);
  UseUpdaterHooks();

  // No location at all: the list stays empty at once, without starting the updater.
  const DWORD start = GetTickCount();
  LoadCityIDs(nullptr, false);
  EXPECT_LT(GetTickCount() - start, 30000u);
  EXPECT_EQ(GetLocationCount(), 0);
  EXPECT_EQ(GetLocation(0), nullptr);
  EXPECT_EQ(g_Created, 0);
  EXPECT_EQ(g_AfterLoads, 1);
  EXPECT_FALSE(std::filesystem::exists(HostPath("/args.txt")));

  AddLocation(1, u"XXAA");
  AddLocation(2, u"XXBB");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 2);
  EXPECT_EQ(g_Created, 2);
  EXPECT_EQ(g_AfterLoads, 2);
  // The step after loading sees the loaded list.
  EXPECT_EQ(g_CountSeenAfterLoad, 2);
  EXPECT_EQ(nvtext::ToUtf8(g_FirstCodeSeenAfterLoad), "XXAA");
  CWeatherForecast* first = GetLocation(0);
  CWeatherForecast* second = GetLocation(1);

  // The codes gone (the updater rewrites them itself): the objects stay, emptied.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2"));
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 2);
  EXPECT_EQ(GetLocation(0), first);
  EXPECT_EQ(GetLocation(1), second);
  EXPECT_TRUE(first->m_CityCode.IsEmpty());
  EXPECT_EQ(g_Created, 2);
  EXPECT_EQ(g_Destroyed, 0);
  EXPECT_EQ(g_AfterLoads, 3);
  EXPECT_FALSE(std::filesystem::exists(HostPath("/args.txt")));

  // A longer list is built anew through the hooks.
  AddLocation(1, u"XXAA");
  AddLocation(2, u"XXBB");
  AddLocation(3, u"XXCC");
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(GetLocationCount(), 3);
  EXPECT_EQ(g_Destroyed, 2);
  EXPECT_EQ(g_Created, 5);
  ClearLocationData();
  EXPECT_EQ(g_Destroyed, 5);
  EXPECT_EQ(GetLocationCount(), 0);
  ExitLocationList();
}

TEST(LocationListHooks, TheUpdatersListOperationsWorkOnTheRawArray) {
  UseUpdaterHooks();
  AddLocation(1, u"XXAA");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 1);
  EXPECT_EQ(GetEnabledLocationCount(), 1);

  {
    CLocationListLock lock;
    CWeatherForecast** old = GetLocationArray();
    ASSERT_NE(old, nullptr);
    CWeatherForecast* added = CreateLocationObject();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(g_Created, 2);
    CWeatherForecast** longer = new CWeatherForecast*[2];
    longer[0] = old[0];
    longer[1] = added;
    ReplaceLocationArray(longer, 2);
    SetEnabledLocationCount(2);
    EXPECT_EQ(GetLocationArray(), longer);
  }
  EXPECT_EQ(GetLocationCount(), 2);
  EXPECT_EQ(GetEnabledLocationCount(), 2);
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(0)->m_CityCode.GetText()), "XXAA");

  DestroyLocationObject(nullptr);
  EXPECT_EQ(g_Destroyed, 0);
  ClearLocationData();
  EXPECT_EQ(g_Destroyed, 2);

  // Back to the defaults: objects of the plain class, made and freed by the list.
  SetLocationListHooks(CLocationListHooks());
  CWeatherForecast* plain = CreateLocationObject();
  ASSERT_NE(plain, nullptr);
  DestroyLocationObject(plain);
  EXPECT_EQ(g_Created, 2);
  EXPECT_EQ(g_Destroyed, 2);
  ExitLocationList();
}
