// Locale and time-zone information: the user's locale id, locale texts (language codes, day and
// month names, date and time pictures), date and time formatting, linguistic string compare,
// and the device's time zone.
//
// The device's settings live in HKEY_LOCAL_MACHINE "Platform": "LocaleId" (REG_DWORD, an LCID;
// missing or unknown means English (United States), 0x0409) and "TimeZone" (REG_SZ, an IANA id
// such as "Europe/Berlin"; missing or unknown means the host's zone). Names, pictures and
// collation come from ICU's data for the locale.
#pragma once

#include "platform/base/types.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef WORD LANGID;

#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SORT_DEFAULT 0x0

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// Flags that may be combined with an LCTYPE or given to the formatting functions.
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u

// LCTYPE values.
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SNATIVELANGNAME 0x00000004
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_STIMEFORMAT 0x00001003
#define LOCALE_IDATE 0x00000021
#define LOCALE_ITIME 0x00000023
#define LOCALE_S1159 0x00000028
#define LOCALE_S2359 0x00000029
#define LOCALE_SDAYNAME1 0x0000002A  // Monday ... LOCALE_SDAYNAME7 Sunday
#define LOCALE_SDAYNAME2 0x0000002B
#define LOCALE_SDAYNAME3 0x0000002C
#define LOCALE_SDAYNAME4 0x0000002D
#define LOCALE_SDAYNAME5 0x0000002E
#define LOCALE_SDAYNAME6 0x0000002F
#define LOCALE_SDAYNAME7 0x00000030
#define LOCALE_SABBREVDAYNAME1 0x00000031
#define LOCALE_SABBREVDAYNAME2 0x00000032
#define LOCALE_SABBREVDAYNAME3 0x00000033
#define LOCALE_SABBREVDAYNAME4 0x00000034
#define LOCALE_SABBREVDAYNAME5 0x00000035
#define LOCALE_SABBREVDAYNAME6 0x00000036
#define LOCALE_SABBREVDAYNAME7 0x00000037
#define LOCALE_SMONTHNAME1 0x00000038
#define LOCALE_SMONTHNAME2 0x00000039
#define LOCALE_SMONTHNAME3 0x0000003A
#define LOCALE_SMONTHNAME4 0x0000003B
#define LOCALE_SMONTHNAME5 0x0000003C
#define LOCALE_SMONTHNAME6 0x0000003D
#define LOCALE_SMONTHNAME7 0x0000003E
#define LOCALE_SMONTHNAME8 0x0000003F
#define LOCALE_SMONTHNAME9 0x00000040
#define LOCALE_SMONTHNAME10 0x00000041
#define LOCALE_SMONTHNAME11 0x00000042
#define LOCALE_SMONTHNAME12 0x00000043
#define LOCALE_SABBREVMONTHNAME1 0x00000044
#define LOCALE_SABBREVMONTHNAME2 0x00000045
#define LOCALE_SABBREVMONTHNAME3 0x00000046
#define LOCALE_SABBREVMONTHNAME4 0x00000047
#define LOCALE_SABBREVMONTHNAME5 0x00000048
#define LOCALE_SABBREVMONTHNAME6 0x00000049
#define LOCALE_SABBREVMONTHNAME7 0x0000004A
#define LOCALE_SABBREVMONTHNAME8 0x0000004B
#define LOCALE_SABBREVMONTHNAME9 0x0000004C
#define LOCALE_SABBREVMONTHNAME10 0x0000004D
#define LOCALE_SABBREVMONTHNAME11 0x0000004E
#define LOCALE_SABBREVMONTHNAME12 0x0000004F

// GetDateFormatW flags.
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

// GetTimeFormatW flags.
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

// CompareStringW flags and results.
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define SORT_STRINGSORT 0x00001000
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// The locale id of the device's setting. Both are the same on the device.
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

// Writes the text (terminator included) and returns its size in characters. With cchData 0,
// returns the size needed (terminator included) and writes nothing. 0 on failure:
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small, ERROR_INVALID_FLAGS for an LCTYPE
// that is not offered, ERROR_INVALID_PARAMETER for a locale that is not known. Numbers
// (LOCALE_IDATE, LOCALE_ITIME) are written as decimal text, LOCALE_ILANGUAGE as four hex digits.
// LOCALE_SABBREVLANGNAME is the handheld's three-letter code ("ENU", "ENG", "DEU", "FRA"); a
// locale id that names only a language (0x0007) stands for that language's main locale.
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

// Date and time texts. lpDate / lpTime null means the device's current local time; the time is
// taken as given (no zone conversion). lpFormat null means the locale's picture: the short date
// (default) or, with DATE_LONGDATE, the long date; the time picture for GetTimeFormatW. A
// picture holds d dd ddd dddd M MM MMM MMMM y yy yyyy gg (dates) or h hh H HH m mm s ss t tt
// (times) and 'quoted' text ('' is a quote); any other character is copied. The TIME_ flags
// apply to a given picture too: a removed field takes the separator before it along. Sizing
// and failures as GetLocaleInfoW; an impossible date or time gives ERROR_INVALID_PARAMETER,
// DATE_ flags together with a picture ERROR_INVALID_FLAGS.
int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                   LPWSTR lpDateStr, int cchDate);
int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat,
                   LPWSTR lpTimeStr, int cchTime);

// Linguistic compare by the locale's collation. A count of -1 means the text is terminated.
// Returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 on failure (ERROR_INVALID_FLAGS,
// ERROR_INVALID_PARAMETER).
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                   LPCWSTR lpString2, int cchCount2);

// ---- Time zone ------------------------------------------------------------------------------

// UTC = local time + Bias (minutes). StandardDate and DaylightDate give the yearly changes in
// the handheld's rule form: wYear 0, wMonth, wDayOfWeek (0 = Sunday), wDay = the week of the
// month 1-5 (5 = the last), wHour and wMinute in local time before the change. A zone without
// daylight-saving changes has both dates zero and DaylightBias 0.
typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

// The device's zone, with its rules for the current year of the device clock. Returns
// TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT for the state in effect now, or
// TIME_ZONE_ID_UNKNOWN for a zone without daylight-saving changes; TIME_ZONE_ID_INVALID with
// ERROR_INVALID_PARAMETER for a null pointer.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);

// The suite calls these by their generic names.
#define GetLocaleInfo GetLocaleInfoW
#define GetDateFormat GetDateFormatW
#define GetTimeFormat GetTimeFormatW
#define CompareString CompareStringW
