// The keyword groups of a skin text that need no weather record: the sun's and moon's times and
// phases at the location, and the earthquakes of the program's earthquake list.
#include <string>

#include "core/astronomy/Moon.h"
#include "core/astronomy/SunTimes.h"
#include "core/base/LanguageLibrary.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "skin/keywords/SkinTextEvaluator.h"
#include "skin/keywords/SkinTextWords.h"
#include "skin/keywords/SkinTimeText.h"

namespace {

// Language strings of the earthquake texts and the length they are cut to.
constexpr UINT kMagnitudeLabel = kTextMagnitude;
constexpr UINT kNearLabel = kTextFromPlace;
constexpr int kLabelSize = 33;
// From this magnitude on the text is framed to stand out.
constexpr float kStrongMagnitude = 6.5f;

// A sun event time of year 2000 or earlier marks a day without the event.
bool HasEvent(const SYSTEMTIME& t) { return t.wYear > 2000; }

}  // namespace

// The sun's events are those of the location's own date: a record's UTC hour or the present
// UTC time lies on another date than the location's far from UTC.
SYSTEMTIME CSkinTextEvaluator::SunDate() const {
  const bool dated = m_Record != nullptr && m_Record->Time.wYear >= 2000;
  const SYSTEMTIME date =
      dated ? m_Location.GetRecordDate(*m_Record) : m_Location.GetLocationTimeAt(nullptr);
  return m_Location.GetSunFormulaDate(date);
}

void CSkinTextEvaluator::ShowSunEvent(bool rise, int kind) {
  SYSTEMTIME t =
      CalculateSunEvent(m_Location.m_Latitude, m_Location.m_Longitude, SunDate(), rise, kind);
  if (!HasEvent(t)) return;
  ShowLocationTime(t, 0);
}

void CSkinTextEvaluator::ShowDayLength() {
  const SYSTEMTIME date = SunDate();
  const SYSTEMTIME rise =
      CalculateSunEvent(m_Location.m_Latitude, m_Location.m_Longitude, date, true, kSunOfficial);
  const SYSTEMTIME set =
      CalculateSunEvent(m_Location.m_Latitude, m_Location.m_Longitude, date, false, kSunOfficial);
  // Without both events there is no length to measure (a missing one is no time at all).
  const float minutes = HasEvent(rise) && HasEvent(set) ? DiffMinutes(&set, &rise) : 0.0f;
  SYSTEMTIME length = date;
  length.wHour = length.wMinute = length.wSecond = length.wMilliseconds = 0;
  if (minutes > 0.0f) {
    AddToSystemTime(&length, 0, 0, 0, 0, static_cast<int>(minutes + 0.5f), 0);
  } else if (IsPolarDayOrNight(m_Location.m_Latitude, date)) {
    length.wHour = 23;
    length.wMinute = 59;
  }
  FormatSkinRelativeDate(&length, m_Buffer.Data(), CSkinKeywordBuffer::Size, 16);
  m_Buffer.Adopt();
}

bool CSkinTextEvaluator::SunAndMoonWords(LPCWSTR key) {
  const bool nautical = StartsWith(key, u"NAUTICALTWILIGHT");
  const bool astronomical = StartsWith(key, u"ASTRONOMICALTWILIGHT");
  const int twilightKind = nautical ? kSunNautical : astronomical ? kSunAstronomical : kSunCivil;
  if (StartsWith(key, u"TWILIGHTSTART") || StartsWith(key, u"CIVILTWILIGHTSTART") ||
      StartsWith(key, u"NAUTICALTWILIGHTSTART") || StartsWith(key, u"ASTRONOMICALTWILIGHTSTART")) {
    ShowSunEvent(true, twilightKind);
  } else if (StartsWith(key, u"SUNRISE")) {
    ShowSunEvent(true, kSunOfficial);
  } else if (StartsWith(key, u"SUNSET")) {
    ShowSunEvent(false, kSunOfficial);
  } else if (StartsWith(key, u"TWILIGHTEND") || StartsWith(key, u"CIVILTWILIGHTEND") ||
             StartsWith(key, u"NAUTICALTWILIGHTEND") ||
             StartsWith(key, u"ASTRONOMICALTWILIGHTEND")) {
    ShowSunEvent(false, twilightKind);
  } else if (StartsWith(key, u"SUNNOON")) {
    const SYSTEMTIME noon = CalculateSolarNoon(m_Location.m_Longitude, SunDate());
    if (HasEvent(noon)) ShowLocationTime(noon, 0);
  } else if (StartsWith(key, u"SUNHOURS")) {
    ShowDayLength();
  } else if (StartsWith(key, u"MOON-PERCENT")) {
    if (m_Record != nullptr)
      m_Buffer.Format(u"%d", static_cast<int>(ComputeMoonIllumination(m_Record->Time)));
  } else if (StartsWith(key, u"MOON-TEXT")) {
    if (m_Record != nullptr) ShowString(static_cast<UINT>(GetMoonPhaseNameId(m_Record->Time)));
  } else {
    return false;
  }
  return true;
}

bool CSkinTextEvaluator::EarthquakeWords(LPCWSTR key) {
  if (!StartsWith(key, u"EARTHQUAKE")) return false;
  int n = 0;
  if (ScanWholeNumbers(key, u"EARTHQUAKE-%", 0, INT_MAX, {&n}) != 1) n = 0;
  if (n >= EarthquakeList().GetCount()) return true;
  const CEarthquake* quake = EarthquakeList().GetQuake(n);
  if (quake == nullptr) return true;
  // The sub-words are looked for inside this keyword only, so that a later keyword of the same
  // text ("#EARTHQUAKE-0 MAG# on #EARTHQUAKE-0 DATE#") cannot decide what this one shows.
  const std::u16string word(key, skinwords::KeywordLength(key));
  auto has = [&word](LPCWSTR part) { return word.find(part) != std::u16string::npos; };
  if (has(u"DATE")) {
    FormatSkinRelativeDateUtc(&quake->m_Time, m_Buffer.Data(), CSkinKeywordBuffer::Size, 10);
    m_Buffer.Adopt();
  } else if (has(u"MAG")) {
    WCHAR label[kLabelSize] = {};
    LoadLocalizedString(kMagnitudeLabel, label, kLabelSize);
    const double magnitude = quake->m_Magnitude;
    m_Buffer.Format(quake->m_Magnitude >= kStrongMagnitude ? u"** %s %2.1f **" : u"%s %2.1f", label,
                    magnitude);
  } else if (has(u"LOC")) {
    m_Buffer.Append(quake->m_Place.GetText());
  } else if (has(u"NEAR")) {
    if (quake->m_NearestName.IsEmpty()) return true;
    WCHAR distance[QUANTITY_TEXT_SIZE] = {};
    CDistanceValue kilometres;
    // The display cap is the visibility's ("beyond 7 miles"); a distance to a town has none.
    kilometres.SetDisplayCap(0.0);
    if (kilometres.Set(quake->m_NearestDistance, DISTANCE_KM))
      kilometres.Format(distance, m_Units.distance, 0, true, QUANTITY_TEXT_SIZE);
    WCHAR label[kLabelSize] = {};
    LoadLocalizedString(kNearLabel, label, kLabelSize);
    m_Buffer.Format(u"%s %s %s, %s", distance, label, quake->m_NearestName.GetText(),
                    quake->m_NearestCountry.GetText());
  }
  return true;
}
