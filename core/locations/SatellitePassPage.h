// The satellite-pass web page of a location: the passes of iridium flares or of all bright
// satellites over its position, opened with the shell's handler.
#pragma once

#include "core/text/SharedString.h"
#include "core/options/OutsideServices.h"
#include "platform/base/types.h"

// What the satellite-pass page needs of a location.
struct CSatellitePassPlace {
  LPCWSTR name;
  double latitude;
  // West-positive, as stored.
  double longitude;
  // Hours from UTC.
  float utcOffsetHours;
  // The home location uses the last GPS position when it lies near it.
  bool isHome;
};

// The built-in web host of the satellite-pass pages (the setting SatellitePassSite).
#define NV_SATELLITE_PASS_SITE NV_DEFAULT_SATELLITE_PASS_SITE

// The satellite-pass page of the place: iridium flares when iridium is set, else all bright
// satellites. The place's name is percent-encoded (UTF-8).
SharedString FormatSatellitePassAddress(const CSatellitePassPlace& place, bool iridium);

// Opens that page with OpenUrl.
bool OpenSatellitePassPageFor(const CSatellitePassPlace& place, bool iridium);

// Opens the satellite-pass page of the location at the index of the location list; nothing
// (false) when the index names no location.
bool OpenSatellitePassPage(int index, bool iridium);
