// CAddDayRecord: the variables that one add_day statement of a template script hands over. Each
// variable has a present flag (set only when the script declared it and, for a number, its value
// reads as one) and its value. The template engine clears and fills the record before each
// add_day; ReportAddDay turns it into a weather record, messages and image sources.
#pragma once

#include "core/text/ShortString.h"
#include "platform/base/types.h"

// Characters of a text field of the record: at most 1024 and the terminator.
#define ADD_DAY_TEXT_SIZE 1025

#define ADD_DAY_USER_TEXTS 16
#define ADD_DAY_ALERT_TEXTS 8
#define ADD_DAY_IMAGE_URLS 4

// The script variables an add_day statement reads, in the order it reads them: the whole numbers,
// useLocalTime, the other numbers, the unit texts and the wind's direction, userText0 to 15,
// alertText0 to 7, imageURL0 to 3 and forecastUserText.
#define ADD_DAY_VARIABLE_COUNT 57
extern const WCHAR* const kAddDayVariableNames[ADD_DAY_VARIABLE_COUNT];

class CAddDayRecord {
 public:
  CAddDayRecord();
  virtual ~CAddDayRecord();
  CAddDayRecord(const CAddDayRecord&) = delete;
  CAddDayRecord& operator=(const CAddDayRecord&) = delete;

  // Every flag and number to 0, every text empty.
  void Clear();

  // Copies at most 1024 characters of text into one of the record's text fields.
  static void CopyText(WCHAR* field, LPCWSTR text);

  // Present flags, in the record's order.
  INT32 bDayOfWeek, bDayOfMonth, bMonth, bHour, bMinute, bSky, bSkyTextID;
  INT32 bTmpr, bTmprHi, bTmprLo, bTmprUnits;
  INT32 bHumidity, bDewPoint, bPrecipitation, bRainfall, bRainfallUnits, bRainfallDays;
  INT32 bSunshineHours, bUvIndex, bVisibility, bVisibilityUnits, bPressure, bPressureUnits;
  INT32 bWindSpeed, bWindGustSpeed, bWindSpeedUnits, bWindDirection;
  INT32 bUserText[ADD_DAY_USER_TEXTS];
  INT32 bAlertText[ADD_DAY_ALERT_TEXTS];
  INT32 bImageURL[ADD_DAY_IMAGE_URLS];
  INT32 bForecastUserText;

  // Values.
  INT32 dayOfWeek;  // 0 is Sunday
  INT32 month;      // 1 to 12
  INT32 dayOfMonth;
  INT32 hour;
  INT32 useLocalTime;  // 1: the hour is in the location's time (no present flag)
  INT32 minute;
  INT32 sky;        // weather icon number
  INT32 skyTextID;  // condition text number
  double tmpr, tmprHi, tmprLo;
  WCHAR tmprUnits[ADD_DAY_TEXT_SIZE];
  double humidity, dewPoint, precipitation, rainfall, rainfallDays, sunshineHours, uvIndex;
  WCHAR rainfallUnits[ADD_DAY_TEXT_SIZE];
  double pressure;
  WCHAR pressureUnits[ADD_DAY_TEXT_SIZE];
  double visibility;
  WCHAR visibilityUnits[ADD_DAY_TEXT_SIZE];
  double windSpeed, windGustSpeed;
  WCHAR windSpeedUnits[ADD_DAY_TEXT_SIZE];
  WCHAR windDirection[ADD_DAY_TEXT_SIZE];
  CShortString userText[ADD_DAY_USER_TEXTS];
  CShortString alertText[ADD_DAY_ALERT_TEXTS];
  CShortString imageURL[ADD_DAY_IMAGE_URLS];
  WCHAR forecastUserText[ADD_DAY_TEXT_SIZE];
};
