// The aviation-report vocabulary of the suite: four constant tables that turn the letter codes of
// METAR and TAF reports (present weather, obscurations, cloud cover, change groups) into the
// suite's condition text numbers, weather icons, thunder flag and severity, and the lookups and
// scans over them. The updater's METAR and TAF decoders and the console's report views share them,
// so that a stored report always gives the same condition wherever it is read again.
#pragma once

#include "platform/base/types.h"

// One row of a token table. In the change-group table textId[0] holds the group's kind.
struct MetarTokenRow {
  const WCHAR* token;  // null ends a table
  int textId[4];       // plain, light "-", heavy "+", windy
  int icon[4];
  BYTE thunder;
  int severity;        // change groups: the class
  int heightRule;      // clouds: 1 = a height follows; above 1 = the fixed height
};

// Columns of textId and icon.
enum { METAR_COLUMN_PLAIN = 0, METAR_COLUMN_LIGHT = 1, METAR_COLUMN_HEAVY = 2, METAR_COLUMN_WINDY = 3 };

// Classes of the change-group table.
enum {
  METAR_CHANGE_CLASS_NONE = 0,
  METAR_CHANGE_CLASS_PERIOD = 1,
  METAR_CHANGE_CLASS_TIME = 2,
  METAR_CHANGE_CLASS_PROBABILITY = 3,
};

extern const MetarTokenRow MetarObscurationTable[];
extern const MetarTokenRow MetarPhenomenonTable[];
extern const MetarTokenRow MetarCloudTable[];
extern const MetarTokenRow MetarChangeGroupTable[];

// The group at text (an optional "+" or "-" first) in the obscuration table; windy is not used.
bool LookupObscurationGroup(LPCWSTR text, bool windy, WCHAR* token, int tokenSize, int* icon,
                            int* textId, BYTE* thunder, int* severity);
// The same in the phenomenon table; windy selects the strong-wind columns.
bool LookupWeatherPhenomenon(LPCWSTR text, bool windy, WCHAR* token, int tokenSize, int* icon,
                             int* textId, BYTE* thunder, int* severity);
// A cloud group at text; *row is -1 when nothing was accepted.
bool LookupCloudCover(LPCWSTR text, bool windy, WCHAR* token, int tokenSize, int* icon,
                      int* textId, int* height, int* row);
// The row of the change-group table whose token is a prefix of the text, or null.
const MetarTokenRow* LookupChangeGroup(LPCWSTR text);

// Scans a report text for a cloud group, from *position, stopping at a change group. With
// pickMostCover the group of most cover wins (the first of equal cover).
bool ScanCloudGroups(LPCWSTR text, int* position, bool windy, int* height, WCHAR* token,
                     int tokenSize, int* icon, int* textId, bool pickMostCover);
// Scans a report text for the first present-weather or obscuration group, from *position,
// stopping at a change group.
bool ScanWeatherGroups(LPCWSTR text, int* position, bool windy, WCHAR* token, int tokenSize,
                       int* icon, int* textId, BYTE* thunder, int* severity);
