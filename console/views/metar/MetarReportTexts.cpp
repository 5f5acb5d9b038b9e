// The report texts of the METAR views; see the header.
#include "console/views/metar/MetarReportTexts.h"

#include <cmath>
#include <cwchar>

#include "console/views/ConsoleViewDrawing.h"
#include "core/base/LanguageLibrary.h"
#include "core/icons/IconCodes.h"
#include "core/metar/MetarTokenTables.h"
#include "core/settings/UnitSettings.h"
#include "core/units/TemperatureValue.h"
#include "core/units/WindDirection.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

namespace {
// Makes the texts shown for METAR reports: conditions, temperature, wind, humidity, position,
// direction and station. The two scanning functions fill a MetarGroup, whose textId then fits
// MetarConditionText, because AsCondition takes off the base number that the latter adds again.
// Some functions return a SharedString, while others write to the caller's buffer and return it,
// even when it is null or too small to use.
constexpr UINT kFirstConditionText = 32000;
constexpr UINT kDewPointLabel = kTextDewPointShort;
}  // namespace

namespace {
// The tables hold whole string numbers; a record holds the condition's number from 32000.
bool AsCondition(bool found, MetarGroup* group) {
  // A string number of 32012 becomes 12. Smaller numbers are left alone, so one that is already
  // relative is not shifted twice.
  if (found && group->textId >= (int)kFirstConditionText) group->textId -= (int)kFirstConditionText;
  return found;
}
}  // namespace

bool FindFirstWeatherGroup(LPCWSTR text, bool windy, MetarGroup* group) {
  if (!text || !group) return false;
  // The search starts at the beginning of the text on each call, while ScanMetarGroups takes its
  // position from the caller. The thunder and severity results are dropped.
  int position = 0;
  BYTE thunder = 0;
  int severity = 0;
  return AsCondition(ScanWeatherGroups(text, &position, windy, group->token, 16, &group->icon,
                                       &group->textId, &thunder, &severity),
                     group);
}

bool ScanMetarGroups(LPCWSTR text, int* position, bool windy, bool mostCover, MetarGroup* group) {
  if (!text || !position || !group) return false;
  return AsCondition(ScanCloudGroups(text, position, windy, &group->heightFeet, group->token, 16,
                                     &group->icon, &group->textId, mostCover),
                     group);
}

SharedString MetarConditionText(int textId, bool day) {
  return LoadLanguageString(kFirstConditionText + (UINT)GetDayNightConditionCode(textId, day), u"");
}

SharedString MetarTemperatureText(const CTemperatureValue& value) {
  WCHAR buffer[QUANTITY_TEXT_SIZE] = {0};
  SharedString text;
  // The degree sign is put right in the buffer itself, so this must come before the text is
  // copied.
  UseDegreeSign(value.Format(buffer, UnitSettings().m_TemperatureUnits, 0, true, true));
  text.Set(buffer);
  return text;
}

LPWSTR MetarWindText(const CWeatherRecord& record, LPWSTR buffer, bool multiLine, int size) {
  // Three characters are the least that hold the two question marks and the terminator.
  if (!buffer || size < 3) return buffer;
  if (record.WindSpeed.IsValid()) return record.GetWindText(buffer, multiLine, size);
  swprintf(buffer, (size_t)size, u"??");
  return buffer;
}

LPWSTR FormatHumidityText(const CWeatherRecord& record, LPWSTR buffer, int size, bool withDewPoint,
                          bool withUnit) {
  if (!buffer || size < 2) return buffer;
  const int humidity = record.GetHumidity();
  // A negative humidity means there is no value, and the result is a dash even when the dew point
  // was asked for.
  if (humidity < 0) {
    swprintf(buffer, (size_t)size, u"-");
    return buffer;
  }
  if (!withDewPoint) {
    swprintf(buffer, (size_t)size, u"%d%%", humidity);
    return buffer;
  }
  SharedString label = LoadLanguageString(kDewPointLabel, u"dp");
  WCHAR dewPoint[QUANTITY_TEXT_SIZE] = {0};
  record.GetDewPoint().Format(dewPoint, UnitSettings().m_TemperatureUnits, 0, withUnit, true);
  UseDegreeSign(dewPoint);
  // With 85 percent and a dew point of 12 without its unit, the result begins 85%(dp 12. The
  // precision limits the label to 32 characters.
  swprintf(buffer, (size_t)size, u"%d%%(%.32ls %ls)", humidity, label.GetText(), dewPoint);
  return buffer;
}

SharedString MetarLongitudeText(double longitudeWest) {
  // West counts as positive, and the letter replaces the sign: -13.4 becomes 13.400 with the east
  // letter. Zero is given as west.
  const SharedString side = longitudeWest >= 0 ? LoadLanguageString(kTextWest, u"W") : LoadLanguageString(kTextEast, u"E");
  SharedString text;
  text.Format(u"%3.3f\u00B0%ls", std::fabs(longitudeWest), side.GetText());
  return text;
}

SharedString CompassText(double bearing) {
  // This test must precede the cast below, because converting a NaN or an infinity to int is
  // undefined.
  if (!std::isfinite(bearing)) return SharedString();
  const int sector = DegreesToCompassSector((int)bearing);
  if (sector < 0 || sector > 15) return SharedString();
  // The compass words are the wind's direction words.
  CWeatherRecord direction;
  // The record serves only to look up the word, and no other field is set here.
  direction.WindDirection = sector;
  WCHAR word[RECORD_TEXT_SIZE] = {0};
  SharedString text;
  text.Set(direction.GetWindDirectionText(word));
  return text;
}

SharedString StationCellText(const CStationRecord& station) {
  SharedString text;
  // Without a name the code stands alone, so the cell has no empty second line.
  if (station.m_Name.IsEmpty()) {
    text.Set(station.m_Code);
  } else {
    text.Format(u"%ls\n%ls", station.m_Code, station.m_Name.GetText());
  }
  return text;
}
