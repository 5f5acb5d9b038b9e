// The time object and its date formatter. The words are tested as substrings in a fixed order,
// longer words first, so "DAYOFWEEK" is never read as "DAY".
#include "skin/objects/SkinTimeObject.h"

#include "core/astronomy/SunTimes.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "platform/locale/locale.h"
#include "platform/text/wtext.h"

namespace {

constexpr int BufferSize = 1024;

std::u16string Relative(const SYSTEMTIME& time, int style) {
  WCHAR buffer[BufferSize] = {};
  FormatRelativeDate(&time, buffer, BufferSize, style);
  return buffer;
}

// The time of day without seconds in the locale's form. The relative-date styles of the core
// library give the date with it for style 0, so the time is formatted here.
std::u16string TimeOfDay(const SYSTEMTIME& time) {
  WCHAR buffer[BufferSize] = {};
  if (GetTimeFormatW(LoadLanguageId(), TIME_NOSECONDS, &time, nullptr, buffer, BufferSize) <= 0)
    return Relative(time, 7);
  return buffer;
}

std::u16string Picture(SYSTEMTIME time, const char16_t* picture, DWORD flags, bool monthGuard) {
  // Month names need a date the locale can name; the same guard as the keyword texts use.
  if (monthGuard) {
    if (time.wYear < 2008) time.wYear = 2008;
    if (time.wDay == 0) time.wDay = 1;
  }
  WCHAR buffer[BufferSize] = {};
  if (GetDateFormatW(LoadLanguageId(), flags, &time, picture, buffer, BufferSize) <= 0)
    return std::u16string();
  return buffer;
}

std::u16string DayName(const SYSTEMTIME& time, bool abbreviated) {
  WCHAR buffer[BufferSize] = {};
  if (!GetDayName(GetDayOfWeek(time.wYear, time.wMonth, time.wDay), buffer, BufferSize,
                  abbreviated))
    return std::u16string();
  return buffer;
}

}  // namespace

std::u16string FormatSkinTime(const std::u16string& format, const SYSTEMTIME& time) {
  if (Contains(format, u"TIMEANDDATE")) return Relative(time, 7);
  std::u16string text;
  if (Contains(format, u"DAYOFWEEK-STRING-LONG")) {
    text = DayName(time, false);
  } else if (Contains(format, u"DAYOFWEEK-STRING")) {
    text = DayName(time, true);
  } else if (Contains(format, u"DAYOFWEEK")) {
    WCHAR number[16];
    swprintf(number, 16, u"%d", GetDayOfWeek(time.wYear, time.wMonth, time.wDay));
    text = number;
  } else if (Contains(format, u"DAY-LONG")) {
    text = Picture(time, u"dd", 0, false);
  } else if (Contains(format, u"DAY")) {
    text = Picture(time, u"d", 0, false);
  } else if (Contains(format, u"MONTH-STRING-LONG")) {
    text = Picture(time, u"MMMM", 0, true);
  } else if (Contains(format, u"MONTH-STRING")) {
    text = Picture(time, u"MMM", 0, true);
  } else if (Contains(format, u"MONTH-LONG")) {
    text = Picture(time, u"MM", 0, true);
  } else if (Contains(format, u"MONTH")) {
    text = Picture(time, u"M", 0, true);
  } else if (Contains(format, u"YEAR-LONG")) {
    text = Picture(time, u"yyyy", 0, false);
  } else if (Contains(format, u"YEAR")) {
    text = Picture(time, u"yy", 0, false);
  } else if (Contains(format, u"DATE-LONG")) {
    text = Picture(time, nullptr, DATE_LONGDATE, false);
  } else if (Contains(format, u"DATE")) {
    text = Picture(time, nullptr, DATE_SHORTDATE, false);
  }
  // No date word, or a date that did not format: the time of day without seconds.
  if (text.empty()) text = TimeOfDay(time);
  return text;
}

CSkinTimeObject::CSkinTimeObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Time, false) {}

bool CSkinTimeObject::ParseLine(int index, const std::u16string& line,
                                const SkinParseContext& context) {
  switch (index) {
    case 0:
      m_Format = line;
      return true;
    case 1:
      ReadGeometry(line, context);
      return true;
    case 2:
      ReadStyle(line);
      return false;
    default:
      return false;
  }
}

void CSkinTimeObject::Paint(const SkinPaintContext& context) {
  if (!context.location) return;
  SYSTEMTIME time;
  if (Contains(m_Format, u"LOCAL"))
    context.location->GetLocalTime(&time);
  else
    GetLocalTime(&time);
  std::u16string text = FormatSkinTime(m_Format, time);
  DrawObjectText(context.dc, context.origin, text.c_str(), context.selected);
}

void CSkinTimeObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: Time: position %d,%d  size %d %d", number, m_X, m_Y, m_Width, m_Height);
}
