// The settings program's location list in memory is a view of the stored list: another program
// (the updater adding, completing or storing a place) changes the stored list while this one
// runs, and every change of it is one of the list's edits by code (LocationListEdit.h). The view
// is read again after every edit and before every command acts; the one thing it holds that is
// not stored yet is what the locations page's checks changed (a location's enabled flag and the
// cleared "added from GPS" mark), stored when the page closes.
#pragma once

#include <string>

class CWeatherForecast;

// The page's check of the location changed: kept by its code across the view's reloads until
// StoreLocationChecks.
void NoteLocationChecked(const CWeatherForecast* location);
// Reads the stored list into the view again, the checks the page changed put back.
void ReloadLocationList();
// The index of the code in the view, or -1.
[[nodiscard]] int FindLoadedLocation(const std::u16string& code);
// Stores the checks the page changed, each under its location's key while its code is listed.
void StoreLocationChecks();
