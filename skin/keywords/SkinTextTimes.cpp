// The keyword groups of a skin text that show times and dates: when the location's data was
// fetched and when it will be next, its time zone's present time, a forecast's time, and the
// date of the record or of today in the configured language.
#include <cstring>

#include "core/astronomy/SunTimes.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/locale/locale.h"
#include "skin/keywords/SkinDeviceReadings.h"
#include "skin/keywords/SkinText.h"
#include "skin/keywords/SkinTextEvaluator.h"
#include "skin/keywords/SkinTimeText.h"

namespace {

// Language strings of the update times.
constexpr UINT kTextNotYetFetched = kTextNotUpdated;
constexpr UINT kTextNotInUse = kTextNotAvailable;
// Shown for a forecast or historical source of 0; current conditions with source 0 show
// kTextNotInUse.
constexpr UINT kTextNoSource = kTextNoSourceItem;

// Stamps outside these years are the markers of "never" (2000-01-01, 5000-01-01, zeros).
bool InRange(const SYSTEMTIME& t) { return t.wYear > 2003 && t.wYear < 3000; }

// A record that stands for a month of no particular year: year 0, month 7, day 0 is July. Such a
// time is not a real calendar date and needs filling in before it can be formatted as one.
bool IsMonthlyRecord(const CWeatherRecord& record) {
  return record.Time.wYear == 0 && record.Time.wDay == 0 && record.Time.wMonth != 0;
}

}  // namespace

// On false the buffer is left untouched, so the caller can put a text there to say why no time is
// shown.
bool CSkinTextEvaluator::ShowUpdateStamp(const SYSTEMTIME& utc) {
  if (!InRange(utc)) return false;
  FormatSkinRelativeDateUtc(&utc, m_Buffer.Data(), CSkinKeywordBuffer::Size, 8);
  m_Buffer.Adopt();
  return true;
}

// Takes the time by value because the conversion works in place; a record's own time passed in
// here stays in UTC.
void CSkinTextEvaluator::ShowLocationTime(SYSTEMTIME utc, int style) {
  m_Location.UTCToLocationTime(&utc, false);
  FormatSkinRelativeDate(&utc, m_Buffer.Data(), CSkinKeywordBuffer::Size, style);
  m_Buffer.Adopt();
}

// Words are prefix tests, so plain "UPDATE-TIME" has to come after the longer words it begins.
// "UPDATE-TIME-NEXT" placed below it would show the latest download instead of the next one.
bool CSkinTextEvaluator::UpdateTimeWords(LPCWSTR key) {
  SYSTEMTIME t = {};
  // The stamp of a source in use, else the text of a source that is off.
  auto sourceStamp = [this](int source, const SYSTEMTIME& stamp) {
    // Returns whether the source is in use, not whether a time was shown: a source in use with an
    // out-of-range stamp has already put its "not yet fetched" text in the buffer, and the caller
    // must not replace it.
    if (source != 0 && !ShowUpdateStamp(stamp)) ShowString(kTextNotYetFetched);
    return source != 0;
  };
  if (StartsWith(key, u"UPDATE-TIME-FORECAST")) {
    if (!sourceStamp(m_Location.m_ForecastSource, m_Location.m_ForecastTimeStamp))
      ShowString(kTextNoSource);
  } else if (StartsWith(key, u"UPDATE-TIME-HISTORICAL")) {
    if (!sourceStamp(m_Location.m_HistoricalSource, m_Location.m_HistoricalTimeStamp))
      ShowString(kTextNoSource);
  } else if (StartsWith(key, u"UPDATE-TIME-CURRENT")) {
    if (!sourceStamp(m_Location.m_CurrentConditionsSource, m_Location.m_CurrentConditionsTimeStamp))
      ShowString(kTextNotInUse);
  } else if (StartsWith(key, u"UPDATE-TIME-IMAGES")) {
    if (ShowUpdateStamp(m_Location.m_ImageTimeStamp)) return true;
    // Images have no single source number to test, so the count of enabled maps tells images that
    // are off from images still waiting for a first download.
    if (m_Location.CountEnabledMaps() < 1)
      ShowString(kTextNotInUse);
    else
      ShowString(kTextNotYetFetched);
  } else if (StartsWith(key, u"UPDATE-TIME-EARTHQUAKE")) {
    GetEarthquakeDownloadTime(&t);
    if (!ShowUpdateStamp(t)) ShowString(kTextNotInUse);
  } else if (StartsWith(key, u"NEXT-UPDATE-SCHEDULE") || StartsWith(key, u"UPDATE-SCHEDULE-NEXT")) {
    if (!NVUpdateOptions().IsScheduledMode()) {
      ShowString(kTextNotInUse);
    } else {
      // The schedule is kept in local time.
      t = NVUpdateOptions().GetNextScheduledUpdateTime();
      // Unlike the other update words, a scheduled time out of range leaves the value empty
      // instead of showing a text.
      if (InRange(t)) {
        FormatSkinRelativeDate(&t, m_Buffer.Data(), CSkinKeywordBuffer::Size, 8);
        m_Buffer.Adopt();
      }
    }
  } else if (StartsWith(key, u"NEXT-UPDATE-TIME") || StartsWith(key, u"UPDATE-TIME-NEXT")) {
    NVUpdateOptions().GetNextUpdateTime(&t, nullptr, nullptr, false, true);
    // When updates are limited to the home location, the next update time does not apply to other
    // locations, and they show kTextNotInUse even if the time itself is valid.
    const bool forThisLocation =
        !NVUpdateOptions().IsHomeLocationOnly(true) || m_Location.m_Index == GetHomeCityIndex();
    if (!forThisLocation || !ShowUpdateStamp(t)) ShowString(kTextNotInUse);
  } else if (StartsWith(key, u"UPDATE-TIME")) {
    m_Location.GetLatestDownloadTime(&t);
    if (!ShowUpdateStamp(t)) ShowString(kTextNotInUse);
  } else {
    return false;
  }
  return true;
}

