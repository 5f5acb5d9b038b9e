// The settings program fills in a location being edited: its stations nearest to it from the
// station archive on the device, and beforehand its position and time zone from the place archive
// or the device's city database. Unlike the updater's search it never downloads anything: the
// settings program works on what is on the device.
#pragma once

class CWeatherForecast;

// The location's MaxICAOStations nearest stations, sorted by distance, saved with the location.
// A location without a position is completed first (CompleteLocationFromDatabase). The stations
// it had are replaced only when the search found stations; false when none were found.
[[nodiscard]] bool FindAvailableICAOForLocation(CWeatherForecast* location);

// A location whose time zone is not set by hand and which lacks a position or time-zone id takes
// them from the place archive by its code and country (the archive's position only when the
// location has none) and stores them; otherwise its time zone is refreshed from the device's city
// database. *changed becomes true when the location changed (it is never set false).
[[nodiscard]] bool CompleteLocationFromDatabase(CWeatherForecast* location, bool* changed);
