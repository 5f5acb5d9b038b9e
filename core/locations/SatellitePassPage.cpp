/*
 * Builds the web address of the satellite passes over a location and hands it to OpenUrl.
 * OpenSatellitePassPage gathers a listed location's values into a CSatellitePassPlace, and
 * FormatSatellitePassAddress turns that record into text; a caller with a place of its own can
 * enter at OpenSatellitePassPageFor. The record's name is a borrowed pointer, so the list lock,
 * taken first, stays held until OpenUrl has returned.
 */
#include "core/locations/SatellitePassPage.h"
#include "core/locations/GeoHelpers.h"

#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/LocationList.h"
#include "core/options/GPSOptions.h"
#include "core/options/OutsideServices.h"
#include "core/signalling/ProgramLauncher.h"

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// The text as UTF-8 with every byte outside the unreserved set percent-encoded, so that a
// location name can never add query keys or change the page of the address.
SharedString PercentEncode(LPCWSTR text) {
  std::string utf8;
  for (const WCHAR* p = text; p && *p; ++p) {
    char32_t c = *p;
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. At the last character p[1] is the terminator, which fails the range test.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      utf8 += (char)c;
    } else if (c < 0x800) {
      // U+00E9 becomes the bytes C3 A9 here and %C3%A9 in the loop below.
      utf8 += (char)(0xC0 | (c >> 6));
      utf8 += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += (char)(0xE0 | (c >> 12));
      utf8 += (char)(0x80 | ((c >> 6) & 0x3F));
      utf8 += (char)(0x80 | (c & 0x3F));
    } else {
      utf8 += (char)(0xF0 | (c >> 18));
      utf8 += (char)(0x80 | ((c >> 12) & 0x3F));
      utf8 += (char)(0x80 | ((c >> 6) & 0x3F));
      utf8 += (char)(0x80 | (c & 0x3F));
    }
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string encoded;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up; a signed char could
  // index before the table.
  for (unsigned char c : utf8) {
    if (IsUnreserved(c)) {
      encoded += (char16_t)c;
    } else {
      encoded += u'%';
      encoded += (char16_t)kHex[c >> 4];
      encoded += (char16_t)kHex[c & 0xF];
    }
  }
  return SharedString(encoded.c_str());
}

}  // namespace

SharedString FormatSatellitePassAddress(const CSatellitePassPlace& place, bool iridium) {
  SharedString zone;
  if (place.utcOffsetHours == 0.0f) {
    zone.Set(u"UCT");
  } else if (place.utcOffsetHours > 0.0f) {
    // An offset of 5 gives UCTm5 and one of -8 gives UCT8: the m marks zones ahead of UTC, and the
    // number itself carries no sign.
    zone.Format(u"UCTm%1.0f", (double)place.utcOffsetHours);
  } else {
    zone.Format(u"UCT%1.0f", (double)-place.utcOffsetHours);
  }

  // Stored longitudes, the GPS one included, are West-positive; the page wants East-positive.
  double latitude = place.latitude;
  // A stored 122.5, which is west, is sent as -122.5. The GPS test below still takes the stored
  // sign.
  double longitude = -place.longitude;
  if (place.isHome && IsNearGpsPosition(place.latitude, place.longitude)) {
    latitude = GPSOptions().m_GPSLatitude;
    longitude = -GPSOptions().m_GPSLongitude;
  }

  SharedString name = PercentEncode(place.name);
  const SharedString site =
      ReadOutsideServiceSetting(NV_SETTING_SATELLITE_PASS_SITE, NV_SATELLITE_PASS_SITE);
  SharedString address;
  if (iridium) {
    address.Format(u"%s/iridium.asp?lat=%f&lng=%f&loc=%s&TZ=%s&Dur=7", site.GetText(), latitude,
                   longitude, name.GetText(), zone.GetText());
  } else {
    address.Format(u"%s/allsats.asp?lat=%f&lng=%f&alt=0&loc=%s&TZ=%s&Mag=3.5", site.GetText(),
                   latitude, longitude, name.GetText(), zone.GetText());
  }
  return address;
}

bool OpenSatellitePassPageFor(const CSatellitePassPlace& place, bool iridium) {
  return OpenUrl(FormatSatellitePassAddress(place, iridium));
}

bool OpenSatellitePassPage(int index, bool iridium) {
  CLocationListLock hold;
  if (index < 0 || index >= GetLocationCount()) return false;
  CWeatherForecast* location = GetLocation(index);
  if (!location) return false;
  CSatellitePassPlace place = {location->m_CityName.GetText(), location->m_Latitude,
                               location->m_Longitude, location->GetTimezoneHours(),
                               index == GetHomeCityIndex()};
  return OpenSatellitePassPageFor(place, iridium);
}
