// Reading a draw object's two lines and painting its shape. Keyword texts run to the end of
// their line, so a text keyword written before another swallows it; the value evaluator reads
// only the leading number or keyword of such a text.
#include "skin/objects/SkinDrawObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/text/TextBasics.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinColour.h"
#include "skin/geometry/SkinFraction.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/geometry/SkinScale.h"
#include "skin/keywords/SkinValue.h"

namespace {

enum { Up = 0, Down = 1, Left = 2, Right = 3 };

// The text after the first "-" at or after the word, or nothing when the word or the "-" is
// missing.
bool TextAfterDash(const std::u16string& line, const char16_t* word, std::u16string& text) {
  size_t at = line.find(word);
  if (at == std::u16string::npos) return false;
  size_t dash = line.find(u'-', at);
  if (dash == std::u16string::npos) return false;
  text = line.substr(dash + 1);
  return true;
}

// "-%d" read at the first "-" at or after the word; a number beyond the skin's range (every one
// of them is pixels or a share) is told and not read.
bool NumberAfterDash(const std::u16string& line, const char16_t* word, int& number,
                     const SkinReference& reference) {
  size_t at = line.find(word);
  if (at == std::u16string::npos) return false;
  size_t dash = line.find(u'-', at);
  long long value = 0;
  if (dash == std::u16string::npos || ReadSkinIntegers(line.substr(dash + 1), &value, 1) != 1)
    return false;
  if (!InSkinRange(value, reference)) return false;
  number = static_cast<int>(value);
  return true;
}

void ReadColour(const std::u16string& line, const char16_t* word, COLORREF& colour) {
  std::u16string text;
  COLORREF read = 0;
  bool system = false;
  if (TextAfterDash(line, word, text) && ParseSkinColor(text, read, system)) colour = read;
}

// A gauge whose value lies past its bounds draws past its box, but no further than a skin value
// may lie, so that the pixels worked out from it stay far within an int.
float Bounded(float fraction) {
  const float largest = static_cast<float>(kLargestSkinValue);
  return std::clamp(fraction, -largest, largest);
}

// A resized edge pair: a negative size swaps the edges.
void Normalise(int& low, int& high) {
  if (high < low) std::swap(low, high);
}

// Grows one axis of the box by the fraction, from the fixed edge or around the centre.
void ResizeAxis(int& low, int& high, float fraction, bool fromHigh, bool fromLow) {
  // The sums are worked out in float, as the fraction is; the box's edges are far inside the
  // range where a float holds every int exactly.
  const float size = static_cast<float>(high - low);
  if (fromHigh && fromLow) {
    const int centre = static_cast<int>(size * 0.5f + static_cast<float>(low));
    const float half = static_cast<float>(static_cast<int>(size * fraction)) * 0.5f;
    low = static_cast<int>(static_cast<float>(centre) - half);
    high = static_cast<int>(static_cast<float>(centre) + half);
  } else if (fromHigh) {
    low = static_cast<int>(static_cast<float>(high) - size * fraction);
  } else if (fromLow) {
    high = static_cast<int>(size * fraction + static_cast<float>(low));
  }
  Normalise(low, high);
}

// Selects a new object and puts the old one back and deletes the new one when it goes.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object, bool owned)
      : m_Dc(dc), m_Object(object), m_Owned(owned), m_Old(SelectObject(dc, object)) {}
  ~SelectedObject() {
    SelectObject(m_Dc, m_Old);
    if (m_Owned) DeleteObject(m_Object);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC m_Dc;
  HGDIOBJ m_Object;
  bool m_Owned;
  HGDIOBJ m_Old;
};

}  // namespace

CSkinDrawObject::CSkinDrawObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Draw, false) {}

bool CSkinDrawObject::ParseLine(int index, const std::u16string& line,
                                const SkinParseContext& context) {
  if (index == 0) {
    ParseOptions(line, context);
    return true;
  }
  if (index == 1) ReadGeometry(line, context);
  return false;
}

