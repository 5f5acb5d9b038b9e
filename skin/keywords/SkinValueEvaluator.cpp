// The number words of skins: the object's and location's numbers, the battery, numeric
// messages, the record's weather values in the root layout's units, parts of the present time
// and lengths scaled to the screen.
#include "skin/keywords/SkinValueEvaluator.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "core/astronomy/Moon.h"
#include "core/astronomy/SunTimes.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/ShortString.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/units/WindDirection.h"
#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinScale.h"
#include "skin/keywords/SkinDeviceReadings.h"
#include "skin/keywords/SkinMessageWords.h"
#include "skin/keywords/SkinRecordChoice.h"
#include "skin/keywords/SkinText.h"
#include "skin/keywords/SkinValue.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinObject.h"

namespace {

// Below this the dew point is a marker, not a reading.
constexpr int kLowestDewPoint = -99;

}  // namespace

// The units are fetched once per evaluator, so every reading of one evaluation is converted alike.
// The location is held by reference and the other arguments as plain pointers, so they must
// outlive the evaluator. A depth above 0 comes from HistoricalWord, which builds the nested
// evaluators.
CSkinValueEvaluator::CSkinValueEvaluator(CSkinObject* object, CWeatherForecast& location,
                                         CWeatherRecord* record, CShortString* textOut, int depth)
    : m_Object(object),
      m_Location(location),
      m_Record(record),
      m_TextOut(textOut),
      m_Depth(depth),
      m_Units(GetSkinKeywordUnits(object)) {}

// Null without an object, so callers test the result before using it.
CSkinLayout* CSkinValueEvaluator::Layout() const {
  return m_Object != nullptr ? m_Object->Owner() : nullptr;
}

// A word may stand anywhere in the text, because a position that gives nothing moves the scan on
// by one character. An empty text, or one without a usable word, returns 0 with found false.
SkinValue CSkinValueEvaluator::Evaluate(LPCWSTR text) {
  // HistoricalWord and DisplayWords measure the whole text, not just the part from the current
  // position, so it must be set before the scan starts. Only the pointer is kept.
  m_Text = text;
  for (LPCWSTR at = text; *at != 0; ++at) {
    const Outcome outcome = ValueAt(at);
    // A final answer ends the scan even when its result was not found.
    if (outcome.kind == Outcome::Kind::Value || outcome.kind == Outcome::Kind::Final)
      return outcome.result;
  }
  return {};
}

