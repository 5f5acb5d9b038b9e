/*
 * Holds the process's location objects in one array, fills it from the numbered registry values
 * and tracks which location is selected. LoadCityIDs counts the stored codes, sizes the array,
 * loads each slot and settles which ones are enabled. GetSelectedCity starts that load when
 * nothing is selected yet, and the stepping functions then move the selection between enabled
 * locations. The functions call one another with the list lock held, so the lock has to be
 * re-entrant. The count and the selection are atomics, so they can also be read without it.
 */
#include "core/locations/LocationList.h"

#include <atomic>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/log/DebugLog.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/Verify.h"
#include "core/time/ElapsedTicks.h"
#include "platform/base/device_reset.h"
#include "platform/text/wtext.h"

namespace {

// The home-screen item's window thread and its panel builder both read and move it.
std::atomic<int> g_currentSelectedCity{-1};

// Set while LoadCityIDs loads the locations one by one (see IsLocationListLoading).
thread_local int t_ListLoading = 0;

// Owned here, allocated with new[]. Null before the first load and after ClearLocationData, so
// code that indexes it checks the pointer or relies on a count above 0.
CWeatherForecast** g_Locations = nullptr;
// Read without the lock by GetHomeCityIndex; written under it.
std::atomic<int> g_LocationCount{0};
// Counted by LoadCityIDs or set by SetEnabledLocationCount; enabling a location elsewhere does not
// change it.
int g_EnabledLocationCount = 0;
bool g_FirstEnabledAsFallback = false;

constexpr DWORD kDefaultLocationsWaitMs = 10000;
std::atomic<DWORD> g_DefaultLocationsWaitMs{kDefaultLocationsWaitMs};
// While waiting for the updater to create the default locations, the list looks again this
// often.
const DWORD kDefaultLocationsPollMs = 250;

bool CityCodeExists(CRegKeyReader& reader, int number) {
  return reader.ReadString(CityCodeValueName(number).c_str()).has_value();
}

bool CityCodeExists(CSettingsFile* source, int number) {
  CRegKeyReader reader(source, NV_REGISTRY_KEY);
  return CityCodeExists(reader, number);
}

// Counting stops at the first gap: with numbers 1, 2 and 4 stored the result is 2, and number 4 is
// not loaded.
int CountCityCodes(CSettingsFile* source) {
  CRegKeyReader reader(source, NV_REGISTRY_KEY);
  int count = 0;
  while (count < MAX_LOCATIONS && CityCodeExists(reader, count + 1)) ++count;
  return count;
}

// Waits for the first location to appear, without holding the list's lock, so that the other
// threads of the program go on using the list meanwhile.
void WaitForDefaultLocations(CSettingsFile* source) {
  // Sleeps in slices and looks after each one; the last slice is cut to the time left. A total of
  // 600 ms gives about 250, 250 and 100. A total of 0 returns without looking, and the caller
  // counts the codes again in either case.
  const DWORD total = g_DefaultLocationsWaitMs.load();
  CElapsedTicks clock(TickStepBack::LowerStart);
  for (;;) {
    const DWORD elapsed = clock.Elapsed();
    if (elapsed >= total) return;
    const DWORD slice =
        total - elapsed < kDefaultLocationsPollMs ? total - elapsed : kDefaultLocationsPollMs;
    Sleep(slice);
    if (CityCodeExists(source, 1)) return;
  }
}

bool HasCode(CWeatherForecast* location) { return location && !location->m_CityCode.IsEmpty(); }

CLocationListHooks g_Hooks;

}  // namespace

std::u16string CityCodeValueName(int number) {
  WCHAR name[32];
  swprintf(name, 32, u"%s%d", NV_CITY_CODE_VALUE_PREFIX, number);
  return name;
}

void SetLocationListHooks(const CLocationListHooks& hooks) {
  CLocationListLock lock;
  g_Hooks = hooks;
}

CWeatherForecast** GetLocationArray() {
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  return g_Locations;
}

// Only the old pointer array is freed, so the caller must already have moved or destroyed the
// objects it pointed to. A null array forces the count to 0, whatever count is passed.
void ReplaceLocationArray(CWeatherForecast** array, int count) {
  CLocationListLock lock;
  delete[] g_Locations;
  g_Locations = array;
  g_LocationCount.store(array && count > 0 ? count : 0);
}

