// Reading a graph object's line and choosing the renderers that draw it. The words of the line
// are substring tests, so "BAR" is also found inside "BARO" and gives pressure charts a week.
#include "skin/objects/SkinGraphObject.h"

#include <algorithm>

#include "core/icons/NimbovaOptionsIcons.h"
#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinColour.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/graph/SkinGraphRenderers.h"

namespace {

// The longest span a graph may show: a year and a little more, in hours. A longer one is refused
// with the skin, as the hours of its end would be worked out past any date.
constexpr long long kLongestGraphHours = 400 * 24;

// The number written directly before the word: read from after the nearest blank in front of
// it, or from the start of the line; `unit` hours each. False when there is none, or when the
// span it gives is beyond the longest (told to the reading).
bool HoursBefore(const std::u16string& line, size_t wordAt, int unit, int& hours,
                 const SkinReference& reference) {
  size_t blank = line.rfind(u' ', wordAt == 0 ? 0 : wordAt - 1);
  size_t from = blank == std::u16string::npos || blank >= wordAt ? 0 : blank + 1;
  long long number = 0;
  if (ReadSkinIntegers(line.substr(from), &number, 1) != 1) return false;
  // Less than an hour is drawn as one, however far below 0 it is written.
  number = std::max(number, -1LL) * unit;
  if (!InSkinRange(std::max(number, 0LL), kLongestGraphHours, reference)) return false;
  hours = static_cast<int>(number);
  return true;
}

}  // namespace

CSkinGraphObject::CSkinGraphObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Graph, false) {}

bool CSkinGraphObject::ParseLine(int index, const std::u16string& line,
                                 const SkinParseContext& context) {
  if (index == 0) {
    ReadGraphLine(line, context.reference);
    return true;
  }
  if (index == 1) ReadGeometry(line, context);
  return false;
}

void CSkinGraphObject::ReadGraphLine(std::u16string line, const SkinReference& reference) {
  size_t lineBreak = line.find_first_of(u"\r\n");
  if (lineBreak != std::u16string::npos) line.erase(lineBreak);
  m_Line = line;
  if (Contains(line, u"TEMP"))
    m_Kind = Temperature;
  else if (Contains(line, u"RAIN"))
    m_Kind = Rain;
  else if (Contains(line, u"HUMID"))
    m_Kind = Humidity;
  else if (Contains(line, u"BARO"))
    m_Kind = Pressure;
  else if (Contains(line, u"ICON"))
    m_Kind = Icons;
  else
    m_Kind = AllCurves;
  m_Bar = !Contains(line, u"BAR");
  if (!m_Bar) m_Span = 168;
  ReadTimeRange(line, reference);
  if (Contains(line, u"NOLEGEND")) {
    m_Bands = false;
  } else if (Contains(line, u"LEGEND")) {
    m_Bands = true;
    m_Kind = BandsOnly;
  }
  size_t colour = line.find(u"COLO");
  if (colour != std::u16string::npos) {
    size_t dash = line.find(u'-', colour);
    COLORREF read = 0;
    bool system = false;
    if (dash != std::u16string::npos && ParseSkinColor(line.substr(dash + 1), read, system))
      m_Colour = read;
  }
}

void CSkinGraphObject::ReadTimeRange(const std::u16string& line, const SkinReference& reference) {
  int hours = 0;
  if (Contains(line, u"DAILY")) {
    m_Hourly = false;
  } else if (Contains(line, u"HOURLY")) {
    m_Hourly = true;
  } else if (size_t at = line.find(u"HOURS"); at != std::u16string::npos) {
    m_Hourly = true;
    m_Span = HoursBefore(line, at, 1, hours, reference) ? hours : 24;
  } else if (size_t days = line.find(u"DAYS"); days != std::u16string::npos) {
    m_Hourly = false;
    m_Span = HoursBefore(line, days, 24, hours, reference) ? hours : 120;
  }
}

void CSkinGraphObject::Paint(const SkinPaintContext& context) {
  if (!context.location || !context.record || !m_Line || !context.dc) return;
  SkinGraphArea area;
  area.location = context.location;
  area.dc = context.dc;
  area.box.left = context.origin.left + m_X;
  area.box.top = context.origin.top + m_Y;
  area.box.right = area.box.left + (m_Width == Unset ? 0 : m_Width);
  area.box.bottom = area.box.top + m_Height;
  area.start = context.utcNow;
  area.end = area.start;
  AddToSystemTime(&area.end, 0, 0, 0, m_Span > 0 ? m_Span : 1, 0, 0);
  if (m_Bands) DrawDayNightBands(area, true, RGB(204, 204, 255), RGB(153, 153, 153));
  if (m_Kind == AllCurves || m_Kind == Temperature) {
    int maximum = 0, minimum = 0;
    GetTemperatureRange(area, maximum, minimum);
    maximum += 2;
    minimum -= 2;
    DrawTemperatureScale(area, maximum, minimum);
    DrawTemperatureGraph(area, maximum, minimum, m_Colour);
  }
  if (m_Kind == Icons) DrawCustomGraph(area, m_Hourly, CNimbovaOptionsIcons::GetIconSet(0));
  if (m_Kind == AllCurves || m_Kind == Rain) DrawPercentGraph(area, 100, 0, m_Colour);
  if (m_Kind == AllCurves || m_Kind == Humidity) DrawPercentGraph2(area, 100, 0, m_Colour);
  if (m_Kind == AllCurves || m_Kind == Pressure) DrawPressureGraph(area, 1050, 950, m_Colour);
}

void CSkinGraphObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: Graph %d: position %d,%d  size %d %d", number, m_Kind, m_X, m_Y, m_Width,
           m_Height);
}
