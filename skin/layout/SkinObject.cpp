// The object record every kind shares: line keeping, placement, the per-paint font and the
// debug texts.
#include "skin/layout/SkinObject.h"

#include <algorithm>
#include <cstdarg>

#include "core/drawing/ScreenDpi.h"
#include "core/drawing/StyledText.h"
#include "core/log/DebugLog.h"
#include "core/signalling/Verify.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinBoxes.h"
#include "skin/geometry/SkinTextStyleLine.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/layout/SkinLayout.h"

namespace {

// Carries an object from its lines to the screen. TakeLine stores the parameter lines and passes
// them to ParseLine, where a kind can fill place and style with ReadGeometry and ReadStyle. For a
// paint, CanPaintHere tests the rectangle against the exclusion, BeginPaint creates the font, a
// kind's Paint may call DrawObjectText, and EndPaint drops the font. The owner layout must outlive
// the object, which keeps a plain pointer to it and asks it for the index base and nesting depth.
bool Intersect(const RECT& a, const RECT& b, RECT& out) {
  RECT both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  // Edges are half-open: 0 to 10 and 10 to 20 only touch, so they do not intersect, and out is
  // left as it was.
  if (both.left >= both.right || both.top >= both.bottom)
    return false;
  out = both;
  return true;
}

}  // namespace

CSkinObject::CSkinObject(CSkinLayout* owner, int lineNumber, SkinObjectType type, bool touchOnly)
    : m_Owner(owner), m_LineNumber(lineNumber), m_Type(type), m_TouchOnly(touchOnly) {
  NV_VERIFY(owner != nullptr);
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  // Runs before a line is read, so a later style line works on top of what the hook set.
  if (homeScreen && homeScreen->objectStyle) homeScreen->objectStyle(&m_Style);
}

bool CSkinObject::TakeLine(int index, const std::u16string& line, const SkinParseContext& context) {
  // Gaps are not allowed. With three lines kept, index 3 appends, while index 0 leaves just the
  // new line.
  NV_VERIFY(index >= 0 && index <= static_cast<int>(m_Lines.size()));
  // A ";WINDOW" block read while the object is open starts the line count again: the lines that
  // follow it are the object's from the first on, in place of those it had.
  m_Lines.resize(static_cast<size_t>(index));
  m_Lines.push_back(line);
  // The line is stored first, so ParseLine finds it in Lines().
  return ParseLine(index, line, context);
}

bool CSkinObject::ParseLine(int, const std::u16string&, const SkinParseContext&) {
  // A skip-first-forecast object is complete with its command line.
  return m_Type != SkinObjectType::SkipFirstForecast;
}

void CSkinObject::ReadGeometry(const std::u16string& line, const SkinParseContext& context) {
  (void)ParseObjectGeometry(&line, context.reference, &m_X, &m_Y, &m_Width, &m_Height,
                            &m_Alignment);
}

void CSkinObject::ReadStyle(const std::u16string& line) {
  (void)ParseTextStyle(&line, &m_Style);
}

int CSkinObject::GetObjectIndex() {
  // Kept after the first call, so the layout's index base must be settled before then.
  if (m_ObjectIndex < 0)
    m_ObjectIndex = m_LineNumber + m_Owner->GetIndexBase();
  return m_ObjectIndex;
}

// For these kinds OpenObject hands over the command line as index 0, and the lines below it start
// at 1; for the others the line below the command is index 0.
bool CSkinObject::ReadsCommandLine(SkinObjectType type) {
  switch (type) {
    case SkinObjectType::Command:
    case SkinObjectType::SkipFirstForecast:
    case SkinObjectType::SelectForecast:
    case SkinObjectType::Historical:
    case SkinObjectType::Custom:
    case SkinObjectType::Location:
    case SkinObjectType::Time:
    case SkinObjectType::Conditional:
      return true;
    default:
      return false;
  }
}

bool CSkinObject::PlaceAndPaint(const RECT& origin, RECT* exclusion, bool copyOut, bool log) {
  RECT rect;
  rect.left = origin.left + m_X;
  rect.top = origin.top + m_Y;
  // An Unset width (-9999) becomes 0 here, and CanPaintHere then refuses the object unless it is a
  // Draw or Image.
  rect.right = rect.left + (m_Width > 0 ? m_Width : 0);
  rect.bottom = rect.top + m_Height;
  return CanPaintHere(rect, origin, exclusion, copyOut, log);
}

