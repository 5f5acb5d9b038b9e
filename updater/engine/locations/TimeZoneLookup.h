// A location's position and time zone, filled in when missing and kept current as daylight
// saving starts and ends: from the place archive by the location's code, from the device's city
// database by its time-zone index, and, when the caller allows it, from two web services that
// turn a zip code into a position.
#pragma once

#include "core/options/OutsideServices.h"
#include "platform/base/types.h"
#include "platform/locale/locale.h"

class CWeatherForecast;

// The settings that name the two zip-code services' hosts, and their built-in values.
#define GEOCODER_SERVER_SETTING u"GeocoderServer"
#define DEFAULT_GEOCODER_SERVER NV_DEFAULT_GEOCODER_SERVER
#define ZIP_CODE_PAGE_SERVER_SETTING u"ZipCodePageServer"
#define DEFAULT_ZIP_CODE_PAGE_SERVER NV_DEFAULT_ZIP_CODE_PAGE_SERVER

// The whole refresh; false for a location whose time zone is set by hand. *changed becomes
// true when position or time zone changed (it is never set false).
bool UpdateLocationPositionAndTimezone(CWeatherForecast* location, bool allowWeb, bool* changed);
// Offset, daylight saving and time-zone name from the city database for the location's
// TimeZoneID; false (nothing changed) for no id or when the database has none.
bool UpdateTimezoneUsingLocalDatabase(CWeatherForecast* location, bool* changed,
                                      bool* daylightSaving);
// The yearly rules of a time zone of the city database (offsets and changes); false when the
// database has no such zone.
bool ReadTimeZoneRules(int timeZoneId, TIME_ZONE_INFORMATION* record);
// Whether daylight saving is in force at the UTC time: the daylight rule is compared with
// local standard time, the standard rule with local daylight time.
bool IsDaylightSavingNow(const TIME_ZONE_INFORMATION& record, const SYSTEMTIME& utcNow);
// The local date and time of a yearly rule (month, weekday, week 1-5 with 5 the last, hour and
// minute) in the year, as an OLE automation date (days since 1899-12-30).
double TransitionDate(const SYSTEMTIME& rule, int year);
// Position from the web services by the location's code as zip code.
bool UpdateLongitudeLatitudeTimezoneFromGeocoder(CWeatherForecast* location, bool* changed);
bool UpdateLongitudeLatitudeTimezoneFromZipCodePage(CWeatherForecast* location, bool* changed);
