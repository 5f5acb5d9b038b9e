// The select-forecast and historical objects: their two lines and the ways they pick records
// from the location's lists.
#include "skin/objects/SkinSelectForecastObject.h"

#include <algorithm>
#include <climits>

#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecordList.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/geometry/SkinScale.h"

namespace {

// The number directly after the word in the line; false when there is none, or when it lies
// beyond the skin's range (a day, hour or month that far ahead would be stepped to one by one).
bool NumberAfter(const std::u16string& line, const char16_t* word, int& number,
                 const SkinReference& reference) {
  size_t at = line.find(word);
  if (at == std::u16string::npos) return false;
  std::u16string rest = line.substr(at + std::char_traits<char16_t>::length(word));
  // A sign or digit must follow at once, so ";FORECAST-HOURLY" gives no number after ";FORECAST-".
  // On failure the caller's number is left untouched.
  if (rest.empty() || !(rest[0] == u'-' || rest[0] == u'+' || (rest[0] >= u'0' && rest[0] <= u'9')))
    return false;
  long long value = 0;
  // The range is checked on the wide value, before the cast could cut it off.
  if (ReadSkinIntegers(rest, &value, 1) != 1 || !InSkinRange(value, reference)) return false;
  number = static_cast<int>(value);
  return true;
}

// A count of the steps line (a repetition limit, an every), held within an int.
int Count(long long value) {
  // Clamping keeps a huge count huge: 3000000000 becomes 2147483647 instead of wrapping to a
  // negative number.
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

SYSTEMTIME LocalDate(const SYSTEMTIME& localNow) {
  SYSTEMTIME date = localNow;
  date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
  return date;
}

}  // namespace

CSkinSelectForecastObject::CSkinSelectForecastObject(CSkinLayout* owner, int lineNumber,
                                                     SkinObjectType type)
    : CSkinObject(owner, lineNumber, type, false) {}

bool CSkinSelectForecastObject::ParseLine(int index, const std::u16string& line,
                                          const SkinParseContext& context) {
  // True asks for the steps line as well; an end marker returns false and is complete with its
  // command line.
  if (index == 0) return ParseCommand(line, context);
  if (index == 1) ParseSteps(line, context);
  return false;
}

bool CSkinSelectForecastObject::ParseCommand(const std::u16string& line,
                                             const SkinParseContext& context) {
  const SkinReference& reference = context.reference;
  int n = 0;
  if (TypeId() == SkinObjectType::Historical) {
    // Tested before the number, since "-END" would otherwise read as a Sequential object.
    if (Contains(line, u";HISTORICAL-END")) {
      m_EndMarker = true;
      return false;
    }
    m_Mode = NumberAfter(line, u";HISTORICAL-", n, reference) ? n : Sequential;
    return true;
  }
  // The order matters because the words contain each other: ";FORECAST-HOURLY-END" also holds
  // ";FORECAST-HOURLY-", which in turn holds ";FORECAST-HOURLY". The longer word has to be tested
  // first.
  if (Contains(line, u";CURRENT-FORECAST")) {
    m_Mode = 0;
  } else if (Contains(line, u";FORECAST-HOURLY-END") || Contains(line, u";FORECAST-END")) {
    m_EndMarker = true;
    return false;
  } else if (Contains(line, u";FORECAST-HOURLY-")) {
    m_Hourly = true;
    m_Mode = NumberAfter(line, u";FORECAST-HOURLY-", n, reference) ? n : Sequential;
  } else if (Contains(line, u";FORECAST-HOURLY")) {
    m_Hourly = true;
  } else if (NumberAfter(line, u";FORECAST-", n, reference)) {
    m_Mode = n;
  }
  return true;
}

void CSkinSelectForecastObject::ParseSteps(const std::u16string& line,
                                           const SkinParseContext& context) {
  const SkinReference& reference = context.reference;
  long long values[5] = {};
  // The order is width, height, repetition limit, every, start offset: 0 120 5 2 1 means no
  // sideways step, 120 down, 5 repetitions, every 2nd, offset 1. A historical line stops after
  // three, so its every and offset keep their values. Out-of-range steps and offsets are ignored,
  // while counts are clamped.
  const int read = ReadSkinIntegers(line, values, TypeId() == SkinObjectType::Historical ? 3 : 5);
  // The steps are pixels; the start offset, like a day number, is stepped to one by one.
  if (read >= 3) m_RepetitionLimit = Count(values[2]);
  if (read >= 4) m_Every = Count(values[3]);
  if (read >= 5 && InSkinRange(values[4], reference)) m_StartOffset = static_cast<int>(values[4]);
  if (read >= 2 && InSkinRange(values[1], reference))
    m_Height = ScaleSkinY(static_cast<int>(values[1]), reference.hiRes, reference.hiDpi);
  // A line that reads no number at all is a step of 0.
  if (read < 1) values[0] = 0;
  if (InSkinRange(values[0], reference))
    m_Width = ScaleSkinX(static_cast<int>(values[0]), reference.hiRes, reference.hiDpi);
  // An every of 0 or -3 becomes 1, which takes each following record.
  if (m_Every < 1) m_Every = 1;
}

CWeatherRecord* CSkinSelectForecastObject::SelectRecord(CWeatherRecordList& list,
                                                        const SYSTEMTIME& utcNow,
                                                        const SYSTEMTIME& localNow,
                                                        bool skipFirst) const {
  SYSTEMTIME today = LocalDate(localNow);
  // Looked up ahead of the branches, even those that do not return it. The GetNext calls with a
  // null time name no start of their own and rely on the place the list keeps, so leave this call
  // before them.
  CWeatherRecord* first = list.FindFirstDay(&today);
  // Without a day number or start offset the run begins at today, or at the next timed record from
  // now; skipFirst moves on to the one after. The cases further down do not look at skipFirst.
  if (m_Mode == Sequential && m_StartOffset < 0) {
    if (skipFirst) return m_Hourly ? list.GetNextTimed(1, nullptr) : list.GetNextDay(1, nullptr);
    return m_Hourly ? list.GetNextTimed(1, &utcNow) : first;
  }
  // A positive mode wins over the start offset: mode 3 with offset 1 gives 3, mode 0 with offset 2
  // gives 2. If n is not positive, the current day or hour is used.
  int n = m_Mode > 0 ? m_Mode : m_StartOffset;
  if (n > 0) return m_Hourly ? list.GetNextTimed(n, nullptr) : list.GetNextDay(n, nullptr);
  return m_Hourly ? list.GetNextTimed(1, &utcNow) : first;
}

CWeatherRecord* CSkinSelectForecastObject::SelectNextRecord(CWeatherRecordList& list) const {
  CWeatherRecord* start = list.GetMarked();
  if (!start) return nullptr;
  // Distance is measured from the record the search started at, not from the last one passed over.
  // With every 3 and records on days 10, 12 and 14, day 12 is 2 away and skipped, and day 14 is 4
  // away and taken.
  SYSTEMTIME from = start->Time;
  CWeatherRecord* next = m_Hourly ? list.GetNextTimed(1, nullptr) : list.GetNextDay(1, nullptr);
  while (next && m_Every > 1) {
    bool farEnough = m_Hourly ? DiffHours(&next->Time, &from) >= static_cast<float>(m_Every)
                              : DiffDays(&next->Time, &from) >= m_Every;
    if (farEnough) break;
    next = m_Hourly ? list.GetNextTimed(1, nullptr) : list.GetNextDay(1, nullptr);
  }
  // Null when the list ran out before a record was far enough away.
  return next;
}

CWeatherRecord* CSkinSelectForecastObject::SelectHistorical(CWeatherRecordList& list,
                                                            const SYSTEMTIME& localNow) const {
  if (m_Mode < 0) return list.FindFirstFrom(nullptr);
  SYSTEMTIME month{};
  // Months count from 1, so the sum is done from 0 and shifted back: December with mode 1 gives
  // (11 + 1) % 12 + 1 = 1, January. Mode 0 is the present month. Year and day stay 0 in the search
  // date.
  month.wMonth = static_cast<WORD>(((localNow.wMonth - 1 + m_Mode) % 12) + 1);
  return list.FindFirstDay(&month);
}

void CSkinSelectForecastObject::DebugPrint(int number) {
  WCHAR what[64];
  // The longest text, "Select Historical " with an 11-character number, takes 29 characters and
  // fits the buffer.
  swprintf(what, 64,
           TypeId() == SkinObjectType::Historical ? u"Select Historical %d" : u"Select Forecast %d",
           m_Mode);
  DebugPrintAs(number, what);
}
