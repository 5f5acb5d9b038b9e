// The scan of a skin text and the keyword groups that read the skin object, the location's
// identity and stations, its time zone, its messages, and language strings by number. The
// groups of times and dates, of weather values, and of sun, moon and earthquakes live in files
// of their own beside this one.
#include "skin/keywords/SkinTextEvaluator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "skin/keywords/SkinMessageWords.h"
#include "skin/keywords/SkinRecordChoice.h"
#include "skin/keywords/SkinTextWords.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinObject.h"

// Turns a skin text into display text by copying its literal stretches and putting values of one
// location and one weather record in place of the "#KEYWORD#" pieces. Evaluate walks the text
// once; for a keyword, EvaluateKeyword empties the shared work buffer, lets FillKeyword offer the
// word to the groups until one claims it, and appends what that group left there. A missing value
// is remembered from one piece to the next, so that a unit written right behind it is dropped and
// a dash can stand in.
CSkinTextEvaluator::CSkinTextEvaluator(CSkinObject* object, CWeatherForecast& location,
                                       CWeatherRecord* record, bool isDaylight, bool forecastMode,
                                       int depth, Dates dates)
    : m_Object(object),
      m_Location(location),
      m_Record(record),
      m_Daylight(isDaylight),
      m_ForecastMode(forecastMode),
      m_Depth(depth),
      m_Dates(dates),
      m_Units(GetSkinKeywordUnits(object)) {}

// With no humidity in the record, "Humidity #HUMIDITY#% now" gives "Humidity – now": the first
// literal is copied, the keyword leaves m_Missing at Pending, and the next literal "% now" makes
// DropStuckUnit write the dash and skip "%" before " now" is copied.
void CSkinTextEvaluator::Evaluate(LPCWSTR text, SharedString& result) {
  m_Result = &result;
  m_ConvertNewlines = wcsstr(text, u"\\n") != nullptr;
  LPCWSTR at = text;
  while (*at != 0) {
    // Real line breaks in the text are dropped; a break in the result has to be spelled as a
    // backslash and "n".
    if (*at == u'\n') {
      ++at;
      continue;
    }
    if (*at != u'#') {
      size_t run = wcscspn(at, u"\n#");
      const size_t skipped = DropStuckUnit(at, run);
      at += skipped;
      run -= skipped;
      if (run > 0) CopyLiteral(at, run, m_ConvertNewlines);
      at += run;
      continue;
    }
    ++at;
    if (*at == 0) break;
    // The keyword is evaluated before its closing "#" is looked for, so a last keyword without one
    // still shows its value and the scan then stops.
    if (EvaluateKeyword(at, result) == After::EndOfText) break;
    LPCWSTR close = wcschr(at, u'#');
    if (close == nullptr) break;
    at = close + 1;
  }
  m_Result = nullptr;
}

CSkinTextEvaluator::After CSkinTextEvaluator::EvaluateKeyword(LPCWSTR key, SharedString& result) {
  m_Buffer.Clear();
  m_NeedsShowableRecord = false;
  // An unclaimed word leaves m_Missing as it was, so a unit behind it still counts as belonging to
  // the earlier missing value.
  if (!FillKeyword(key)) return After::NextPiece;
  if (m_TextEnded) return After::EndOfText;
  // The state is taken and reset before this keyword can set its own, which limits it to the piece
  // that directly follows. In "#TEMP# #S-DEG#" the blank between them already clears it and the
  // unit is shown.
  const Missing before = m_Missing;
  m_Missing = Missing::None;
  if (before != Missing::None && StartsWith(key, u"S-")) {
    // The unit of a value that is not there.
    if (before == Missing::Pending) ShowDash();
    return After::NextPiece;
  }
  // Checked after the group has run, because the group is what sets the flag. Anything it wrote to
  // the buffer is discarded here.
  if (m_NeedsShowableRecord && !IsWeatherRecordValid(&m_Location, m_Record)) {
    ShowMissing(key, true);
    m_Missing = Missing::Shown;
    return After::NextPiece;
  }
  if (m_Buffer.IsEmpty()) {
    // No dash yet: whether one is written depends on the next piece. At the end of the text, or
    // before a blank, the value simply stays empty.
    if (m_NeedsShowableRecord) m_Missing = Missing::Pending;
    return After::NextPiece;
  }
  result.Append(m_Buffer.Text(), m_Buffer.Length());
  return After::NextPiece;
}

void CSkinTextEvaluator::ShowMissing(LPCWSTR key, bool noRecord) {
  const bool currentRecord = m_Record == nullptr || m_Record == m_Location.GetCurrentConditions();
  if (noRecord && currentRecord && StartsWith(key, u"TEXT")) {
    const SharedString text = LoadLanguageString(kTextNoCurrentConditions, u"No current conditions");
    m_Result->Append(text.GetText(), text.GetLength());
    return;
  }
  ShowDash();
}

