// Adding a location from a position: two numbers on the command line, the position a public
// IP-geolocation page reports for the device, or the GPS receiver; and the download run's
// automatic GPS location, kept as the home location. In each case the place database names the
// nearest known place, and the location with exactly that code is selected or a new one is made
// from the place.
#pragma once

#include <string>

#include "core/options/OutsideServices.h"
#include "nvtexts/TextNames.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CWeatherForecast;
struct CPlaceMatch;

// The IP-geolocation site whose root page is searched for the device's position (a setting of
// the product key, with a built-in default).
#define IP_LOCATION_SERVER_SETTING NV_SETTING_IP_LOCATION_SERVER
#define DEFAULT_IP_LOCATION_SERVER NV_DEFAULT_IP_LOCATION_SERVER

// Language texts.
#define IDS_LOCATION_ADDED kTextLocationNamedAdded
#define IDS_LOCATION_EXISTS kTextLocationExists
#define IDS_NO_LOCATION_NEARBY kTextNoLocationNearby
#define IDS_NO_GPS_POSITION kTextNoGpsPosition
#define IDS_GPS_LOCATION_ADDED kTextGpsLocationAdded
#define IDS_GPS_LOCATION_EXISTS kTextGpsLocationExists
#define IDS_ADD_FROM_IP_FAILED kTextNetworkPositionFailed
#define IDS_ADD_FROM_IP_NO_CONNECTION kTextNetworkPositionNoConnection

// Location option bit: made from a GPS position.
#define LOCATION_OPTION_FROM_GPS 0x1

// "Name, Country (CODE)": how a location already listed is named when a place is added again.
[[nodiscard]] std::u16string DescribeListedPlace(LPCWSTR name, LPCWSTR country, LPCWSTR code);

// Fills the location from a place of the database: code, name, country, position, elevation,
// time-zone offset and id, and the templates that fetch weather by its position; it gets the
// index and is enabled.
void SetUpLocationFromPlace(CWeatherForecast* location, int index, const CPlaceMatch& place);

// "<word> latitude longitude" (West-positive): selects or adds the nearest place's location;
// its index, or -1 (unreadable numbers, no place nearby, no slot).
int AddNearestLocationToPosition(LPCWSTR commandText);
// The device's network position from the IP-geolocation page, added and made home.
// *noConnection (when given) tells a failure to reach the position service from a page that came
// without a position. The page ends by its time-out and by the deadline of the run it is a step of.
bool AddLocationUsingIPAddress(const Deadline& runDeadline, bool* noConnection = nullptr);

// The commands.
void RunAddLocationNearCoordinatesCommand(LPCWSTR commandLine);
void RunAddLocationFromIpAddressCommand();
void RunAddLocationFromGpsPositionCommand();
// The automatic GPS location of a download run (automatic: the run's own kind).
void AddOrSelectAutomaticGpsLocation(bool automatic);
