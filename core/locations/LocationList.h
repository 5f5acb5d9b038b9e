// The location list: every program that shows or serves weather holds the user's locations in
// one process-wide list of at most 200 CWeatherForecast objects, in the order of the numbered
// values "CityCode1" ... "CityCode200" of the product key (location i is "CityCode<i+1>"; the
// list ends at the first missing number), together with the selected location (the one the
// console and the Today item show), the home location ("HomeCity", always treated as enabled)
// and the number of enabled locations.
//
// One re-entrant lock guards the list; every function below holds it for its whole run, except
// GetHomeCityIndex, which a location may ask while it holds its own lock (the list's lock is
// always taken before a location's, never after). A caller that goes on to use a location
// object takes that object's own lock too. Pointers to location objects stay good across a
// reload that keeps the number of locations; a change of the number frees them.
#pragma once

#include <string>
#include <vector>

#include "core/options/NVUpdateOptions.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"

class CSettingsFile;

#define MAX_LOCATIONS 200

// The product key's value that names location number n (from 1): "CityCode<n>", without
// leading zeros.
#define NV_CITY_CODE_VALUE_PREFIX u"CityCode"
[[nodiscard]] std::u16string CityCodeValueName(int number);

// Index of the selected location; negative while nothing is selected yet.
[[nodiscard]] int GetCurrentSelectedCity();
void SetCurrentSelectedCity(int index);

// Creates the list's lock (once) and makes the list the location source of the next-update
// decision. Programs call it first thing at start; the lock also exists before that.
void InitLocationListLock();
// Clears the list and deletes the lock at program exit.
void ExitLocationList();
// True on the thread that is loading the list's locations one by one in LoadCityIDs, while
// the locations after the current one are not loaded yet.
bool IsLocationListLoading();

// (Re)builds and loads the list from the registry. When no location exists at all, the updater
// is asked to create the default locations and the list waits for them up to 10 seconds; with
// the updater's hooks (launchUpdaterWhenEmpty false) the list keeps its current count instead.
// The objects come from the hooks, and their afterLoad step ends every load that got its
// objects.
void LoadCityIDs(CSettingsFile* source, bool onlyEnabled);
// Destroys every location object; the count becomes 0.
void ClearLocationData();

int GetLocationCount();
// Locations found enabled at the last load.
int GetEnabledLocationCount();
// Whether the last load found no location enabled and enabled the first one itself (the Today
// item gives such a location no tab).
[[nodiscard]] bool WasFirstLocationEnabledAsFallback();
// The location object at the index, or null.
CWeatherForecast* GetLocation(int index);

// "HomeCity", or 0 when it is missing, negative or not below the number of locations.
int GetHomeCityIndex();
// The selection (recompute: from the home location, skipping to an enabled one).
int GetSelectedCity(bool recompute);
// Selects the first location with a code from the index onward; returns the selection.
int SetSelectedCity(int index);
bool IsLocationEnabled(int index, bool ignoreEnabled);
// The next (or previous) enabled location with a code after from, wrapping; from when none.
int FindNextEnabledCity(int from, bool backwards);
// Steps the selection; true when it changed.
bool GetNextCity(bool backwards);

// The location part of the next-update decision (see CUpdateDecisionSources::locations).
void CollectLocationNextUpdates(bool homeOnly, bool useLoadedData,
                                std::vector<CLocationNextUpdate>* out);

// How the list makes and loads its location objects. The updater's list holds location objects
// of its own and loads the updater's way; every other program keeps the defaults.
struct CLocationListHooks {
  CWeatherForecast* (*create)() = nullptr;            // null: new CWeatherForecast
  void (*destroy)(CWeatherForecast*) = nullptr;       // null: delete
  // False: a list without locations stays empty (nothing is launched, nothing waited for).
  bool launchUpdaterWhenEmpty = true;
  // Called at the end of LoadCityIDs, with the list lock held.
  void (*afterLoad)() = nullptr;
};
void SetLocationListHooks(const CLocationListHooks& hooks);
// Raw access for the updater's list operations. The array is only good while the caller holds
// the list lock (checked).
CWeatherForecast** GetLocationArray();                 // may be null
// Takes ownership of the array (new[]), not of the objects of the old one.
void ReplaceLocationArray(CWeatherForecast** array, int count);
void SetEnabledLocationCount(int count);
CWeatherForecast* CreateLocationObject();              // through the hook
void DestroyLocationObject(CWeatherForecast* location);

// How long LoadCityIDs waits for the updater to create the default locations (10000 ms).
// Tests shorten it.
void SetDefaultLocationsWaitForTests(DWORD milliseconds);
