// The entry point that turns a short skin text ("TEMP", "45", "DISPLAYWIDTH(100") into one
// number, for rotations, positions, gauges and the comparisons of conditions.
#pragma once

#include "platform/base/types.h"

class CShortString;
class CSkinObject;
class CWeatherForecast;
class CWeatherRecord;

// The value of the text; 0 when nothing gives one. found (when given) is set true on entry and
// false when the text yields no value; textOut (when given) receives the text, then the looked-up
// text of the alert, user and forecast user text words. The integer is not read.
[[nodiscard]] float EvaluateSkinValue(CSkinObject* object, LPCWSTR text,
                                      CWeatherForecast* location, CWeatherRecord* record,
                                      int unused, BYTE* found, CShortString* textOut);
