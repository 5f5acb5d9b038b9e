// A location's position and time zone, filled in when missing and kept current as daylight
// saving starts and ends: from the place archive by the location's code, from the device's city
// database by its time-zone index, and, when the caller allows it, from two web services that
// turn a zip code into a position.
#pragma once

#include "core/locations/TimeZoneRefresh.h"
#include "core/options/OutsideServices.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"
#include "platform/locale/locale.h"

class CWeatherForecast;

// The settings that name the two zip-code services' hosts, and their built-in values.
#define GEOCODER_SERVER_SETTING u"GeocoderServer"
#define DEFAULT_GEOCODER_SERVER NV_DEFAULT_GEOCODER_SERVER
#define ZIP_CODE_PAGE_SERVER_SETTING u"ZipCodePageServer"
#define DEFAULT_ZIP_CODE_PAGE_SERVER NV_DEFAULT_ZIP_CODE_PAGE_SERVER

// The whole refresh; false for a location whose time zone is set by hand. *changed becomes
// true when position or time zone changed (it is never set false). The web services are asked
// only with a deadline, their run's (null: not asked): a look-up is a step of its run.
bool UpdateLocationPositionAndTimezone(CWeatherForecast* location, const Deadline* webDeadline,
                                       bool* changed);
// What asking the web for a place found.
enum class WebPlaceLookup {
  kFound,        // a position (the location now has it, with what the look-up completes)
  kNotFound,     // the service answered, without a place
  kUnreachable,  // the service could not be asked or gave no answer
};
// A location the place list does not know, looked up on the geocoding service as a place picked
// from the list is taken: its code (a postal code or a place's name), then its name. A location
// that had no position gets the service's name for it (when it is named by a placeholder), the
// time zone of the nearest place of the place list and the templates that run with its
// position (UsePositionTemplates); all of it is saved.
// The deadline of a person's look-up of a place (the settings program): a run of its own,
// starting now, its pages each ending by their time-out.
[[nodiscard]] Deadline StartPlaceLookUpRun();
[[nodiscard]] WebPlaceLookup FindLocationOnTheWeb(CWeatherForecast* location,
                                                  const Deadline& runDeadline);
// Position from the web services by the location's code as zip code.
bool UpdateLongitudeLatitudeTimezoneFromGeocoder(CWeatherForecast* location,
                                                 const Deadline& runDeadline, bool* changed);
bool UpdateLongitudeLatitudeTimezoneFromZipCodePage(CWeatherForecast* location,
                                                    const Deadline& runDeadline, bool* changed);
