// The keyword groups of a skin text that show the record's weather values and the unit symbols
// that skins place beside them. Values are written in the root layout's units without a unit
// text unless the word asks for one; a value the record does not hold yields nothing.
#include "core/base/LanguageLibrary.h"
#include "core/icons/IconCodes.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/units/WindDirection.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "skin/keywords/SkinDeviceReadings.h"
#include "skin/keywords/SkinRecordChoice.h"
#include "skin/keywords/SkinTextEvaluator.h"

namespace {

// Language strings of the pressure tendency (rising, steady, falling) and the first condition.
constexpr UINT kTendencyTexts[3] = {kTextRising, kTextSteady, kTextFalling};
// The id of a condition's text is this base plus its day or night code, so code 5 loads string
// 32005.
constexpr UINT kFirstConditionText = 32000;
// The longest pressure tendency symbol, with its terminator.
constexpr int kTendencySymbolSize = 5;
// Below this the dew point is a marker, not a reading.
constexpr int kLowestDewPoint = -99;

}  // namespace

// The branches write a value into the buffer's storage or leave it alone, and the Adopt at the end
// takes up the result. That relies on EvaluateKeyword having cleared the buffer first: an
// untouched buffer reads as empty, which marks the value as missing.
bool CSkinTextEvaluator::WeatherWords(LPCWSTR key) {
  WCHAR* out = m_Buffer.Data();
  const int size = CSkinKeywordBuffer::Size;
  const CWeatherRecord* r = m_Record;
  // Most words need a record the location may show; the battery words and the two night words
  // (which show nothing) do not.
  if (StartsWith(key, u"BATTERYT")) {
    double celsius = 0;
    CTemperatureValue temperature;
    // The reading is in Celsius and is converted to the layout's unit when formatted. A failed
    // reading leaves the word empty, with no dash, since m_NeedsShowableRecord is not set.
    if (ReadSkinBatteryTemperature(celsius) && temperature.Set(celsius, TEMPERATURE_CELSIUS)) {
      temperature.Format(out, m_Units.temperature, 0, false, false, size);
      m_Buffer.Adopt();
    }
    return true;
  }
  if (StartsWith(key, u"BATTERYL")) {
    int percent = 0;
    if (ReadSkinBatteryLevel(percent)) m_Buffer.Format(u"%d", percent);
    return true;
  }
  // Claimed with no value and without asking for a record, so neither a dash is written nor a
  // following unit dropped.
  if (StartsWith(key, u"NIGHT-HUMIDITY") || StartsWith(key, u"NIGHT-RAIN")) return true;

  // Decides which words go on to the chain below. A word added here needs its own branch there,
  // because the last branch treats whatever reaches it as a wind speed.
  static constexpr LPCWSTR kRecordWords[] = {
      u"TEXT",           u"TEMP",         u"FEELSLIKE",      u"HUMIDITY",  u"DEWPOINT",
      u"RAINFALLAMOUNT", u"RAINFALLDAYS", u"SUNSHINEHOURS",  u"RAIN",      u"BAROMETER",
      u"VISIBILITY",     u"WINDDIR-TEXT", u"WINDDIR-NUMBER", u"WINDSPEED", u"WINDGUSTSPEED"};
  bool recordWord = false;
  for (LPCWSTR word : kRecordWords) recordWord = recordWord || StartsWith(key, word);
  if (!recordWord) return false;
  m_NeedsShowableRecord = true;
  if (r == nullptr) return true;

  if (StartsWith(key, u"TEXT")) {
    // The same condition can have different texts by day and by night, so the code is adjusted for
    // daylight before it is added to the base id.
    ShowString(kFirstConditionText +
               static_cast<UINT>(GetDayNightConditionCode(r->ConditionTextId, m_Daylight)));
  } else if (StartsWith(key, u"TEMP")) {
    if (r->Temperature.IsValid())
      r->Temperature.Format(out, m_Units.temperature, 0, false, false, size);
  } else if (StartsWith(key, u"FEELSLIKE")) {
    // Computed from temperature, wind speed and humidity at the time of display; an invalid result
    // leaves the value missing.
    const CTemperatureValue feels =
        ComputeFeelsLikeTemperature(r->Temperature, r->WindSpeed, r->GetHumidity());
    if (feels.IsValid()) feels.Format(out, m_Units.temperature, 0, false, false, size);
  } else if (StartsWith(key, u"HUMIDITY")) {
    // A negative humidity means the record has none; 0 is a reading and is shown.
    if (r->GetHumidity() >= 0) m_Buffer.Format(u"%d", r->GetHumidity());
  } else if (StartsWith(key, u"DEWPOINT")) {
    const CTemperatureValue dew = r->GetDewPoint();
    // The marker is recognised in Celsius whatever unit is displayed. A dew point without a valid
    // temperature beside it is not shown either.
    if (r->Temperature.IsValid() && dew.IsValid() &&
        dew.GetRounded(TEMPERATURE_CELSIUS) >= kLowestDewPoint)
      dew.Format(out, m_Units.temperature, 0, false, false, size);
  } else if (StartsWith(key, u"RAINFALLAMOUNT")) {
    // Rainfall follows the elevation unit, as does its symbol "S-RAINFALLAMOUNT"; the two have to
    // use the same setting to agree.
    if (r->Rainfall.IsValid()) r->Rainfall.FormatRainfall(out, m_Units.elevation, 1, false, size);
  } else if (StartsWith(key, u"RAINFALLDAYS")) {
    // Values of -1 and below count as absent, while 0 days is shown.
    if (r->RainfallDays > -1.0f) m_Buffer.Format(u"%f", static_cast<double>(r->RainfallDays));
  } else if (StartsWith(key, u"SUNSHINEHOURS")) {
    if (r->SunshineHours > -1.0f) m_Buffer.Format(u"%f", static_cast<double>(r->SunshineHours));
  } else if (StartsWith(key, u"RAIN")) {
    if (r->PrecipitationChance >= 0) m_Buffer.Format(u"%d", r->PrecipitationChance);
  } else if (StartsWith(key, u"BAROMETER")) {
    ShowPressure(key);
  } else if (StartsWith(key, u"VISIBILITY")) {
    if (r->Visibility.IsValid()) r->Visibility.Format(out, m_Units.distance, 1, false, size);
  } else if (StartsWith(key, u"WINDDIR-TEXT")) {
    // Wind that rounds to less than 1 mph has no direction worth naming: 0.4 mph rounds to 0 and
    // shows nothing. The numeric form below asks just for a valid speed and a sector that yields
    // degrees.
    if (r->WindSpeed.IsValid() && r->WindSpeed.GetRounded(SPEED_MPH) >= 1)
      r->GetWindDirectionText(out, size);
  } else if (StartsWith(key, u"WINDDIR-NUMBER")) {
    const int degrees = CompassSectorToDegrees(r->WindDirection);
    if (r->WindSpeed.IsValid() && degrees >= 0) m_Buffer.Format(u"%d", degrees);
  } else {
    // Only "WINDSPEED" and "WINDGUSTSPEED" can get this far. Their "UNITS" forms begin with the
    // same words, so one branch serves all four and adds the unit when asked.
    const bool gust = StartsWith(key, u"WINDGUSTSPEED");
    const CSpeedValue& speed = gust ? r->WindGust : r->WindSpeed;
    const bool withUnit = StartsWith(key, gust ? u"WINDGUSTSPEEDUNITS" : u"WINDSPEEDUNITS");
    if (speed.IsValid()) speed.Format(out, m_Units.speed, -1, withUnit, size);
  }
  m_Buffer.Adopt();
  return true;
}