void CSkinDrawObject::ParseOptions(const std::u16string& line, const SkinParseContext& context) {
  if (StartsWith(line, u"RECT"))
    m_Shape = ShapeRectangle;
  else if (StartsWith(line, u"LINE"))
    m_Shape = ShapeLine;
  else if (StartsWith(line, u"CIRCLE"))
    m_Shape = ShapeEllipse;
  ReadColour(line, u"PENCOLO", m_PenColour);
  ReadColour(line, u"BRUSHCOLO", m_BrushColour);
  int number = 0;
  const SkinReference& reference = context.reference;
  if (NumberAfterDash(line, u"WIDTH", number, reference)) m_PenWidth = number;
  if (NumberAfterDash(line, u"LENGTH", number, reference))
    m_NeedleLength = ScaleSkinX(number, reference.hiRes, reference.hiDpi);
  if (NumberAfterDash(line, u"ALPHA", number, reference))
    m_Opacity = std::clamp(number, 0, 100) * 255 / 100;
  (void)TextAfterDash(line, u"VARIABLEMAX-", m_VariableMax);
  (void)TextAfterDash(line, u"VARIABLEMIN-", m_VariableMin);
  std::u16string direction;
  if (TextAfterDash(line, u"VARIABLEDIRECTION-", direction)) {
    const char16_t* words[4] = {u"UP", u"DOWN", u"LEFT", u"RIGHT"};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
      m_Grow[i] = direction.find(words[i]) != std::u16string::npos;
      any = any || m_Grow[i];
    }
    if (!any) m_DirectionVariable = direction;
  }
  (void)TextAfterDash(line, u"ROTATIONMAX-", m_RotationMax);
  (void)TextAfterDash(line, u"ROTATIONMIN-", m_RotationMin);
  (void)TextAfterDash(line, u"VARIABLE-", m_Variable);
}

float CSkinDrawObject::Evaluate(const std::u16string& text, const SkinPaintContext& context) {
  return EvaluateSkinValue(this, text.c_str(), context.location, context.record,
                           context.daylight ? 1 : 0, nullptr, nullptr);
}

void CSkinDrawObject::Paint(const SkinPaintContext& context) {
  if (!context.dc) return;
  Box box{static_cast<int>(context.origin.left) + m_X, static_cast<int>(context.origin.top) + m_Y,
          0, 0};
  box.right = box.left + (m_Width == Unset ? 0 : m_Width);
  box.bottom = box.top + m_Height;
  bool gauge = !m_Variable.empty() && !m_VariableMax.empty() && !m_VariableMin.empty();
  if (m_Shape == ShapeLine) {
    DrawLine(context.dc, box, LineEnd(box, context));
    return;
  }
  if (gauge) {
    float fraction = Bounded(ValueToFraction(Evaluate(m_Variable, context),
                                             Evaluate(m_VariableMax, context),
                                             Evaluate(m_VariableMin, context), false));
    ResizeBox(box, fraction);
  }
  if (m_Shape == ShapeEllipse)
    DrawEllipse(context.dc, box);
  else
    DrawRectangle(context.dc, box);
}

