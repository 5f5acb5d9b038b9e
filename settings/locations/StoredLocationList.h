// The settings program reads the location list once and edits it in memory, while other programs
// change the stored list meanwhile: the updater adds a place found by position and hands it over
// as "1 N", or drops a duplicate. Written as this program read it, the list would lose such a
// location and leave HomeCity pointing past its end. So the program remembers the stored list as
// it last read or wrote it, and before it shows a location another program named and before it
// writes the list it takes in what changed since: a location added meanwhile is kept, one removed
// meanwhile goes, and HomeCity keeps naming its location.
#pragma once

class CWeatherForecast;

// Remembers the stored list ("CityCode1" on) as this program now knows it: called after it read
// or wrote the list.
void NoteStoredLocationList();

// Takes into the loaded list what another program changed in the stored list since it was noted:
// each location it added (appended, read from its key) and each it removed (dropped, its key left
// to that program), and the home location it chose. What this program changed in memory and has
// not written yet stays, and so does `kept` (the location an editor has open) in every case.
// Before the first note nothing can be told, and the stored list is noted as it is. True when
// the loaded list changed.
bool TakeStoredLocationListChanges(const CWeatherForecast* kept);

// Writes the list as this program holds it: first what another program changed (as above), then
// each location but `kept` read again from its key (see ReloadStoredLocations), HomeCity made to
// name a listed location, and the list saved and noted.
void StoreLocationList(const CWeatherForecast* kept);
