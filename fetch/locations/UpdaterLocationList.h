// The updater's side of the location list: the list itself (its array, count, selection and
// home location) is the core's, shared with every program; the updater fills it with its own
// location objects, writes it back to the numbered "CityCode" values of the product key, tidies
// it (empty slots, "<New>" placeholders of an add-location command, duplicate codes), makes a
// slot for a new location, removes locations, and builds the default set of locations.
//
// Every function here except IsSameCityCode holds the list's re-entrant lock for its whole run,
// so they call one another freely (the tidying removes through RemoveLocation, and a removal
// with saveAndReload saves and loads the list again).
#pragma once

#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/OutsideServices.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/base/types.h"

class CMapImage;

// The code of a slot that an add-location command is still filling; never saved as a key.
#define NEW_LOCATION_CODE u"<New>"

// Settings of the product key naming the image servers of the default locations' maps and of
// the satellite tiles. Each holds a base address such as "http://host" (no trailing "/"); the
// fixed paths of the images are appended. A missing or empty value means the built-in server.
// The tile server's address may hold one "%d", replaced by a server number from 0 to 3 chosen
// at random.
#define MAP_SERVER_SETTING_RAIN_CHART NV_SETTING_MAP_SERVER_RAIN_CHART
#define MAP_SERVER_SETTING_PRESSURE_CHART NV_SETTING_MAP_SERVER_PRESSURE_CHART
#define MAP_SERVER_SETTING_TRAFFIC_CAMERA NV_SETTING_MAP_SERVER_TRAFFIC_CAMERA
#define MAP_SERVER_SETTING_SEA_TEMPERATURE NV_SETTING_MAP_SERVER_SEA_TEMPERATURE
#define MAP_SERVER_SETTING_US_RADAR NV_SETTING_MAP_SERVER_US_RADAR
#define MAP_SERVER_SETTING_US_SATELLITE NV_SETTING_MAP_SERVER_US_SATELLITE
#define MAP_SERVER_SETTING_AUSTRALIA NV_SETTING_MAP_SERVER_AUSTRALIA
#define SATELLITE_TILE_SERVER_SETTING NV_SETTING_SATELLITE_TILE_SERVER

#define DEFAULT_MAP_SERVER_RAIN_CHART NV_DEFAULT_MAP_SERVER_RAIN_CHART
#define DEFAULT_MAP_SERVER_PRESSURE_CHART NV_DEFAULT_MAP_SERVER_PRESSURE_CHART
#define DEFAULT_MAP_SERVER_TRAFFIC_CAMERA NV_DEFAULT_MAP_SERVER_TRAFFIC_CAMERA
#define DEFAULT_MAP_SERVER_SEA_TEMPERATURE NV_DEFAULT_MAP_SERVER_SEA_TEMPERATURE
#define DEFAULT_MAP_SERVER_US_RADAR NV_DEFAULT_MAP_SERVER_US_RADAR
#define DEFAULT_MAP_SERVER_US_SATELLITE NV_DEFAULT_MAP_SERVER_US_SATELLITE
#define DEFAULT_MAP_SERVER_AUSTRALIA NV_DEFAULT_MAP_SERVER_AUSTRALIA
#define DEFAULT_SATELLITE_TILE_SERVER NV_DEFAULT_SATELLITE_TILE_SERVER

// The base address a server setting of the product key names, or the built-in one when it is
// missing or empty; trailing "/" go so that the fixed paths can be appended.
SharedString ReadServerSetting(LPCWSTR name, LPCWSTR builtIn);

// Language texts of the default-location questions.
#define IDS_DEFAULT_LOCATIONS_USE_GPS kTextUseGpsQuestion
#define IDS_DEFAULT_LOCATIONS_ADD_FROM_IP kTextAddFromNetworkQuestion

// Makes the list the updater's: the updater's location objects, no request to the updater
// itself when the registry holds no location, and the duplicates dropped after each load.
void InitUpdaterLocationList();

// Counts the enabled locations again (the home location counts as enabled). Nothing is written:
// each change to a location was stored as its own patch when it was made (LocationPatch.h).
void RecountEnabledLocations();

// The slot for a new location in memory (an empty or "<New>" one, else a new one appended); -1
// without a list, when memory runs out, or when the list already holds MAX_LOCATIONS locations
// and none of them is such a slot. Nothing is stored: StoreAddedLocation adds it once filled, so
// that a program ended meanwhile leaves no "<New>" entry in the stored list.
int AddNewLocation();
// Adds the filled slot at the index to the stored list as it is now (its key whole), makeHome
// also making it the home location, then loads the list again. False when it was not added
// (its code listed already, the list full, the registry refused).
bool StoreAddedLocation(int index, bool makeHome);
// Whether AddNewLocation would refuse for the list's length (no free slot, MAX_LOCATIONS held).
[[nodiscard]] bool IsLocationListFull();

// Removes the location at the index (nothing for an index outside the list): from the stored
// list by its code (deleteKeyTree also deletes its key), and from memory; saveAndReload loads the
// list afterwards. "HomeCity" stays on the home location, or becomes 0 when it was removed.
// Always true.
bool RemoveLocation(int index, bool deleteKeyTree, bool saveAndReload);

// Takes the location at the index out of the list in memory only: a slot that was never stored
// (nothing for an index outside the list).
void ForgetLocation(int index);

// Removes (with their keys) the locations without a code and, unless keepNew, the "<New>"
// placeholders.
void RemoveEmptyAndNewLocations(bool keepNew);

// Removes every later location whose code equals an earlier one; the first keeps the key.
void RemoveDuplicateLocations();

// Same length and equal without regard to case; false when either is missing.
bool IsSameCityCode(CWeatherForecast* a, CWeatherForecast* b);
bool IsSameCityCodeText(LPCWSTR a, LPCWSTR b);

// Replaces the list with London, New York and Sydney (the "/configuredefaultlocations"
// command), then offers to add a location from the device's network position.
void ConfigureDefaultLocations();

// The end of the updater's work: the list is cleared.
void ClearLocationDataAndTempFiles();

// The path of a satellite tile under the tile server (SATELLITE_TILE_PATH, zoom, row, column):
// the Blue Marble picture of the earth in the tile service's web-Mercator tiling of 256-pixel
// tiles (WMTS, its REST form), which has zooms 0 to 8.
#define SATELLITE_TILE_PATH                                                                        \
  u"/wmts/epsg3857/best/BlueMarble_NextGeneration/default/default/GoogleMapsCompatible_Level8/%d/" \
  u"%d/%d.jpg"
#define SATELLITE_TILE_MAX_ZOOM 8

// Satellite tile address (spherical Mercator) of the tile at zoom holding the position
// (longitude East-positive): the tile server and SATELLITE_TILE_PATH. The tile's edges come back
// in degrees (longitudes East-positive). False, with the address emptied, for a latitude beyond
// the Mercator limit (85.0511287798066), a longitude outside -180..180 or a zoom outside
// 0..SATELLITE_TILE_MAX_ZOOM. The map and the cookie are not used to build the address (the
// keyless service needs neither); they may be null.
bool BuildSatelliteTileURL(CMapImage* map, SharedString& address, LPCWSTR cookie,
                           double longitudeEast, double latitude, int zoom, double* west,
                           double* south, double* east, double* north);

// 40 letters and digits drawn at random; the buffer holds at least 41 characters.
void MakeRandomCookie(WCHAR* cookie);
#define RANDOM_COOKIE_LENGTH 40

// Makes the location at the index the home location, by its code in the list as stored now
// (nothing when another program removed it meanwhile).
void SetHomeCity(int index);