void SetEnabledLocationCount(int count) {
  CLocationListLock lock;
  g_EnabledLocationCount = count;
}

CWeatherForecast* CreateLocationObject() {
  if (g_Hooks.create) return g_Hooks.create();
  return new CWeatherForecast();
}

// Must match the way CreateLocationObject made the object, so the hooks may change only while no
// objects from the previous ones remain. Null is accepted because a partly filled array is cleared
// through here.
void DestroyLocationObject(CWeatherForecast* location) {
  if (!location) return;
  if (g_Hooks.destroy)
    g_Hooks.destroy(location);
  else
    delete location;
}

void InitLocationListLock() {
  CLocationListLock::Create();
  // A source that is already installed is kept, so repeated calls are harmless.
  if (!UpdateDecisionSources().locations)
    UpdateDecisionSources().locations = CollectLocationNextUpdates;
}

void ExitLocationList() {
  // ClearLocationData takes the lock, so without one there is nothing that can be done. The lock
  // is destroyed last for the same reason.
  if (!CLocationListLock::Exists()) return;
  ClearLocationData();
  CLocationListLock::Destroy();
}

bool IsLocationListLoading() { return t_ListLoading > 0; }

namespace {

// A test program's next case starts with the list a new process has: its lock made (a case
// may have ended the list as a program's exit does), no locations, no hooks, none selected.
void ForgetLocationList() {
  CLocationListLock::Create();
  // Clearing comes before the hooks are reset, so that objects made by a hook are destroyed by its
  // counterpart.
  ClearLocationData();
  CLocationListLock lock;
  g_Hooks = CLocationListHooks();
  g_EnabledLocationCount = 0;
  g_FirstEnabledAsFallback = false;
  g_currentSelectedCity.store(-1);
  g_DefaultLocationsWaitMs.store(kDefaultLocationsWaitMs);
}

// The constant exists so that its initialisation registers the reset at program start.
const bool kForgetsLocationList = nvbase::AddDeviceReset(&ForgetLocationList);

}  // namespace

void SetDefaultLocationsWaitForTests(DWORD milliseconds) {
  g_DefaultLocationsWaitMs.store(milliseconds);
}

int GetLocationCount() { return g_LocationCount.load(); }

int GetEnabledLocationCount() {
  CLocationListLock lock;
  return g_EnabledLocationCount;
}

bool WasFirstLocationEnabledAsFallback() {
  CLocationListLock lock;
  return g_FirstEnabledAsFallback;
}

// The lock is released on return, so a caller that goes on using the pointer should hold the list
// lock itself: a reload with another count frees the object.
CWeatherForecast* GetLocation(int index) {
  CLocationListLock lock;
  if (!g_Locations || index < 0 || index >= g_LocationCount.load()) return nullptr;
  return g_Locations[index];
}

// Leaves the selection as it was, so the selected index can lie past the end until GetSelectedCity
// puts it right.
void ClearLocationData() {
  CLocationListLock lock;
  LogMessage(u"ClearLocationData called");
  if (g_Locations) {
    const int count = g_LocationCount.load();
    for (int i = 0; i < count; ++i) DestroyLocationObject(g_Locations[i]);
    delete[] g_Locations;
    g_Locations = nullptr;
  }
  g_LocationCount.store(0);
}