void CSkinTextEvaluator::ShowDash() {
  const LPCWSTR text = m_Result->IsEmpty() ? u"" : m_Result->GetText();
  int end = m_Result->GetLength();
  while (end > 0 && iswspace(text[end - 1])) --end;
  // Blanks at the end were trimmed from the count, so equality means nothing but blanks followed
  // the last dash. With "– " in the result, end and m_DashEnd are both 1 and no second dash is
  // added.
  if (m_DashEnd >= 0 && end == m_DashEnd) return;
  m_Result->Append(u"\u2013");
  m_DashEnd = m_Result->GetLength();
}

size_t CSkinTextEvaluator::DropStuckUnit(LPCWSTR run, size_t length) {
  const Missing before = m_Missing;
  m_Missing = Missing::None;
  // A leading blank means the literal is not attached to the value, so it is kept whole and no
  // dash is written.
  if (before == Missing::None || length == 0 || iswspace(run[0])) return 0;
  if (before == Missing::Pending) ShowDash();
  // A unit is a word of its own ("%", "\u00B0", "mm"); a separator between two values is not.
  size_t unit = 0;
  while (unit < length && !iswspace(run[unit]) && !wcschr(u"/|,;:()[]", run[unit])) ++unit;
  // Zero when the run begins with a separator: for "#HIGH#/#LOW#" without a high, the dash is
  // written and the "/" is kept.
  return unit;
}

void CSkinTextEvaluator::CopyLiteral(LPCWSTR run, size_t length, bool convertNewlines) {
  m_Buffer.Clear();
  if (!convertNewlines) {
    m_Buffer.Append(run, static_cast<int>(length));
  } else {
    for (size_t i = 0; i < length; ++i) {
      // The length test keeps the look-ahead inside the run, which is not terminated at its end. A
      // backslash before any other character is copied as it is.
      if (run[i] == u'\\' && i + 1 < length && run[i + 1] == u'n') {
        m_Buffer.Append(u'\n');
        ++i;
      } else {
        m_Buffer.Append(run[i]);
      }
    }
  }
  m_Result->Append(m_Buffer.Text(), m_Buffer.Length());
}

bool CSkinTextEvaluator::FillKeyword(LPCWSTR key) {
  // "##" is an empty keyword and yields nothing; without this test the groups would see the text
  // behind it.
  if (*key == u'#') return false;
  // The first group to claim the word ends the chain, so the order matters: TimeZoneWords has to
  // come before TimeWords, whose test for "TIME" would also take "TIMEZONE".
  return ObjectWords(key) || StationWords(key) || LocationWords(key) || UpdateTimeWords(key) ||
         TimeZoneWords(key) || TimeWords(key) || DateWords(key) || MessageWords(key) ||
         WeatherWords(key) || DayRecordWords(key) || SunAndMoonWords(key) || EarthquakeWords(key) ||
         UnitWords(key) || HistoricalWord(key) || NumberWord(key);
}

CSkinLayout* CSkinTextEvaluator::Layout() const {
  return m_Object != nullptr ? m_Object->Owner() : nullptr;
}

void CSkinTextEvaluator::ShowString(UINT id) {
  // The string is written straight into the buffer's storage, so Adopt must follow for the buffer
  // to count it.
  if (LoadLocalizedString(id, m_Buffer.Data(), CSkinKeywordBuffer::Size))
    m_Buffer.Adopt();
  else
    m_Buffer.Clear();
}

bool CSkinTextEvaluator::ObjectWords(LPCWSTR key) {
  if (StartsWith(key, u"T-")) {
    LPCWSTR close = wcschr(key, u'#');
    // Copied as it stands, without evaluation: for "T-Wind#" the "#" is at offset 6, which leaves
    // 4 characters after the prefix. Without a closing "#" the word is claimed but empty.
    if (close != nullptr) m_Buffer.Append(key + 2, static_cast<int>(close - key - 2));
    return true;
  }
  if (StartsWith(key, u"LINENUMBER")) {
    if (m_Object != nullptr) m_Buffer.Format(u"%d", m_Object->LineNumber());
    return true;
  }
  if (StartsWith(key, u"OBJECTINDEX")) {
    if (m_Object != nullptr) m_Buffer.Format(u"%d", m_Object->GetObjectIndex());
    return true;
  }
  if (StartsWith(key, u"OBJECTDEPTH")) {
    if (CSkinLayout* layout = Layout()) m_Buffer.Format(u"%d", layout->GetDepth());
    return true;
  }
  if (StartsWith(key, u"VIEWNAME")) {
    if (CSkinLayout* layout = Layout()) m_Buffer.Append(layout->GetName().c_str());
    return true;
  }
  return false;
}

void CSkinTextEvaluator::ShowStationReport(LPCWSTR key, LPCWSTR numberForm, bool taf) {
  int station = 0;
  // A word without a readable number, such as plain "METAR", falls back to the active station.
  if (ScanWholeNumbers(key, numberForm, INT_MIN, INT_MAX, {&station}) != 1)
    station = m_Location.m_ActiveStation;
  const CWeatherRecord* report = m_Location.GetStationRecord(station);
  if (report == nullptr) return;
  m_Buffer.Append(taf ? report->TafText : report->MetarText);
}

