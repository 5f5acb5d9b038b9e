/*
 * Turns a quake's raw kilometres and signed degrees into display text, using the user's distance
 * unit and the language library's words. Both position functions choose a hemisphere word by the
 * sign and share one formatter.
 */
#include "console/views/earthquakes/EarthquakeTexts.h"

#include <cmath>

#include "core/base/LanguageLibrary.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/units/DistanceValue.h"
#include "nvtexts/TextNames.h"

namespace quaketext {
namespace {

// The sign is dropped because the hemisphere word carries it: -33.9 with "S" reads 33.9°S.
SharedString Degrees(double value, const SharedString& word) {
  SharedString text;
  text.Format(u"%2.1f\u00B0%s", std::fabs(value), word.GetText());
  return text;
}

}  // namespace

SharedString DistanceText(double km) {
  CDistanceValue value;
  // How far and how deep a quake lies shows in full: the short cap is visibility's alone.
  value.SetDisplayCap(0.0);
  (void)value.Set(km, DISTANCE_KM);
  WCHAR buffer[QUANTITY_TEXT_SIZE] = {0};
  SharedString text;
  text.Set(value.Format(buffer, UnitSettings().m_DistanceUnits, 0, true));
  return text;
}

// Zero counts as north, and likewise as west for longitude.
SharedString LatitudeText(double latitude) {
  return Degrees(latitude, latitude >= 0 ? LoadLanguageString(kTextNorth, u"N") : LoadLanguageString(kTextSouth, u"S"));
}

SharedString LongitudeText(double longitude) {
  return Degrees(longitude, longitude >= 0 ? LoadLanguageString(kTextWest, u"W") : LoadLanguageString(kTextEast, u"E"));
}

}  // namespace quaketext