// Holds the lock throughout except while waiting for the updater. Existing objects are reset and
// reloaded in place when the count is unchanged; otherwise the array is built anew.
void LoadCityIDs(CSettingsFile* source, bool onlyEnabled) {
  LogMessage(u"LoadCityIDs");
  CLocationListLock lock;

  int count = CountCityCodes(source);
  if (count == 0 && !g_Hooks.launchUpdaterWhenEmpty) {
    // The updater itself: it creates the default locations on its own, so the list keeps
    // the objects it holds.
    count = g_LocationCount.load();
  } else if (count == 0) {
    // No location at all: the updater creates the default ones.
    SharedString updater = DataPaths().m_InstallPath;
    if (updater.IsEmpty()) updater.Set(NV_DEFAULT_INSTALL_PATH);
    updater.AppendPath(SharedString(NV_UPDATER_PROGRAM_FILE));
    LaunchApplication(updater, UpdaterSwitchWord(UpdaterSwitch::kConfigureDefaultLocations), true);
    {
      // The lock is handed back while waiting (as often as this thread holds it here); the
      // list is read again afterwards.
      CLocationListLock::HandBackDuring([source] { WaitForDefaultLocations(source); });
    }
    count = CountCityCodes(source);
    // Still no code after the wait: one slot is made anyway, and the loop below clears its maps
    // instead of loading it.
    if (count == 0) count = 1;
  }

  // Compared after the wait, as another thread may have changed the list meanwhile.
  // ClearLocationData sets the count to 0, so the new count is stored after it.
  if (count != g_LocationCount.load()) ClearLocationData();
  g_LocationCount.store(count);
  g_EnabledLocationCount = 0;
  g_FirstEnabledAsFallback = false;

  if (!g_Locations) {
    // The parentheses set every slot to null. If creation fails at slot 2 of 5, ClearLocationData
    // can still walk all five and destroys the two that were made.
    g_Locations = new CWeatherForecast*[count]();
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
      g_Locations[i] = CreateLocationObject();
      ok = g_Locations[i] != nullptr;
    }
    if (!ok) {
      ClearLocationData();
    }
  }

  if (g_Locations) {
    // Needs the new count stored above, because an index is checked against it.
    const int home = GetHomeCityIndex();
    CRegKeyReader product(source, NV_REGISTRY_KEY);
    ++t_ListLoading;
    for (int i = 0; i < count; ++i) {
      CWeatherForecast* location = g_Locations[i];
      location->Reset();
      location->m_Index = i;
      // Checked per slot because the count may be one kept from before or the forced 1, with no
      // stored code behind it.
      if (CityCodeExists(product, i + 1))
        location->Load(source, onlyEnabled);
      else
        location->ClearMaps();
      // A slot whose code was refused stays disabled even as the home location.
      if (i == home && HasCode(location)) location->m_Enabled = true;
      // Counted after the home location has been switched on, so that one is included.
      if (location->m_Enabled) ++g_EnabledLocationCount;
    }

    CWeatherForecast* first = count > 0 ? g_Locations[0] : nullptr;
    // With nothing enabled, the first location is switched on in memory and in the registry, then
    // loaded a second time. A failed write is only logged, and the location still counts as
    // enabled for this run.
    if (g_EnabledLocationCount == 0 && HasCode(first)) {
      g_FirstEnabledAsFallback = true;
      first->m_Enabled = true;
      if (!RegWriteUserString(nullptr, first->GetRegistryKey(), u"AutoUpdate", u"1"))
        LogMessage(u"LoadLocationList - ERROR - first location not saved as enabled");
      first->Load(source, onlyEnabled);
      g_EnabledLocationCount = 1;
    }
    --t_ListLoading;
    if (IsUpdaterLocationBuild()) {
      for (int i = 0; i < count; ++i)
        if (HasCode(g_Locations[i])) g_Locations[i]->AddDefaultMaps();
    }
    // The earthquake list is loaded with the locations by the programs that keep one.
    if (g_Hooks.afterLoad) g_Hooks.afterLoad();
  }

  if (g_currentSelectedCity.load() < 0) {
    // Set to 0 before the call because GetSelectedCity loads the list when the selection is
    // negative, and the two functions would otherwise call each other without end.
    g_currentSelectedCity.store(0);
    GetSelectedCity(true);
  }
}

int GetCurrentSelectedCity() { return g_currentSelectedCity.load(); }

// Stored unchecked. GetSelectedCity(false) recomputes an index outside the list, and a negative
// one makes it reload the list first.
void SetCurrentSelectedCity(int index) { g_currentSelectedCity.store(index); }

// Takes no list lock and reads only the registry and the atomic count. With 3 locations a stored 3
// gives 0, and so does 0xFFFFFFFF, which becomes -1 in the cast.
int GetHomeCityIndex() {
  DWORD home = 0;
  if (!RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home)) return 0;
  const int index = (int)home;
  if (index < 0 || index >= g_LocationCount.load()) return 0;
  return index;
}

