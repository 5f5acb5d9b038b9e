// The time texts of skins. Skins ask for display style 0 to show a time of day without its
// date ("-NODATE", the sun and twilight times); the calendar's date texts know no style 0 and
// would write the date as well, so the skin engine writes that one style itself and hands every
// other style to the calendar.
#pragma once

#include "platform/base/types.h"

// As FormatRelativeDate, but style 0 gives the time of day alone (without seconds).
void FormatSkinRelativeDate(const SYSTEMTIME* time, WCHAR* buffer, int length, int style);
// The same for a UTC time, converted to the device's local time first.
void FormatSkinRelativeDateUtc(const SYSTEMTIME* utcTime, WCHAR* buffer, int length, int style);