bool CSkinTextEvaluator::TimeWords(LPCWSTR key) {
  // Both modifiers are read once from the keyword and serve all the words below. The local
  // modifier selects the location's time zone.
  const int style = GetTimeStyleModifier(key);
  const bool local = HasLocalModifier(key);
  if (StartsWith(key, u"TIME-METAR")) {
    // With the source off a text says so; with the source on but no report from the active
    // station, the word is claimed and stays empty.
    if (m_Location.m_CurrentConditionsSource == 0) {
      ShowString(kTextNotInUse);
    } else if (const CWeatherRecord* report =
                   m_Location.GetStationRecord(m_Location.m_ActiveStation)) {
      if (local) {
        ShowLocationTime(report->Time, style);
      } else {
        FormatSkinRelativeDateUtc(&report->Time, m_Buffer.Data(), CSkinKeywordBuffer::Size, style);
        m_Buffer.Adopt();
      }
    }
    return true;
  }
  if (StartsWith(key, u"FORECASTTIME") || StartsWith(key, u"FORECASTLOCALTIME") ||
      StartsWith(key, u"TIME-FORECAST")) {
    // A record without a time of day would show a meaningless hour, so the word stays empty then,
    // as it does outside forecast mode.
    if (m_Record == nullptr || !m_ForecastMode || !m_Record->HasTimeOfDay) return true;
    if (local || StartsWith(key, u"FORECASTLOCALTIME")) {
      ShowLocationTime(m_Record->Time, style);
    } else {
      FormatSkinRelativeDateUtc(&m_Record->Time, m_Buffer.Data(), CSkinKeywordBuffer::Size, style);
      m_Buffer.Adopt();
    }
    return true;
  }
  // "TIME" also begins "TIME-METAR" and "TIME-FORECAST", so this test has to follow theirs.
  if (StartsWith(key, u"LOCALTIME") || StartsWith(key, u"TIME")) {
    SYSTEMTIME now;
    // The location's time is derived from the present UTC time; plain "TIME" takes the computer's
    // own local clock and needs no conversion.
    if (local || StartsWith(key, u"LOCALTIME")) {
      ::GetSystemTime(&now);
      ShowLocationTime(now, style);
    } else {
      ::GetLocalTime(&now);
      FormatSkinRelativeDate(&now, m_Buffer.Data(), CSkinKeywordBuffer::Size, style);
      m_Buffer.Adopt();
    }
    return true;
  }
  return false;
}

// Gives the record's date in forecast mode if it is monthly or later than 2007, otherwise the
// present date, in the location's zone or the computer's as asked. A monthly date keeps its year 0
// and day 0, which DateWords has to deal with.
SYSTEMTIME CSkinTextEvaluator::ChooseDate(bool local) const {
  SYSTEMTIME t = {};
  if (m_Dates == Dates::OfRecord && m_ForecastMode && m_Record != nullptr &&
      (IsMonthlyRecord(*m_Record) || m_Record->Time.wYear > 2007)) {
    t = m_Record->Time;
    // Only a record with a time of day is converted from UTC. A bare date has to stay as it is:
    // midnight moved to a zone five hours behind UTC would fall on the day before.
    if (m_Record->HasTimeOfDay) {
      if (local)
        m_Location.UTCToLocationTime(&t, false);
      else
        (void)UtcToLocalTime(&t);
    }
  } else if (local) {
    m_Location.GetLocalTime(&t);
  } else {
    ::GetLocalTime(&t);
  }
  return t;
}

