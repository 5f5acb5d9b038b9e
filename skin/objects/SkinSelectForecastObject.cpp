// The select-forecast and historical objects: their two lines and the ways they pick records
// from the location's lists.
#include "skin/objects/SkinSelectForecastObject.h"

#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecordList.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinScale.h"

namespace {

// The number directly after the word in the line; false when there is none.
bool NumberAfter(const std::u16string& line, const char16_t* word, int& number) {
  size_t at = line.find(word);
  if (at == std::u16string::npos) return false;
  std::u16string rest = line.substr(at + std::char_traits<char16_t>::length(word));
  if (rest.empty() || !(rest[0] == u'-' || rest[0] == u'+' || (rest[0] >= u'0' && rest[0] <= u'9')))
    return false;
  return swscanf(rest.c_str(), u"%d", &number) == 1;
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
  if (index == 0) return ParseCommand(line);
  if (index == 1) ParseSteps(line, context);
  return false;
}

bool CSkinSelectForecastObject::ParseCommand(const std::u16string& line) {
  int n = 0;
  if (TypeId() == SkinObjectType::Historical) {
    if (Contains(line, u";HISTORICAL-END")) {
      m_EndMarker = true;
      return false;
    }
    m_Mode = NumberAfter(line, u";HISTORICAL-", n) ? n : Sequential;
    return true;
  }
  if (Contains(line, u";CURRENT-FORECAST")) {
    m_Mode = 0;
  } else if (Contains(line, u";FORECAST-HOURLY-END") || Contains(line, u";FORECAST-END")) {
    m_EndMarker = true;
    return false;
  } else if (Contains(line, u";FORECAST-HOURLY-")) {
    m_Hourly = true;
    m_Mode = NumberAfter(line, u";FORECAST-HOURLY-", n) ? n : Sequential;
  } else if (Contains(line, u";FORECAST-HOURLY")) {
    m_Hourly = true;
  } else if (NumberAfter(line, u";FORECAST-", n)) {
    m_Mode = n;
  }
  return true;
}

void CSkinSelectForecastObject::ParseSteps(const std::u16string& line,
                                           const SkinParseContext& context) {
  bool hiRes = context.reference.hiRes, hiDpi = context.reference.hiDpi;
  int stepX = 0, stepY = 0;
  int read = 0;
  if (TypeId() == SkinObjectType::Historical)
    read = swscanf(line.c_str(), u"%d,%d,%d", &stepX, &stepY, &m_RepetitionLimit);
  else
    read = swscanf(line.c_str(), u"%d,%d,%d,%d,%d", &stepX, &stepY, &m_RepetitionLimit, &m_Every,
                   &m_StartOffset);
  if (read >= 2) m_Height = ScaleSkinY(stepY, hiRes, hiDpi);
  m_Width = ScaleSkinX(read >= 1 ? stepX : _wtoi(line.c_str()), hiRes, hiDpi);
  if (m_Every < 1) m_Every = 1;
}

CWeatherRecord* CSkinSelectForecastObject::SelectRecord(CWeatherRecordList& list,
                                                        const SYSTEMTIME& utcNow,
                                                        const SYSTEMTIME& localNow,
                                                        bool skipFirst) const {
  SYSTEMTIME today = LocalDate(localNow);
  CWeatherRecord* first = list.FindFirstDay(&today);
  if (m_Mode == Sequential && m_StartOffset < 0) {
    if (skipFirst) return m_Hourly ? list.GetNextTimed(1, nullptr) : list.GetNextDay(1, nullptr);
    return m_Hourly ? list.GetNextTimed(1, &utcNow) : first;
  }
  int n = m_Mode > 0 ? m_Mode : m_StartOffset;
  if (n > 0) return m_Hourly ? list.GetNextTimed(n, nullptr) : list.GetNextDay(n, nullptr);
  return m_Hourly ? list.GetNextTimed(1, &utcNow) : first;
}

CWeatherRecord* CSkinSelectForecastObject::SelectNextRecord(CWeatherRecordList& list) const {
  CWeatherRecord* start = list.GetMarked();
  if (!start) return nullptr;
  SYSTEMTIME from = start->Time;
  CWeatherRecord* next = m_Hourly ? list.GetNextTimed(1, nullptr) : list.GetNextDay(1, nullptr);
  while (next && m_Every > 1) {
    bool farEnough = m_Hourly ? DiffHours(&next->Time, &from) >= static_cast<float>(m_Every)
                              : DiffDays(&next->Time, &from) >= m_Every;
    if (farEnough) break;
    next = m_Hourly ? list.GetNextTimed(1, nullptr) : list.GetNextDay(1, nullptr);
  }
  return next;
}

CWeatherRecord* CSkinSelectForecastObject::SelectHistorical(CWeatherRecordList& list,
                                                            const SYSTEMTIME& localNow) const {
  if (m_Mode < 0) return list.FindFirstFrom(nullptr);
  SYSTEMTIME month{};
  month.wMonth = static_cast<WORD>(((localNow.wMonth - 1 + m_Mode) % 12) + 1);
  return list.FindFirstDay(&month);
}

void CSkinSelectForecastObject::DebugPrint(int number) {
  WCHAR what[64];
  swprintf(what, 64,
           TypeId() == SkinObjectType::Historical ? u"Select Historical %d" : u"Select Forecast %d",
           m_Mode);
  DebugPrintAs(number, what);
}
