// The text object's lines and its paint: evaluate the keywords, place, draw.
#include "skin/objects/SkinTextObject.h"

#include "core/text/TextBasics.h"
#include "skin/keywords/SkinText.h"
#include "skin/layout/SkinLayout.h"

namespace {

// A keyword that changes with the clock, so the view must repaint every minute; the times of
// METAR reports and forecasts do not.
bool ShowsPresentTime(const std::u16string& text) {
  // Each match of "#TIME" is checked against the two longer keywords that begin the same way. In
  // "#TIME-METAR #TIME" the match at 0 is passed over, the search resumes at 1, and the match at
  // 12 returns true.
  size_t at = 0;
  while ((at = text.find(u"#TIME", at)) != std::u16string::npos) {
    // The lengths 11 and 14 are those of the two literals. Near the end of the text compare takes
    // only what is left, so a bare "#TIME" there differs from both and counts as the present time.
    if (text.compare(at, 11, u"#TIME-METAR") != 0 && text.compare(at, 14, u"#TIME-FORECAST") != 0)
      return true;
    ++at;
  }
  return false;
}

}  // namespace

CSkinTextObject::CSkinTextObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Text, false) {}

bool CSkinTextObject::ParseLine(int index, const std::u16string& line,
                                const SkinParseContext& context) {
  switch (index) {
    case 0:
      m_Text = TrimmedBlanks(line);
      if (context.referenceLayout && ShowsPresentTime(m_Text)) Owner()->SetUsesTime();
      return true;
    case 1:
      ReadGeometry(line, context);
      return true;
    case 2:
      ReadStyle(line);
      return true;
    case 3:
      m_SecondText = line;
      return false;
    default:
      return false;
  }
}

void CSkinTextObject::Paint(const SkinPaintContext& context) {
  if (!context.location || m_Text.empty()) return;
  SharedString text;
  // The text is evaluated into a local string and m_Text keeps its keywords, so the next paint
  // evaluates them afresh for its own location and record.
  EvaluateSkinText(this, text, m_Text.c_str(), context.location, context.record, context.daylight,
                   context.forecastMode);
  if (context.debug3)
    DebugLog(u"Painting at %d %d %d %d - \"%s\"", context.origin.left, context.origin.top,
             context.origin.right, context.origin.bottom, text.GetText());
  DrawObjectText(context.dc, context.origin, text.GetText(), context.selected);
}

void CSkinTextObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: Text %s: position %d,%d  size %d %d", number, m_Text.c_str(), m_X, m_Y,
           m_Width, m_Height);
}