POINT CSkinDrawObject::LineEnd(const Box& box, const SkinPaintContext& context) {
  int width = box.right - box.left;
  int height = box.bottom - box.top;
  if (!m_Variable.empty() && !m_VariableMax.empty() && !m_VariableMin.empty()) {
    float f = Bounded(ValueToFraction(Evaluate(m_Variable, context),
                                      Evaluate(m_VariableMax, context),
                                      Evaluate(m_VariableMin, context), false));
    return POINT{static_cast<LONG>(static_cast<float>(width) * f + static_cast<float>(box.left)),
                 static_cast<LONG>(static_cast<float>(height) * f + static_cast<float>(box.top))};
  }
  if (!m_DirectionVariable.empty() && m_NeedleLength >= 0) {
    float value = Evaluate(m_DirectionVariable, context);
    float high = Evaluate(m_VariableMax, context);
    float low = Evaluate(m_VariableMin, context);
    double angle = 0.0;
    if (m_RotationMax.empty() || m_RotationMin.empty()) {
      angle = ValueToFraction(value, high, low, false) * 2.0 * std::numbers::pi;
    } else {
      double rotationMax = Evaluate(m_RotationMax, context);
      double rotationMin = Evaluate(m_RotationMin, context);
      if (rotationMax != rotationMin) {
        double span = rotationMax - rotationMin;
        bool wrap = span == 360.0;
        angle = (ValueToFraction(value, high, low, wrap) * span + rotationMin) * std::numbers::pi /
                180.0;
      }
    }
    return POINT{static_cast<LONG>(box.left + static_cast<int>(m_NeedleLength * std::sin(angle))),
                 static_cast<LONG>(box.top - static_cast<int>(m_NeedleLength * std::cos(angle)))};
  }
  return POINT{box.right, box.bottom};
}

void CSkinDrawObject::ResizeBox(Box& box, float fraction) const {
  ResizeAxis(box.top, box.bottom, fraction, m_Grow[Up], m_Grow[Down]);
  ResizeAxis(box.left, box.right, fraction, m_Grow[Left], m_Grow[Right]);
}

int CSkinDrawObject::ScaledPenWidth() const {
  if (ScreenDpi().x <= 0) return m_PenWidth;
  return (m_PenWidth * ScreenDpi().x + 48) / 96;
}

void CSkinDrawObject::DrawLine(HDC dc, const Box& box, POINT end) const {
  if (m_PenColour == NoColour) return;
  SelectedObject pen(dc, CreatePen(PS_SOLID, ScaledPenWidth(), m_PenColour), true);
  MoveToEx(dc, box.left, box.top, nullptr);
  LineTo(dc, end.x, end.y);
}

void CSkinDrawObject::DrawRectangle(HDC dc, const Box& box) const {
  int width = box.right - box.left;
  int height = box.bottom - box.top;
  if (m_BrushColour != NoColour) {
    if (m_Opacity >= 255) {
      HBRUSH brush = CreateSolidBrush(m_BrushColour);
      RECT rect{box.left, box.top, box.right, box.bottom};
      FillRect(dc, &rect, brush);
      DeleteObject(brush);
    } else {
      (void)AlphaFillRect(dc, box.left, box.top, width, height, m_BrushColour, m_Opacity);
    }
  }
  if (m_PenColour == NoColour || m_PenWidth < 1) return;
  SelectedObject pen(dc, CreatePen(PS_SOLID, ScaledPenWidth(), m_PenColour), true);
  POINT corners[5] = {{box.left, box.top},
                      {box.right, box.top},
                      {box.right, box.bottom},
                      {box.left, box.bottom},
                      {box.left, box.top}};
  Polyline(dc, corners, 5);
}

void CSkinDrawObject::DrawEllipse(HDC dc, const Box& box) const {
  if (m_BrushColour != NoColour && m_Opacity < 255)
    (void)AlphaFillRect(dc, box.left, box.top, box.right - box.left, box.bottom - box.top,
                        m_BrushColour, m_Opacity);
  if (m_PenColour == NoColour || m_PenWidth < 1) return;
  SetBkMode(dc, TRANSPARENT);
  SelectedObject pen(dc, CreatePen(PS_SOLID, ScaledPenWidth(), m_PenColour), true);
  bool solid = m_BrushColour != NoColour && m_Opacity >= 255;
  SelectedObject brush(dc, solid ? CreateSolidBrush(m_BrushColour) : GetStockObject(NULL_BRUSH),
                       solid);
  Ellipse(dc, box.left, box.top, box.right, box.bottom);
}

void CSkinDrawObject::DebugPrint(int number) {
  DebugLog(u"Object #%d: Draw %d: position %d,%d  size %d %d", number, m_Shape, m_X, m_Y, m_Width,
           m_Height);
}
