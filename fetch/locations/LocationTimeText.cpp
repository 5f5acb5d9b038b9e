/*
 * Writes one UTC moment into the caller's buffer as the device's date text, adding the location's
 * own in brackets when it differs and fits.
 */
#include "fetch/locations/LocationTimeText.h"

#include <cstring>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/time/Calendar.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

WCHAR* FormatLocationAndDeviceTime(const SYSTEMTIME* utcTime, const CWeatherForecast* location,
                                   WCHAR* buffer, int size, int dateStyle) {
  // Every null return leaves the buffer untouched; the last write, at size - 1, relies on size
  // being at least 1.
  if (!location || !buffer || size < 1 || !utcTime) return nullptr;
  WCHAR device[256];
  device[0] = 0;
  FormatRelativeDateUtc(utcTime, device, 256, dateStyle);
  SYSTEMTIME atLocation = *utcTime;
  location->UTCToLocationTime(&atLocation, false);
  WCHAR local[256];
  local[0] = 0;
  FormatRelativeDate(&atLocation, local, 256, dateStyle);
  if (!device[0] || !local[0]) return nullptr;

  const WCHAR* text = device;
  std::u16string combined;
  if (!wcsstr(device, local)) {
    WCHAR word[256];
    word[0] = 0;
    if (!LoadLocalizedString(kTextLocal, word, 256)) word[0] = 0;
    // The 4 counts two spaces and two brackets: texts of 14, 5 and 5 characters need 28, so size
    // must be at least 29 to hold the terminator; otherwise the device text goes out alone.
    const size_t needed = wcslen(device) + wcslen(local) + wcslen(word) + 4;
    if (needed < static_cast<size_t>(size)) {
      // Without the word (a language library that lacks it) the bracket holds the time alone.
      combined = word[0] ? nvtext::Format(u"%s (%s %s)", device, word, local)
                         : nvtext::Format(u"%s (%s)", device, local);
      text = combined.c_str();
    }
  }
  wcsncpy(buffer, text, static_cast<size_t>(size));
  // wcsncpy leaves no terminator when the text has size or more characters.
  buffer[size - 1] = 0;
  return buffer;
}