// The first group that claims the position decides it. A claim without a value also stops the
// later groups from trying the same position.
CSkinValueEvaluator::Outcome CSkinValueEvaluator::ValueAt(LPCWSTR at) {
  for (auto group : {&CSkinValueEvaluator::DeviceWords, &CSkinValueEvaluator::MessageWords,
                     &CSkinValueEvaluator::RecordWords, &CSkinValueEvaluator::DayRecordWords,
                     &CSkinValueEvaluator::HistoricalWord, &CSkinValueEvaluator::TimeWords,
                     &CSkinValueEvaluator::DisplayWords}) {
    const Outcome outcome = (this->*group)(at);
    if (outcome.kind != Outcome::Kind::NotThisWord) return outcome;
  }
  return NotThisWord();
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::DeviceWords(LPCWSTR at) {
  // Both arguments of ValueIf are evaluated before the call, so the object has to be tested a
  // second time inside the value itself.
  if (StartsWith(at, u"OBJECTINDEX"))
    return ValueIf(m_Object != nullptr, m_Object != nullptr ? m_Object->GetObjectIndex() : 0);
  if (StartsWith(at, u"LINENUMBER"))
    return ValueIf(m_Object != nullptr, m_Object != nullptr ? m_Object->LineNumber() : 0);
  if (StartsWith(at, u"CITYID")) return Value(m_Location.m_Index);
  if (StartsWith(at, u"BATTERYT")) {
    double celsius = 0;
    // Read in a statement of its own: as arguments of one call, the number could be copied before
    // the reading has filled it.
    const bool read = ReadSkinBatteryTemperature(celsius);
    return ValueIf(read, celsius);
  }
  if (StartsWith(at, u"BATTERYL")) {
    int percent = 0;
    const bool read = ReadSkinBatteryLevel(percent);
    return ValueIf(read, percent);
  }
  return NotThisWord();
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::MessageWords(LPCWSTR at) {
  // Claimed before the message reader is asked, because this word needs a record.
  if (StartsWith(at, u"FORECASTUSERTEXT") && m_Record == nullptr) return NoValue();
  SharedString text;
  if (!ReadSkinMessageWord(&m_Location, m_Record, at, false, text)) return NotThisWord();
  // The text is handed out before it is tested for a number, so a caller can receive the words of
  // a message that yields no value.
  if (m_TextOut != nullptr) m_TextOut->Set(text.GetText());
  float value = 0;
  size_t used = 0;
  const bool numeric = !text.IsEmpty() && ScanLeadingRealNumber(text.GetText(), -FLT_MAX, FLT_MAX,
                                                                &value, &used) == NumberRead::kInRange;
  return ValueIf(numeric, value);
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::RecordWords(LPCWSTR at) {
  // This list only decides whether the position belongs to this group. A word added here needs a
  // branch of its own below, since whatever reaches the end is read as a wind speed.
  static constexpr LPCWSTR kWords[] = {
      u"TEMP",           u"FEELSLIKE",     u"HUMIDITY",      u"DEWPOINT",     u"RAINFALLAMOUNT",
      u"RAINFALLDAYS",   u"SUNSHINEHOURS", u"RAIN",          u"BAROMETER",    u"VISIBILITY",
      u"WINDDIR-NUMBER", u"WINDSPEED",     u"WINDGUSTSPEED", u"MOON-PERCENT", u"UV"};
  bool ours = false;
  for (LPCWSTR word : kWords) ours = ours || StartsWith(at, word);
  if (!ours) return NotThisWord();
  const CWeatherRecord* r = m_Record;
  if (r == nullptr) return NoValue();
  if (StartsWith(at, u"TEMP"))
    return ValueIf(r->Temperature.IsValid(), r->Temperature.Get(m_Units.temperature));
  if (StartsWith(at, u"FEELSLIKE")) {
    const CTemperatureValue feels =
        ComputeFeelsLikeTemperature(r->Temperature, r->WindSpeed, r->GetHumidity());
    return ValueIf(feels.IsValid(), feels.Get(m_Units.temperature));
  }
  // The humidity and the UV index hold a negative marker when they are not known: no value.
  if (StartsWith(at, u"HUMIDITY")) return ValueIf(r->GetHumidity() >= 0, r->GetHumidity());
  if (StartsWith(at, u"UV")) return ValueIf(r->UVIndex >= 0, r->UVIndex);
  // The marker test is made in Celsius whatever unit the skin shows: a rounded -99 still counts,
  // -100 gives no value.
  if (StartsWith(at, u"DEWPOINT")) {
    const CTemperatureValue dew = r->GetDewPoint();
    return ValueIf(r->Temperature.IsValid() && dew.IsValid() &&
                       dew.GetRounded(TEMPERATURE_CELSIUS) >= kLowestDewPoint,
                   dew.Get(m_Units.temperature));
  }
  // The longer RAINFALL words must be tested before RAIN, which is a prefix of both and would
  // answer with the chance of precipitation.
  if (StartsWith(at, u"RAINFALLAMOUNT"))
    return ValueIf(r->Rainfall.IsValid(), r->Rainfall.Convert(m_Units.distance));
  if (StartsWith(at, u"RAINFALLDAYS")) return ValueIf(r->RainfallDays > -1.0f, r->RainfallDays);
  if (StartsWith(at, u"SUNSHINEHOURS")) return ValueIf(r->SunshineHours > -1.0f, r->SunshineHours);
  if (StartsWith(at, u"RAIN")) return ValueIf(r->PrecipitationChance >= 0, r->PrecipitationChance);
  if (StartsWith(at, u"BAROMETER"))
    return ValueIf(r->Pressure.IsValid(), r->Pressure.Convert(m_Units.pressure));
  if (StartsWith(at, u"VISIBILITY"))
    return ValueIf(r->Visibility.IsValid(), r->Visibility.Convert(m_Units.distance));
  if (StartsWith(at, u"WINDDIR-NUMBER")) {
    // A direction counts only together with a valid wind speed; a negative angle means there is no
    // direction.
    const int degrees = CompassSectorToDegrees(r->WindDirection);
    return ValueIf(r->WindSpeed.IsValid() && degrees >= 0, degrees);
  }
  if (StartsWith(at, u"MOON-PERCENT")) return Value(ComputeMoonIllumination(r->Time));
  const CSpeedValue& speed = StartsWith(at, u"WINDGUSTSPEED") ? r->WindGust : r->WindSpeed;
  return ValueIf(speed.IsValid(), speed.Get(m_Units.speed));
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::DayRecordWords(LPCWSTR at) {
  // HIGHAPPARENT also begins with HIGH, and LOWAPPARENT with LOW, so the plain test picks the base
  // temperature for both forms.
  const bool highApparent = StartsWith(at, u"HIGHAPPARENT");
  const bool lowApparent = StartsWith(at, u"LOWAPPARENT");
  const bool high = StartsWith(at, u"HIGH");
  if (!high && !StartsWith(at, u"LOW")) return NotThisWord();
  const CWeatherRecord* day = FindSkinDayRecord(&m_Location, m_Record);
  if (day == nullptr) return NoValue();
  const CTemperatureValue& base = high ? day->TempHigh : day->TempLow;
  if (highApparent || lowApparent) {
    const CTemperatureValue feels =
        ComputeFeelsLikeTemperature(base, day->WindSpeed, day->GetHumidity());
    return ValueIf(feels.IsValid(), feels.Get(m_Units.temperature));
  }
  return ValueIf(base.IsValid(), base.Get(m_Units.temperature));
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::HistoricalWord(LPCWSTR at) {
  if (!StartsWith(at, u"HISTORICAL")) return NotThisWord();
  // HISTORICAL has 10 characters, so a text no longer than that has nothing left to evaluate. The
  // depth limit bounds the recursion when the word is repeated.
  if (m_Record == nullptr || wcslen(m_Text) <= 10 || m_Depth >= MaxHistoricalDepth)
    return NoValue();
  CWeatherRecord* historical = m_Location.FindHistoricalForDate(&m_Record->Time);
  if (historical == nullptr) return NoValue();
  LPCWSTR rest = at + 10;
  // Final even when the rest finds nothing. Otherwise, for "HISTORICALTEMP" with no historical
  // temperature, the outer scan would reach TEMP and answer from the present record.
  Outcome outcome{Outcome::Kind::Final, {}};
  float number = 0;
  size_t used = 0;
  if (ScanLeadingRealNumber(rest, -FLT_MAX, FLT_MAX, &number, &used) == NumberRead::kInRange) {
    outcome.result = {number, true};
  } else if (*rest != 0) {
    // The nested evaluator takes the rest as its whole text, so a DISPLAYWIDTH( directly after
    // HISTORICAL still opens the text it sees.
    CSkinValueEvaluator nested(m_Object, m_Location, historical, m_TextOut, m_Depth + 1);
    outcome.result = nested.Evaluate(rest);
  }
  return outcome;
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::TimeWords(LPCWSTR at) {
  const bool locationTime = StartsWith(at, u"LOCALTIME");
  if (!locationTime && !StartsWith(at, u"TIME")) return NotThisWord();
  SYSTEMTIME now;
  if (locationTime || HasLocalModifier(at)) {
    ::GetSystemTime(&now);
    m_Location.UTCToLocationTime(&now, false);
  } else {
    ::GetLocalTime(&now);
  }
  // Marked before the part is chosen, so even a time word that names no known part sets it.
  if (CSkinLayout* layout = Layout()) layout->SetUsesTime();
  // The part is searched in everything after the word, so the order decides: DAYOFWEEK must
  // precede DAY, which it contains. Hours and days carry fractions: 14:30 gives 14.5, and the 15th
  // at 18:00 gives 15.75.
  if (wcsstr(at, u"MINUTE")) return Value(now.wMinute);
  if (wcsstr(at, u"HOUR")) return Value(now.wHour + now.wMinute / 60.0);
  if (wcsstr(at, u"DAYOFWEEK")) return Value(GetDayOfWeek(now.wYear, now.wMonth, now.wDay));
  if (wcsstr(at, u"DAY")) return Value(now.wDay + now.wHour / 24.0);
  if (wcsstr(at, u"MONTH")) return Value(now.wMonth);
  if (wcsstr(at, u"YEAR")) return Value(now.wYear);
  return NoValue();
}

double CSkinValueEvaluator::ScaleDisplayLength(int length, bool horizontal) const {
  if (const CSkinLayout* layout = Layout()) {
    return horizontal ? ScaleSkinX(length, layout->ParsedHiRes(), layout->IsHiDpi())
                      : ScaleSkinY(length, layout->ParsedHiRes(), layout->IsHiDpi());
  }
  // Without a usable base the length stays unscaled, which also avoids dividing by zero.
  if (ScreenDpi().base < 1) return length;
  const double dpi = horizontal ? ScreenDpi().x : ScreenDpi().y;
  // Scaling the magnitude and restoring the sign keeps both directions symmetric: with 144 dpi on
  // a base of 96, 100 gives 150.5 and -100 gives -150.5.
  const double magnitude = length < 0 ? -static_cast<double>(length) : length;
  const double scaled = (dpi * magnitude + ScreenDpi().base / 2.0) / ScreenDpi().base;
  return length < 0 ? -scaled : scaled;
}

CSkinValueEvaluator::Outcome CSkinValueEvaluator::DisplayWords(LPCWSTR at) {
  if (StartsWith(at, u"DPI")) return Value(ScreenDpi().x);
  // The forms with a bracket come first, because the plain words below are prefixes of them and
  // would return the layout's size instead. A fraction in the length is dropped: 10.7 is scaled as
  // 10.
  for (const bool horizontal : {true, false}) {
    const LPCWSTR word = horizontal ? u"DISPLAYWIDTH(" : u"DISPLAYHEIGHT(";
    if (!StartsWith(at, word)) continue;
    // The length is read from the start of the whole text: the word must open it.
    float length = 0;
    size_t lengthUsed = 0;
    const size_t wordLength = wcslen(word);
    // A length past the skin's range is worked with as that range, never cut into an int.
    const float largest = static_cast<float>(kLargestSkinValue);
    if (wcsncmp(m_Text, word, wordLength) != 0 ||
        ScanLeadingRealNumber(m_Text + wordLength, -largest, largest, &length, &lengthUsed) ==
            NumberRead::kNone)
      return NoValue();
    return Value(ScaleDisplayLength(static_cast<int>(std::clamp(length, -largest, largest)),
                                    horizontal));
  }
  const bool width = StartsWith(at, u"DISPLAYWIDTH");
  if (!width && !StartsWith(at, u"DISPLAYHEIGHT")) return NotThisWord();
  CSkinLayout* layout = Layout();
  // Without a layout the size is 0 but counts as found, so the scan ends here.
  if (layout == nullptr) return Value(0);
  // The size comes from the root layout, so a nested page gets the size of the whole skin, not its
  // own.
  const CSkinLayout* root = layout->Root();
  return Value(width ? root->LoadWidth() : root->LoadHeight());
}
