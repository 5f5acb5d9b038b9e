/*
 * Answers the library's three requests: current weather, the forecast icon of a date and the moon
 * icon of a date. Each request refreshes the shared reader first, since that loads the icon
 * options and the data, then selects the icon set for the requested size, and only then reads
 * records or builds planes. The pictures come from MakeIconPlanes, and numbers are given in the
 * units the user has set.
 */
#include "apilib/WeatherApi.h"

#include "apilib/HomeWeatherReader.h"
#include "apilib/IconPlanes.h"
#include "core/astronomy/Moon.h"
#include "core/base/LanguageLibrary.h"
#include "core/icons/IconCodes.h"
#include "core/icons/IconSet.h"
#include "core/icons/MoonIconPath.h"
#include "core/settings/UnitSettings.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/weather/WeatherRecord.h"
#include "core/weather/WeatherRecordList.h"
#include "platform/kernel/kernel.h"

namespace {

// Language text of a condition: this number plus the condition's text number.
const UINT kFirstConditionText = 32000;
const int kUnitTextLength = 64;
// Length of the one buffer the texts are built in; the unit texts may fill only its first 64
// characters, the wind direction and the condition text all of it.
const int kTextLength = 512;

bool WeatherIconPlanes(CIconSet* set, int icon, bool day, const IconPlanes& planes, SIZE* size) {
  // A record without a condition has no icon; its simplified code would be the tornado's.
  if (icon < 0) return false;
  // The picture is named twice: as a file built from the full icon code, and as a resource number
  // built from the simplified code. MakeIconPlanes tries the resource first.
  WCHAR file[MAX_PATH] = {};
  GetIconFileName(set->GetFolder(), set->GetImageType(), icon, day, file, MAX_PATH);
  return MakeIconPlanes(set, NV_ICON_RESOURCE_WEATHER + SimplifyIconCode(icon, day), file, planes,
                        size);
}

}  // namespace

// Fills the caller's structure as far as its cbSize allows, so the caller must set cbSize before
// the call. Each text is a separate new array that the caller must free, and it is null when
// memory is short, which does not make the result false. Texts already in the structure are
// overwritten, not freed.
bool FillCurrentConditions(const CWeatherRecord& record,
                           _QuelmorNVUtils_CurrentConditions* conditions, bool day) {
  const unsigned cbSize = conditions->cbSize;
  if (cbSize >= QUELMORNVUTILS_CONDITIONS_SIZE)
    conditions->HasTimeOfDay = record.HasTimeOfDay ? 1 : 0;
  // A structure without room for HasTimeOfDay still gets all the other fields; a smaller one gets
  // nothing and the result is false.
  if (cbSize < QUELMORNVUTILS_CONDITIONS_SIZE_WITHOUT_TIME_OF_DAY) return false;
  const CUnitSettings& units = UnitSettings();
  WCHAR text[kTextLength];
  const int humidity = record.GetHumidity();
  conditions->Temperature = record.Temperature.GetRounded(units.m_TemperatureUnits);
  // Computed from the record's own values and rounded only at the end, so rounding the temperature
  // first cannot shift the result.
  conditions->FeelsLikeTemperature =
      ComputeFeelsLikeTemperature(record.Temperature, record.WindSpeed, humidity)
          .GetRounded(units.m_TemperatureUnits);
  conditions->DewPoint = record.GetDewPoint().GetRounded(units.m_TemperatureUnits);
  // The buffer is reused, so it is emptied before each text: a call that writes nothing then
  // yields an empty text, not the unit of the field before.
  text[0] = 0;
  record.Temperature.GetUnitSuffix(text, kUnitTextLength, units.m_TemperatureUnits, false, true);
  conditions->TemperatureUnitText = CHomeWeatherReader::DuplicateText(text);
  conditions->Humidity = humidity;
  conditions->Pressure = record.Pressure.GetRounded(units.m_PressureUnits);
  text[0] = 0;
  record.Pressure.GetUnitText(text, kUnitTextLength, units.m_PressureUnits);
  conditions->PressureUnitText = CHomeWeatherReader::DuplicateText(text);
  conditions->PressureTendency = record.GetPressureTendency();
  conditions->Visibility = record.Visibility.GetInt(units.m_DistanceUnits);
  text[0] = 0;
  record.Visibility.GetUnitText(text, kUnitTextLength, units.m_DistanceUnits);
  conditions->DistanceUnitText = CHomeWeatherReader::DuplicateText(text);
  conditions->WindSpeed = record.WindSpeed.GetRounded(units.m_SpeedUnits);
  conditions->WindDirection = record.WindDirection;
  conditions->WindGust = record.WindGust.GetRounded(units.m_SpeedUnits);
  text[0] = 0;
  GetSpeedAbbreviation(record.WindSpeed, text, kUnitTextLength, units.m_SpeedUnits);
  conditions->SpeedUnitText = CHomeWeatherReader::DuplicateText(text);
  text[0] = 0;
  record.GetWindDirectionText(text, kTextLength);
  conditions->WindDirectionText = CHomeWeatherReader::DuplicateText(text);
  conditions->ObservationTime = record.Time;
  // Text number 5, for example, is looked up as string 32005. The day or night choice is made on
  // the number, before the lookup.
  if (!LoadLocalizedString(kFirstConditionText + static_cast<UINT>(GetDayNightConditionCode(
                                                     record.ConditionTextId, day)),
                           text, kTextLength))
    text[0] = 0;
  conditions->ConditionText = CHomeWeatherReader::DuplicateText(text);
  return true;
}