// Expects a record, since WeatherWords returns before this call when there is none. Text written
// through out is adopted by that caller, so returning early leaves the value missing.
void CSkinTextEvaluator::ShowPressure(LPCWSTR key) {
  WCHAR* out = m_Buffer.Data();
  const CWeatherRecord* r = m_Record;
  const bool tendencyWord = StartsWith(key, u"BAROMETER-TEXT") || StartsWith(key, u"BAROMETER-SYM");
  if (!tendencyWord) {
    if (r->Pressure.IsValid())
      r->Pressure.Format(out, m_Units.pressure, -1, 0, false, CSkinKeywordBuffer::Size);
    return;
  }
  // The tendency compares with the station's own history: only the current conditions have one.
  if (m_Record != m_Location.GetCurrentConditions()) return;
  // Reached only when m_Record is the very object GetCurrentConditions returns; the test compares
  // pointers, not contents.
  const int tendency = r->GetPressureTendency();
  if (StartsWith(key, u"BAROMETER-SYM")) {
    FormatPressureTendencySymbol(tendency, out, kTendencySymbolSize, false);
    return;
  }
  static constexpr LPCWSTR kBuiltIn[] = {u"Rising", u"Steady", u"Falling"};
  // Guards the two lookups below: the tendency less 1 is the index, so 1 to 3 reach entries 0 to 2
  // and an unknown tendency shows nothing.
  if (tendency < PRESSURE_TENDENCY_RISING || tendency > PRESSURE_TENDENCY_FALLING) return;
  const SharedString text =
      LoadLanguageString(kTendencyTexts[tendency - 1], kBuiltIn[tendency - 1]);
  m_Buffer.Append(text.GetText(), text.GetLength());
}

