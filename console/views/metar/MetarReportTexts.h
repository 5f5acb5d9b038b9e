// What the METAR tab's three views read out of a station's stored observation in the same way:
// the first weather or cloud group of its report text (with the token tables the updater decoded
// it with), the condition text of a group, and the value texts the list, the report and the map
// panels share. Everything here is a plain function of the record, so the views and the tests
// see the same texts.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CStationRecord;
class CWeatherRecord;

// One group found in a report text: its icon and its condition number (as a record's: the
// condition text is string 32000 + it; 0 when the table has none), its cover word ("BKN") and, for a cloud group, the height of its base in feet.
struct MetarGroup {
  int icon = 0;
  int textId = 0;
  int heightFeet = 0;
  WCHAR token[16] = {0};
};

// The first present-weather or obscuration group of the text before any change group.
[[nodiscard]] bool FindFirstWeatherGroup(LPCWSTR text, bool windy, MetarGroup* group);
// A cloud group of the text from *position on, before any change group: the next one, or with
// mostCover the one of most cover (the first of equal cover). *position moves behind it.
[[nodiscard]] bool ScanMetarGroups(LPCWSTR text, int* position, bool windy, bool mostCover,
                                   MetarGroup* group);

// The condition text of a condition number (language string 32000 + its day or night form).
[[nodiscard]] SharedString MetarConditionText(int textId, bool day);
// A temperature in the temperature unit, whole degrees with the unit ("??" when not set).
[[nodiscard]] SharedString MetarTemperatureText(const class CTemperatureValue& value);
// The wind as the record's wind text ("Calm" for a reported calm), or "??" when the record holds
// no wind at all (a station without a report): no report is no calm.
LPWSTR MetarWindText(const CWeatherRecord& record, LPWSTR buffer, bool multiLine, int size);
// "-" without humidity; "NN%" or, with the dew point, "NN%(dp T)".
LPWSTR FormatHumidityText(const CWeatherRecord& record, LPWSTR buffer, int size, bool withDewPoint,
                          bool withUnit);
// A longitude stored West-positive as its magnitude with E or W ("151.177°E").
[[nodiscard]] SharedString MetarLongitudeText(double longitudeWest);
// The compass word of a bearing in degrees (N ... NNW), empty for no bearing.
[[nodiscard]] SharedString CompassText(double bearing);
// The station's code, or its code and name on two lines.
[[nodiscard]] SharedString StationCellText(const CStationRecord& station);