// Returns a selection that is in range as it stands, even if that location is disabled. Otherwise
// it starts from the home location and steps forward to an enabled one if needed. An empty list
// gives 0, so the result does not prove that a location exists.
int GetSelectedCity(bool recompute) {
  CLocationListLock lock;
  const int count = g_LocationCount.load();
  if (!recompute && g_currentSelectedCity.load() >= 0 && g_currentSelectedCity.load() < count)
    return g_currentSelectedCity.load();

  LogMessage(u"GetSelectedCity called");
  if (g_currentSelectedCity.load() < 0) LoadCityIDs(nullptr, true);
  g_currentSelectedCity.store(GetHomeCityIndex());
  // The count is read again because LoadCityIDs may have changed it.
  if (g_currentSelectedCity.load() >= g_LocationCount.load()) {
    LogMessage(u"GetSelectedCity called - g_CurrentSelectedCity out of range");
    g_currentSelectedCity.store(0);
  }
  if (g_EnabledLocationCount > 0) {
    CWeatherForecast* selected = GetLocation(g_currentSelectedCity.load());
    if (HasCode(selected) && IsLocationEnabled(g_currentSelectedCity.load(), false))
      return g_currentSelectedCity.load();
    GetNextCity(false);
  }
  return g_currentSelectedCity.load();
}

// Wraps round: index 2 of 4 tries 2, 3, 0, 1. Only a code is required, so a disabled location can
// be selected. If the index is out of range or no location has a code, the selection is not moved
// here.
int SetSelectedCity(int index) {
  CLocationListLock lock;
  const int count = g_LocationCount.load();
  if (index >= 0 && index < count && g_Locations) {
    for (int step = 0; step < count; ++step) {
      const int candidate = (index + step) % count;
      CWeatherForecast* location = g_Locations[candidate];
      if (!HasCode(location)) continue;
      g_currentSelectedCity.store(candidate);
      location->UpdateDayNightState(nullptr);
      break;
    }
  }
  return GetSelectedCity(false);
}

// More than a query: it switches the home location on in memory if it has a code. With
// ignoreEnabled it only tells whether the object exists.
bool IsLocationEnabled(int index, bool ignoreEnabled) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (!location) return false;
  if (ignoreEnabled) return true;
  if (index == GetHomeCityIndex() && HasCode(location)) location->m_Enabled = true;
  return location->m_Enabled;
}

// With 3 locations, going forward from 2 tries 0 and 1 and stops on reaching 2 again. A start
// outside the list, such as -1, is never reached again, so the step limit ends the search.
int FindNextEnabledCity(int from, bool backwards) {
  CLocationListLock lock;
  const int count = g_LocationCount.load();
  if (count <= 0 || !g_Locations) return from;
  int candidate = from;
  for (int step = 0; step < count; ++step) {
    candidate += backwards ? -1 : 1;
    if (candidate >= count) candidate = 0;
    if (candidate < 0) candidate = count - 1;
    if (candidate == from) break;
    if (HasCode(g_Locations[candidate]) && IsLocationEnabled(candidate, false)) return candidate;
  }
  return from;
}

bool GetNextCity(bool backwards) {
  CLocationListLock lock;
  LogMessage(u"GetNextCity called");
  const int previous = g_currentSelectedCity.load();
  g_currentSelectedCity.store(FindNextEnabledCity(previous, backwards));
  return g_currentSelectedCity.load() != previous;
}

// Appends to the vector without clearing it. Stored weather is read again first, unless all
// locations are asked for and useLoadedData is set; homeOnly overrides that flag.
void CollectLocationNextUpdates(bool homeOnly, bool useLoadedData,
                                std::vector<CLocationNextUpdate>* out) {
  if (!out) return;
  CLocationListLock lock;
  const int count = g_LocationCount.load();
  const int home = GetHomeCityIndex();
  for (int i = 0; i < count; ++i) {
    if (homeOnly && i != home) continue;
    // Also guards the use of the pointer below, since an empty slot counts as not enabled.
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = g_Locations[i];
    if (homeOnly || !useLoadedData) location->LoadStoredWeather(nullptr, homeOnly);
    CLocationNextUpdate entry;
    entry.name = location->m_CityName.IsEmpty() ? location->m_CityCode : location->m_CityName;
    location->GetNextUpdateTime(&entry.nextUpdate);
    out->push_back(entry);
  }
}
