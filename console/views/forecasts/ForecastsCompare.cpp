// The Forecasts view's sort order (see the header).
#include "console/views/forecasts/ForecastsCompare.h"

#include <optional>
#include <string>

#include "console/views/forecasts/ForecastsModes.h"
#include "core/locations/WeatherForecast.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/weather/WeatherRecord.h"

namespace {

using Value = std::optional<double>;

// The record a row is compared by; null when the location has none.
const CWeatherRecord* RowRecord(CWeatherForecast& location, const ForecastsSortKey& sort, int k) {
  // The list calls get the address of this local copy, so whatever they do to the date cannot
  // reach the shared sort key.
  SYSTEMTIME reference = sort.reference;
  CWeatherRecordList& list = location.m_ForecastList;
  if (sort.mode == kForecastsToday) return list.FindFirstDay(&reference);
  if (sort.mode == kForecastsCurrent || sort.mode == kForecastsCurrentDetails) {
    return location.m_CurrentConditionsSource != 0 ? location.GetCurrentConditions() : nullptr;
  }
  // Day columns 1-12 are the days 0-11 after the reference date.
  for (CWeatherRecord* r = list.FindFirstDay(&reference); r; r = list.GetNextDay(1, &reference)) {
    // A day column k wants the record k - 2 days after the reference: k = 5 wants offset 3.
    const int offset = DiffDays(&r->Time, &reference);
    if (offset == k - 2) return r;
    // The walk goes forward in time, so once past the wanted day the location has a gap there.
    // With offsets 0, 1, 3 and k = 4 the record at 3 ends the search, and the row counts as
    // missing instead of borrowing a later day.
    if (offset > k - 2) return nullptr;
  }
  return nullptr;
}

// Celsius whatever unit the user displays, so that both rows are compared on one scale.
Value Temperature(const CTemperatureValue& t) { return t.IsValid() ? Value(t.Get(TEMPERATURE_CELSIUS)) : Value(); }
// Zero counts as missing along with negative values, so it sorts last in either direction.
Value Positive(int value) { return value > 0 ? Value(value) : Value(); }

// A sun time as minutes of its day, earlier times greater (they sort first descending).
Value SunTime(CWeatherForecast& location, const CWeatherRecord& record, bool sunset) {
  if (!location.HasPositionAndTimeZone()) return Value();
  // Writes the sun times into the location itself, so it has to run before the members below are
  // read.
  location.CalculateSunTimesFor(record);
  const SYSTEMTIME& t = sunset ? location.m_Sunset : location.m_Sunrise;
  if (t.wYear == 0) return Value();
  // 06:30 gives -390 and 07:15 gives -435, so the earlier time is the greater value.
  return Value(-(t.wHour * 60.0 + t.wMinute + t.wSecond / 60.0));
}

// Picks the one number a row is compared by. Both rows go through it with the same key and column,
// so the two values share a quantity and a unit.
Value Compared(CWeatherForecast& location, const CWeatherRecord& r, const ForecastsSortKey& sort, int k) {
  switch (sort.mode) {
    case kForecastsToday:
      if (k == 2) return Positive(r.Icon);
      // The view's ascending flag picks the lows or the highs, not the sign of the key.
      if (k == 3) return Temperature(sort.ascending ? r.TempLow : r.TempHigh);
      return Value();
    case kForecastsCurrent:
    case kForecastsCurrentDetails:
      switch (k) {
        // Unlike in the today mode, icon 0 is a value here and not missing data.
        case 2: return Value(r.Icon);
        case 3: return Temperature(r.Temperature);
        case 4: return sort.mode == kForecastsCurrentDetails && r.WindSpeed.IsValid() ? Value(r.WindSpeed.Get(SPEED_KMH)) : Value();
        case 5: return sort.mode == kForecastsCurrentDetails ? Positive(r.GetHumidity()) : Value();
        case 6: return sort.mode == kForecastsCurrentDetails && r.Pressure.IsValid() ? Value(r.Pressure.Convert(PRESSURE_MBAR)) : Value();
        case 7: return sort.mode == kForecastsCurrentDetails && r.Visibility.IsValid() ? Value(r.Visibility.Convert(DISTANCE_KM)) : Value();
        default: return Value();
      }
    // From here on the column no longer matters: RowRecord has already used it to pick the day.
    case kForecastsTemperatures: return Temperature(sort.ascending ? r.TempLow : r.TempHigh);
    case kForecastsPrecipitation: return Positive(r.PrecipitationChance);
    case kForecastsHumidity: return Positive(r.GetHumidity());
    case kForecastsWind: return r.WindSpeed.IsValid() ? Value(r.WindSpeed.Get(SPEED_KMH)) : Value();
    case kForecastsSunTimes: return SunTime(location, r, sort.ascending);
    default: return Value();
  }
}

// Whether the column orders rows at all in the mode.
bool Orders(const ForecastsSortKey& sort, int k) {
  if (ForecastsIsGraphMode(sort.mode) || sort.mode < 0 || sort.mode >= kForecastsModes) return false;
  if (k == 1) return true;
  switch (sort.mode) {
    case kForecastsToday:
    case kForecastsCurrent: return k == 2 || k == 3;
    case kForecastsCurrentDetails: return k >= 2 && k <= 7;
    // Keys 2 to 13 are columns 1 to 12, the day columns.
    default: return k >= 2 && k <= 13;
  }
}

}  // namespace

int CompareForecastsRows(CWeatherForecast* a, CWeatherForecast* b, const ForecastsSortKey& sort) {
  if (a == b) return 0;
  // The chart row stays first: its bars belong to the rows under it.
  if (!a) return -1;
  if (!b) return 1;
  // The magnitude names the column and the sign the direction: -4 is column 3, descending.
  const int k = (int)(sort.key < 0 ? -sort.key : sort.key);
  if (!Orders(sort, k)) return 0;
  int r = 0;
  if (k == 1) {
    // Compares UTF-16 code units, so the order is case-sensitive and follows no language's
    // collation.
    const int order = std::u16string(a->m_CityName.GetText()).compare(b->m_CityName.GetText());
    r = order > 0 ? 1 : (order < 0 ? -1 : 0);
  } else {
    const CWeatherRecord* ra = RowRecord(*a, sort, k);
    const CWeatherRecord* rb = RowRecord(*b, sort, k);
    const Value va = ra ? Compared(*a, *ra, sort, k) : Value();
    const Value vb = rb ? Compared(*b, *rb, sort, k) : Value();
    // Missing data sorts last in both directions.
    if (!va || !vb) return va ? -1 : (vb ? 1 : 0);
    r = *va > *vb ? 1 : (*va < *vb ? -1 : 0);
  }
  // Only this last step applies the direction. The returns above skip it, which keeps the chart
  // row first and missing data last when the order is reversed.
  return sort.key > 0 ? r : -r;
}
