// The draw object (";DRAW"): a rectangle, a line or an ellipse in its box. Given weather
// values it becomes a gauge: a bar that grows with a value, a line along the box diagonal, or a
// needle of fixed length turned by a value.
#pragma once

#include <string>

#include "skin/layout/SkinObject.h"

class CSkinDrawObject : public CSkinObject {
 public:
  enum Shape { ShapeRectangle = 0, ShapeLine = 1, ShapeEllipse = 2 };
  static constexpr COLORREF NoColour = static_cast<COLORREF>(-1);

  CSkinDrawObject(CSkinLayout* owner, int lineNumber);

  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] int GetShape() const { return m_Shape; }
  [[nodiscard]] COLORREF PenColour() const { return m_PenColour; }
  [[nodiscard]] COLORREF BrushColour() const { return m_BrushColour; }
  [[nodiscard]] int PenWidth() const { return m_PenWidth; }
  [[nodiscard]] int NeedleLength() const { return m_NeedleLength; }
  [[nodiscard]] int Opacity() const { return m_Opacity; }
  [[nodiscard]] const std::u16string& Variable() const { return m_Variable; }
  [[nodiscard]] const std::u16string& VariableMax() const { return m_VariableMax; }
  [[nodiscard]] const std::u16string& VariableMin() const { return m_VariableMin; }
  [[nodiscard]] const std::u16string& DirectionVariable() const { return m_DirectionVariable; }
  // Up, down, left, right.
  [[nodiscard]] bool Grows(int direction) const { return m_Grow[direction]; }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  struct Box {
    int left, top, right, bottom;
  };

  void ParseOptions(const std::u16string& line, const SkinParseContext& context);
  [[nodiscard]] float Evaluate(const std::u16string& text, const SkinPaintContext& context);
  [[nodiscard]] POINT LineEnd(const Box& box, const SkinPaintContext& context);
  void ResizeBox(Box& box, float fraction) const;
  [[nodiscard]] int ScaledPenWidth() const;
  void DrawLine(HDC dc, const Box& box, POINT end) const;
  void DrawRectangle(HDC dc, const Box& box) const;
  void DrawEllipse(HDC dc, const Box& box) const;

  COLORREF m_PenColour = NoColour;
  COLORREF m_BrushColour = NoColour;
  int m_PenWidth = 1;
  int m_NeedleLength = -1;
  int m_Opacity = 255;
  int m_Shape = ShapeRectangle;
  std::u16string m_Variable, m_VariableMax, m_VariableMin, m_RotationMax, m_RotationMin;
  bool m_Grow[4] = {true, false, false, false};
  std::u16string m_DirectionVariable;
};
