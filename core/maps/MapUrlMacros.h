// The date macros of map image addresses: servers name their charts and radar frames by date
// and hour ("uk_rain_$YY$MM$DD$(HH-1).jpg"), in UTC (upper-case letters) or the location's own
// time (lower-case), and an address with macros always names the latest picture.
#pragma once

#include "platform/base/types.h"

class CMapImage;

// Expands the address for the current UTC time and the location's local time into out (size
// characters with the terminator). False when an argument is missing or the expansion did not
// fit (out then holds as much as fitted).
bool ExpandURLMacros(const CMapImage* map, LPCWSTR address, const SYSTEMTIME& localTime,
                     WCHAR* out, int size);

// The same for given times.
bool ExpandURLMacrosAt(LPCWSTR address, const SYSTEMTIME& utc, const SYSTEMTIME& localTime,
                       WCHAR* out, int size);
