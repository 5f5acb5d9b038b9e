// The group decoders of aviation reports: wind, variable wind, visibility, temperature and dew
// point, pressure and the numeric remark groups. The METAR decoder applies them to the groups of
// an observation and the TAF decoder to the groups of each forecast period, so both read a group
// the same way. Each looks at the token at *position, fills the record's fields when it knows
// the group, and moves *position on past a second token it used.
#pragma once

#include "platform/base/types.h"

class CWeatherRecord;

namespace METAR {
// A wind group (KT, KMH or MPS), variable (VRB) or from degrees, with its gust; a group without
// a gust clears the record's gust. A group whose speed is above 150, whose direction is not 0 to
// 360 degrees, or whose gust is below its speed or above 150 is dropped whole (false).
bool Wind(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count);
// Whether the token has the form of a wind group, whether or not Wind takes its numbers: a damaged
// wind group still tells a METAR from a TAF whose validity period it resembles.
[[nodiscard]] bool IsWindGroup(LPCWSTR token);
}  // namespace METAR

// "180V240": accepted, nothing stored (the mean direction is in the wind group).
bool DecodeVariableWindGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count);
// Metres as a four-digit group; statute miles with their fractions; CAVOK.
bool DecodeVisibilityGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count);
// "18/09", "M05/M08", "12/": whole degrees Celsius.
bool DecodeTemperatureGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count);
// Q hectopascals, A hundredths of an inch of mercury, SLP tenths of a hectopascal.
bool DecodePressureGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count);
// The remark groups 1snTTT, 2snTTT, 4snTTTsnTTT (tenths of a degree) and 6RRRR, 7RRRR
// (hundredths of an inch of precipitation).
bool DecodeRemarkGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count);

// The text has at least n characters and the first n are decimal digits.
[[nodiscard]] bool IsDigitRun(LPCWSTR text, int n);

// The humidity marker of a record whose humidity is not known.
constexpr int kHumidityNotSet = -9999;