// "HIGH" also begins "HIGHAPPARENT" and "HIGHLOW", so high is true for those too, and low likewise
// for "LOWAPPARENT". The special forms must be handled before the plain ones.
bool CSkinTextEvaluator::DayRecordWords(LPCWSTR key) {
  const bool highApparent = StartsWith(key, u"HIGHAPPARENT");
  const bool lowApparent = !highApparent && StartsWith(key, u"LOWAPPARENT");
  const bool highLow = !highApparent && !lowApparent && StartsWith(key, u"HIGHLOW");
  const bool high = StartsWith(key, u"HIGH");
  const bool low = StartsWith(key, u"LOW");
  if (!high && !low) return false;
  m_NeedsShowableRecord = true;
  // The values come from the day record chosen here, which may be another than m_Record, yet
  // EvaluateKeyword judges by m_Record whether they may be shown.
  const CWeatherRecord* day = FindSkinDayRecord(&m_Location, m_Record);
  if (day == nullptr) return true;
  WCHAR* out = m_Buffer.Data();
  const int size = CSkinKeywordBuffer::Size;
  if (highLow) {
    day->GetTemperatureText(out, m_Units.temperature, size);
  } else if (highApparent || lowApparent) {
    // Uses the day's high or low with that same record's wind and humidity, so one missing input
    // can leave the apparent value invalid and the word empty.
    const CTemperatureValue feels = ComputeFeelsLikeTemperature(
        highApparent ? day->TempHigh : day->TempLow, day->WindSpeed, day->GetHumidity());
    if (feels.IsValid()) feels.Format(out, m_Units.temperature, 0, false, false, size);
  } else {
    // With the special forms gone, high alone tells the two remaining words apart.
    const CTemperatureValue& value = high ? day->TempHigh : day->TempLow;
    if (value.IsValid()) value.Format(out, m_Units.temperature, 0, false, false, size);
  }
  m_Buffer.Adopt();
  return true;
}

// The symbols depend on the chosen units alone, so they are asked of empty values and need no
// record. Right behind a missing value the symbol is still written here, but EvaluateKeyword then
// discards it.
bool CSkinTextEvaluator::UnitWords(LPCWSTR key) {
  WCHAR* out = m_Buffer.Data();
  const int size = CSkinKeywordBuffer::Size;
  if (StartsWith(key, u"UV")) {
    m_NeedsShowableRecord = true;
    // A negative index means the record has none; 0 is shown.
    if (m_Record != nullptr && m_Record->UVIndex >= 0) m_Buffer.Format(u"%d", m_Record->UVIndex);
    return true;
  }
  if (StartsWith(key, u"S-DEG")) {
    CTemperatureValue().GetUnitSuffix(out, size, m_Units.temperature, true, true);
  } else if (StartsWith(key, u"S-SPEED")) {
    GetSpeedAbbreviation(CSpeedValue(), out, size, m_Units.speed);
  } else if (StartsWith(key, u"S-DIST")) {
    CDistanceValue().GetUnitText(out, size, m_Units.distance);
  } else if (StartsWith(key, u"S-PRESSURE")) {
    CPressureValue().GetUnitText(out, size, m_Units.pressure);
  } else if (StartsWith(key, u"S-RAINFALLAMOUNT")) {
    CDistanceValue().GetRainfallUnitText(out, size, m_Units.elevation);
  } else {
    return false;
  }
  m_Buffer.Adopt();
  return true;
}
