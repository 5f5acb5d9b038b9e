/*
 * Holds the fixed list of script variable names and the two helpers that keep a record's contents
 * well formed. Construction goes through the same reset as reuse, so a new record and one cleared
 * between two add_day statements start out alike.
 */
#include "fetch/template/AddDayRecord.h"

// clang-format off
// Unsized, so that a name too few or too many conflicts with the declaration.
const WCHAR* const kAddDayVariableNames[] = {
    u"dayOfWeek", u"month", u"dayOfMonth", u"hour", u"minute", u"skyTextID", u"sky",
    u"useLocalTime",
    u"tmpr", u"tmprHi", u"tmprLo", u"humidity", u"dewPoint", u"precipitation", u"rainfall",
    u"rainfallDays", u"sunshineHours", u"uvIndex", u"visibility", u"pressure", u"windSpeed",
    u"windGustSpeed",
    u"tmprUnits", u"rainfallUnits", u"visibilityUnits", u"pressureUnits", u"windSpeedUnits",
    u"windDirection",
    u"userText0", u"userText1", u"userText2", u"userText3", u"userText4", u"userText5",
    u"userText6", u"userText7", u"userText8", u"userText9", u"userText10", u"userText11",
    u"userText12", u"userText13", u"userText14", u"userText15",
    u"alertText0", u"alertText1", u"alertText2", u"alertText3", u"alertText4", u"alertText5",
    u"alertText6", u"alertText7",
    u"imageURL0", u"imageURL1", u"imageURL2", u"imageURL3",
    u"forecastUserText",
};
// clang-format on

CAddDayRecord::CAddDayRecord() { Clear(); }

CAddDayRecord::~CAddDayRecord() = default;

// The field must have room for ADD_DAY_TEXT_SIZE characters, as no size is passed. A null text
// leaves n at 0 and so empties the field; a text of 2000 characters fills indexes 0 to 1023 and
// ends at 1024.
void CAddDayRecord::CopyText(WCHAR* field, LPCWSTR text) {
  int n = 0;
  if (text) {
    for (; n < ADD_DAY_TEXT_SIZE - 1 && text[n]; ++n) field[n] = text[n];
  }
  field[n] = 0;
}

void CAddDayRecord::Clear() {
  bDayOfWeek = bDayOfMonth = bMonth = bHour = bMinute = bSky = bSkyTextID = 0;
  bTmpr = bTmprHi = bTmprLo = bTmprUnits = 0;
  bHumidity = bDewPoint = bPrecipitation = bRainfall = bRainfallUnits = bRainfallDays = 0;
  bSunshineHours = bUvIndex = bVisibility = bVisibilityUnits = bPressure = bPressureUnits = 0;
  bWindSpeed = bWindGustSpeed = bWindSpeedUnits = bWindDirection = 0;
  // A set flag with an empty text deletes the location's stored message, so a flag left over from
  // an earlier day would wipe one.
  for (int i = 0; i < ADD_DAY_USER_TEXTS; ++i) bUserText[i] = 0;
  for (int i = 0; i < ADD_DAY_ALERT_TEXTS; ++i) bAlertText[i] = 0;
  for (int i = 0; i < ADD_DAY_IMAGE_URLS; ++i) bImageURL[i] = 0;
  bForecastUserText = 0;

  dayOfWeek = month = dayOfMonth = hour = useLocalTime = minute = sky = skyTextID = 0;
  tmpr = tmprHi = tmprLo = 0.0;
  humidity = dewPoint = precipitation = rainfall = rainfallDays = sunshineHours = uvIndex = 0.0;
  // Pressure and visibility are tested against 0.0 instead of their present flags, so stale values
  // here would be stored again with the next day.
  pressure = visibility = windSpeed = windGustSpeed = 0.0;
  // Ending each text at its first character is enough; older characters stay behind the
  // terminator.
  tmprUnits[0] = rainfallUnits[0] = pressureUnits[0] = visibilityUnits[0] = 0;
  windSpeedUnits[0] = windDirection[0] = forecastUserText[0] = 0;
  for (int i = 0; i < ADD_DAY_USER_TEXTS; ++i) userText[i].Clear();
  for (int i = 0; i < ADD_DAY_ALERT_TEXTS; ++i) alertText[i].Clear();
  for (int i = 0; i < ADD_DAY_IMAGE_URLS; ++i) imageURL[i].Clear();
}
