// A time as the user of a location reads it: the device's time with the location's own beside
// it. The alerts of station reports show their periods this way.
#pragma once

#include "platform/base/types.h"

class CWeatherForecast;

// The time in device time, followed by the same time at the location in brackets when that
// reads differently: "<device> (<word> <location>)", the word being language text 30083. Only
// the device text when both read alike or when the whole does not fit into the buffer of size
// characters. Returns the buffer, or null when there is no location, no buffer or a text
// cannot be made.
WCHAR* FormatLocationAndDeviceTime(const SYSTEMTIME* utcTime, const CWeatherForecast* location,
                                   WCHAR* buffer, int size, int dateStyle);