// Conditions and icon succeed or fail separately. A null size or plane pointer costs only the
// icon, and a structure that is too small costs only the conditions.
bool GetCurrentWeatherImpl(CHomeWeatherReader* reader, BYTE** red, BYTE** green, BYTE** blue,
                           BYTE** alpha, SIZE* size,
                           _QuelmorNVUtils_CurrentConditions* conditions) {
  if (!reader || !conditions) return false;
  reader->Refresh();
  reader->SelectIconSet(size);
  SYSTEMTIME now;
  GetSystemTime(&now);
  CWeatherRecord* record = &reader->GetStationRecord();
  // The station's observation is preferred until it expires; after that a timed forecast record
  // stands in, provided the forecast has a day for the present time.
  if (record->IsExpired(now)) {
    CWeatherRecordList& list = reader->GetForecastList();
    record = list.FindFirstDay(&now) ? list.GetNextTimed(1, &now) : nullptr;
  }
  // Nothing has been written to the caller's structure or planes at this point.
  if (!record) return false;
  // One day or night for the text and the icon: "Mostly sunny" under a moon reads wrong.
  const bool day = reader->IsDaytime(&now);
  const bool filled = FillCurrentConditions(*record, conditions, day);
  bool made = false;
  if (CIconSet* set = reader->GetFoundIconSet()) {
    made = WeatherIconPlanes(set, record->Icon, day, {red, green, blue, alpha}, size);
  }
  // True means at least one of the two was delivered, not both.
  return filled || made;
}

// The result tells only whether the icon was made. The temperatures are written whenever a record
// is found, even if the icon fails, and either pointer may be null. The icon is the daytime one,
// whatever the hour in the date.
bool GetWeatherIconForDateImpl(CHomeWeatherReader* reader, const SYSTEMTIME* date, BYTE** red,
                               BYTE** green, BYTE** blue, BYTE** alpha, SIZE* size, int* low,
                               int* high) {
  if (!reader || !date) return false;
  reader->Refresh();
  reader->SelectIconSet(size);
  CWeatherRecordList& list = reader->GetForecastList();
  if (list.GetCount() < 1) return false;
  // The last day counts whole, whatever the time of its last record.
  if (DiffHours(date, &reader->GetFirstDay()) < 0 || DiffDays(&reader->GetLastDay(), date) < 0)
    return false;
  // A date within the range can still be without a record, so the result is checked again.
  CWeatherRecord* record = list.FindFirstDay(date);
  if (!record) return false;
  bool made = false;
  if (CIconSet* set = reader->GetFoundIconSet())
    made = WeatherIconPlanes(set, record->Icon, true, {red, green, blue, alpha}, size);
  const CUnitSettings& units = UnitSettings();
  if (low) *low = record->TempLow.GetRounded(units.m_TemperatureUnits);
  if (high) *high = record->TempHigh.GetRounded(units.m_TemperatureUnits);
  return made;
}

// Needs no forecast record, so it also works with an empty list and for dates outside the
// forecast; the date alone picks the picture. Refresh is still needed, as it loads the icon
// options that the set is chosen from.
bool GetMoonIconForDateImpl(CHomeWeatherReader* reader, const SYSTEMTIME* date, BYTE** red,
                            BYTE** green, BYTE** blue, BYTE** alpha, SIZE* size) {
  if (!reader || !date) return false;
  reader->Refresh();
  reader->SelectIconSet(size);
  CIconSet* set = reader->GetFoundIconSet();
  if (!set) return false;
  WCHAR file[MAX_PATH] = {};
  GetMoonIconPath(set, *date, file, MAX_PATH);
  return MakeIconPlanes(set, NV_ICON_RESOURCE_MOON + GetMoonIconIndex(*date), file,
                        {red, green, blue, alpha}, size);
}
