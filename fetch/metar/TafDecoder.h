// The TAF decoder: turns a station's aerodrome forecast into timed forecast records of the
// location (one per forecast period, each inheriting what the lasting periods before it said)
// and into forecast alerts for strong wind, thunder and significant weather ahead. Only the
// location's active station within 100 km feeds the forecast.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherRecord;
class IMetarHost;

// The TAF text starts with its issue time group and its validity period.
void DecodeTAF(IMetarHost& host, CWeatherForecast* location, const CWeatherRecord& observation,
               int station, LPCWSTR taf);

// What a change group opened: its times, its description and whether it lasts (FM, BECMG and the
// validity period) or applies to its own period only (TEMPO, PROB).
struct CTafPeriod {
  SYSTEMTIME start = {};
  SYSTEMTIME end = {};
  SharedString description;
  bool temporary = false;
};

// A change group at *position that opens a period: true, with *position on its last token.
bool ParseTafChangeGroup(IMetarHost& host, CWeatherForecast* location, LPCWSTR* tokens,
                         int* position, int count, bool* periodOpen, CTafPeriod* period);

// A date made from a day of the month in the current month, moved to the month it most likely
// belongs to (next month when its day is 14 or less and today's 16 or more, the month before
// in the opposite case).
void AdjustDayToNearestMonth(SYSTEMTIME* time);