bool CSkinTextEvaluator::StationWords(LPCWSTR key) {
  // Tested before "METAR", which begins both words. A station without a name shows its code
  // instead, read with a limit of 5 characters so that a code filling its array needs no
  // terminator.
  if (StartsWith(key, u"METARSTATIONNAME") || StartsWith(key, u"METARSTATIONICAO")) {
    const CStationRecord* station = m_Location.GetActiveICAOStation();
    if (station == nullptr) return true;
    if (StartsWith(key, u"METARSTATIONNAME") && !station->m_Name.IsEmpty())
      m_Buffer.Append(station->m_Name.GetText());
    else
      m_Buffer.Append(station->m_Code, static_cast<int>(wcsnlen(station->m_Code, 5)));
    return true;
  }
  if (StartsWith(key, u"METAR")) {
    ShowStationReport(key, u"METAR-%", false);
    return true;
  }
  if (StartsWith(key, u"TAF")) {
    ShowStationReport(key, u"TAF-%", true);
    return true;
  }
  return false;
}

bool CSkinTextEvaluator::LocationWords(LPCWSTR key) {
  if (StartsWith(key, u"CITYID")) {
    m_Buffer.Format(u"%d", m_Location.m_Index);
  } else if (StartsWith(key, u"CITYCODE")) {
    m_Buffer.Append(m_Location.m_CityCode.GetText());
  } else if (StartsWith(key, u"CITYCOUNTRY")) {
    m_Buffer.Append(m_Location.m_CityCountry.GetText());
  } else if (StartsWith(key, u"CITY")) {
    // "CITY" begins the three words above, so it has to stay last.
    m_Buffer.Append(m_Location.m_CityName.GetText());
  } else {
    return false;
  }
  return true;
}

bool CSkinTextEvaluator::TimeZoneWords(LPCWSTR key) {
  if (StartsWith(key, u"TIMEZONEABB")) {
    WCHAR abbreviation[64] = {};
    m_Location.GetTimeZoneAbbreviation(abbreviation, 64);
    m_Buffer.Append(abbreviation);
  } else if (StartsWith(key, u"TIMEZONENAME")) {
    m_Buffer.Append(m_Location.m_TimeZoneName.GetText());
  } else if (StartsWith(key, u"TIMEZONEID")) {
    m_Buffer.Format(u"%d", m_Location.m_TimeZoneID);
  } else if (StartsWith(key, u"TIMEZONE")) {
    // Rounded to the tenth shown first, so that an offset a hair below zero reads "0.0" and
    // never "-0.0".
    double hours = std::round(static_cast<double>(m_Location.GetTimezoneHours()) * 10.0) / 10.0;
    // Looks idle but removes the sign: -0.04 becomes -0.4, rounds to -0.0, compares equal to zero
    // and is replaced by positive zero.
    if (hours == 0.0) hours = 0.0;
    m_Buffer.Format(u"%2.1f", hours);
  } else {
    return false;
  }
  return true;
}

bool CSkinTextEvaluator::MessageWords(LPCWSTR key) {
  SharedString message;
  if (!ReadSkinMessageWord(&m_Location, m_Record, key, true, message)) return false;
  m_Buffer.Append(message.GetText(), message.GetLength());
  return true;
}

bool CSkinTextEvaluator::HistoricalWord(LPCWSTR key) {
  if (!StartsWith(key, u"HISTORICAL")) return false;
  // Claimed without a value when nothing follows the word, whose length is 10, or when the nesting
  // limit is reached. The outer scan then goes on with its own record, as it does when no
  // historical record is found.
  if (m_Record == nullptr || wcslen(key) <= 10 || m_Depth >= MaxHistoricalDepth) return true;
  CWeatherRecord* historical = m_Location.FindHistoricalForDate(&m_Record->Time);
  if (historical == nullptr) return true;
  // The opening "#" is put back so that the remainder scans as a text of its own: "HISTORICALTEMP#
  // max" becomes "#TEMP# max", and "HISTORICAL# max" becomes "## max", whose empty keyword shows
  // nothing.
  std::u16string rest = u"#";
  rest += key + 10;
  CSkinTextEvaluator nested(m_Object, m_Location, historical, true, true, m_Depth + 1, m_Dates);
  nested.Evaluate(rest.c_str(), *m_Result);
  // The nested evaluation consumed everything up to the end, so without this flag the outer scan
  // would write the same text again from its own record.
  m_TextEnded = true;
  return true;
}

bool CSkinTextEvaluator::NumberWord(LPCWSTR key) {
  // Read from a copy of the keyword alone, so the number cannot run on past its closing "#".
  WCHAR word[32] = {};
  // At most 31 characters are copied into the zeroed array, so a terminator remains.
  wcsncpy(word, key, std::min<size_t>(skinwords::KeywordLength(key), 31));
  int number = 0;
  size_t used = 0;
  if (ScanLeadingWholeNumber(word, INT_MIN, INT_MAX, &number, &used) != WholeNumber::kInRange)
    return false;
  // A negative number is claimed but shows nothing, since it cannot be a string id.
  if (number >= 0) ShowString(static_cast<UINT>(number));
  return true;
}