namespace {

// Pairs a keyword with the picture string GetDateFormatW formats it by.
struct DatePicture {
  LPCWSTR word;
  LPCWSTR picture;
  // The month words show a monthly record's month: its year 0 and day 0 are made a real date.
  bool month;
};

// Tested in this order after the weekday words; a longer word before a shorter one it begins.
constexpr DatePicture kDatePictures[] = {
    {u"DATE-DAY-LONG", u"dd", false},
    {u"DATE-DAY", u"d", false},
    {u"DATE-MONTH-STRING-LONG", u"MMMM", true},
    {u"DATE-MONTH-STRING", u"MMM", true},
    {u"DATE-MONTH-LONG", u"MM", true},
    {u"DATE-MONTH", u"M", true},
    {u"DATE-YEAR-LONG", u"yyyy", false},
    {u"DATE-YEAR-SHORT", u"yy", false},
    {u"DATE-YEAR", u"yy", false},
};

}  // namespace

// Handles the "DATE" words first, then the "DAY" words and "FORECASTDAY". The two halves choose
// their date differently: the first goes through ChooseDate, the second has its own rule below.
bool CSkinTextEvaluator::DateWords(LPCWSTR key) {
  const LCID locale = GetSkinDateLocale();
  WCHAR* out = m_Buffer.Data();
  const int size = CSkinKeywordBuffer::Size;
  if (StartsWith(key, u"DATE")) {
    SYSTEMTIME t = ChooseDate(HasLocalModifier(key));
    if (StartsWith(key, u"DATE-DAYOFWEEK")) {
      const int weekday = GetDayOfWeek(t.wYear, t.wMonth, t.wDay);
      if (StartsWith(key, u"DATE-DAYOFWEEK-STRING")) {
        // The weekday name is abbreviated unless the word goes on with "-LONG"; without "-STRING"
        // the weekday's number is shown.
        const bool abbreviated = !StartsWith(key, u"DATE-DAYOFWEEK-STRING-LONG");
        if (GetDayName(weekday, out, size, abbreviated)) m_Buffer.Adopt();
      } else {
        m_Buffer.Format(u"%d", weekday);
      }
      return true;
    }
    for (const DatePicture& entry : kDatePictures) {
      // The first match wins, so "DATE-MONTH-LONG" has to be met before "DATE-MONTH".
      if (!StartsWith(key, entry.word)) continue;
      // GetDateFormatW rejects year 0 and day 0. A monthly July, year 0 and day 0, becomes
      // 2008-07-01, and the picture prints just the month, so the filled-in year and day are not
      // seen.
      if (entry.month && t.wYear < 2008) t.wYear = 2008;
      if (entry.month && t.wDay == 0) t.wDay = 1;
      // The flags are 0 because GetDateFormatW does not accept a long or short date flag together
      // with a picture. On failure it returns 0 and the buffer is not adopted.
      if (GetDateFormatW(locale, 0, &t, entry.picture, out, size) > 0) m_Buffer.Adopt();
      return true;
    }
    // Any other "DATE" word ends here, so plain "DATE" gives the short date.
    const DWORD flags = StartsWith(key, u"DATE-LONG") ? DATE_LONGDATE : DATE_SHORTDATE;
    if (GetDateFormatW(locale, flags, &t, nullptr, out, size) > 0) m_Buffer.Adopt();
    return true;
  }
  const bool longDate = StartsWith(key, u"DAY-LONG");
  const bool shortDate = !longDate && StartsWith(key, u"DAY-SHORT");
  if (!longDate && !shortDate && !StartsWith(key, u"DAY") && !StartsWith(key, u"FORECASTDAY"))
    return false;
  SYSTEMTIME t = {};
  // Forecast mode is not asked for here, and the record's date is taken without a zone conversion.
  // A monthly record has year 0 and so falls back to today.
  if (m_Dates == Dates::OfRecord && m_Record != nullptr && m_Record->Time.wYear > 2007)
    t = m_Record->Time;
  else
    ::GetLocalTime(&t);
  if (longDate || shortDate) {
    if (GetDateFormatW(locale, longDate ? DATE_LONGDATE : DATE_SHORTDATE, &t, nullptr, out, size) >
        0)
      m_Buffer.Adopt();
  } else if (GetDayName(GetDayOfWeek(t.wYear, t.wMonth, t.wDay), out, size, true)) {
    m_Buffer.Adopt();
  }
  return true;
}
