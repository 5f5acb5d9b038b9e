// The updater's questions to the place archive: which known place is nearest a position (adding
// a location from a GPS or network position, naming the place near an earthquake, filling in a
// new position's elevation and name) and where a location code lies, with its time zone. The
// searches by position use the archive's index held in memory (PlaceIndex.h), the look-ups by
// code open the archive afresh; calls from several threads may run at once.
#pragma once

#include <string>
#include <vector>

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// A place found in the archive. Positions are in degrees, latitude North-positive and longitude
// West-positive, as the suite stores them.
struct CPlaceMatch {
  SharedString code;
  SharedString name;
  SharedString country;
  float distance = 0.0f;  // km from the position asked about
  float latitude = 0.0f;
  float longitude = 0.0f;
  float offset = 0.0f;  // hours east of UTC, standard time
  int elevation = 0;    // metres
  int timeZoneId = -1;  // the device's time-zone index; -1 when the place has none
};

// The place nearest the position among the 8 countries whose reference positions are nearest,
// within 1000 km; false when there is none (the match is left as it was).
bool FindNearestLocationToPosition(float latitude, float longitude, CPlaceMatch* match);
// The place whose code is the one given (without regard to case), in the country's entry or,
// for an empty country, in every entry; false when there is none (the match is left as it was).
bool LookupLocationInDatabase(LPCWSTR country, LPCWSTR code, CPlaceMatch* match);
// The first place, in every entry, whose name is the one given without regard to case or to the
// accents of Latin letters (a name typed as "Reykjavik" finds "Reykjavík"); false when
// there is none (the match is left as it was).
bool FindPlaceByName(LPCWSTR name, CPlaceMatch* match);
// The count countries nearest the position, nearest first (empty names where there are fewer);
// false for no names, a count below 1 or an archive that cannot be read.
bool FindCountriesNearPosition(float latitude, float longitude, std::vector<SharedString>* names,
                               int count);
// The place of the country nearest the position, within 1000 km; the country output is not set.
bool FindNearestCityInCountry(LPCWSTR country, float latitude, float longitude, CPlaceMatch* match);