bool CSkinObject::CanPaintHere(const RECT& rect, const RECT&, RECT* exclusion, bool copyOut,
                               bool log) {
  // Draw objects return before the exclusion is read or changed.
  if (m_Type == SkinObjectType::Draw)
    return true;
  if (m_Type != SkinObjectType::Image &&
      (rect.right - rect.left == 0 || rect.bottom - rect.top == 0)) {
    if (log)
      DebugLog(u"CanPaintHere - NO! Width and/or height is zero (%d %d %d %d)", rect.left,
               rect.top, rect.right, rect.bottom);
    return false;
  }
  // An exclusion rectangle with a zero coordinate is not in force.
  bool active = exclusion && exclusion->left != 0 && exclusion->top != 0 &&
                exclusion->right != 0 && exclusion->bottom != 0;
  RECT overlap{};
  bool overlaps = active && Intersect(rect, *exclusion, overlap);
  if (overlaps) {
    if (log)
      DebugLog(u"CanPaintHere - NO! Out of bounds (Rect = %d %d %d %d - out of bounds = %d %d %d %d)",
               rect.left, rect.top, rect.right, rect.bottom, exclusion->left, exclusion->top,
               exclusion->right, exclusion->bottom);
    return false;
  }
  if (copyOut && exclusion)
    *exclusion = active ? overlap : rect;
  return true;
}

// Must be paired with EndPaint: DrawObjectText draws only while m_Font exists.
void CSkinObject::BeginPaint(HDC dc, const RECT& origin, bool debug1) {
  m_Font = std::make_unique<CFontHolder>(dc, m_Style.size, m_Style.weight, m_Style.face.c_str(),
                                         m_Style.angle, m_Style.italic, m_Style.underline);
  if (debug1) {
    RECT outline{origin.left + m_X, origin.top + m_Y, 0, 0};
    outline.right = outline.left + (m_Width > 0 ? m_Width : 0);
    outline.bottom = outline.top + m_Height;
    DrawRectOutline(dc, outline, RGB(0, 0, 0));
  }
}

void CSkinObject::Paint(const SkinPaintContext&) {}

void CSkinObject::DrawObjectText(HDC dc, const RECT& origin, LPCWSTR text, bool selected) {
  RECT rect{origin.left + m_X, origin.top + m_Y, 0, 0};
  // A negative width, such as Unset, lets the text decide: measuring starts from a 1000 by 1000
  // box scaled to the screen. A width of 0 is taken as given.
  if (m_Width < 0) {
    rect.right = rect.left + ScaleX(1000);
    rect.bottom = rect.top + ScaleY(1000);
    // Measured with the style's casing, shadow and glow, so what is drawn fits what was measured.
    MeasureStyledText(dc, &rect, text, &m_Style, m_Alignment);
  } else {
    rect.right = rect.left + m_Width;
    rect.bottom = rect.top + m_Height;
  }
  if (m_Font)
    DrawTextWithEllipsis(dc, &rect, text, &m_Style, m_Alignment, selected);
}

void CSkinObject::EndPaint() {
  m_Font.reset();
}

void CSkinObject::DebugPrint(int number) {
  // Kinds that are not built yet name their type number.
  DebugLog(u"Object #%d: Type %d: position %d,%d  size %d %d", number, static_cast<int>(m_Type),
           m_X, m_Y, m_Width, m_Height);
}

void CSkinObject::DebugPrintAs(int number, const std::u16string& what) {
  DebugLog(u"Object #%d: %s: position %d,%d  size %d %d", number, what.c_str(), m_X, m_Y,
           m_Width, m_Height);
}

void CSkinObject::DebugLog(const char16_t* format, ...) {
  WCHAR text[1024];
  va_list args;
  va_start(args, format);
  vswprintf(text, 1024, format, args);
  va_end(args);
  int levels = m_Owner->GetDepth();
  if (levels > 20)
    levels = 20;
  // Four blanks a level, at most 45: depth 3 gives 12, while depth 12 would give 48 and is cut to
  // 45.
  int blanks = levels * 4 > 45 ? 45 : levels * 4;
  LogMessage(u"%d: %s%s", m_LineNumber, std::u16string(static_cast<size_t>(blanks), u' ').c_str(),
             text);
}
