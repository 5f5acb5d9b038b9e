// The graph object (";GRAPH"): a time chart of the location's forecast in its box, from the
// moment of painting over a span of hours its line chooses: temperature bars and curve, rain
// chance, humidity or pressure curves, a row of icons, over day and night bands.
#pragma once

#include <optional>
#include <string>

#include "skin/layout/SkinObject.h"

class CSkinGraphObject : public CSkinObject {
 public:
  enum Kind { AllCurves = 0, Temperature = 1, Rain = 2, Humidity = 3, Pressure = 4, Icons = 5,
              BandsOnly = 6 };

  CSkinGraphObject(CSkinLayout* owner, int lineNumber);

  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] int GetKind() const { return m_Kind; }
  [[nodiscard]] bool IsHourly() const { return m_Hourly; }
  [[nodiscard]] int SpanHours() const { return m_Span; }
  [[nodiscard]] bool HasBands() const { return m_Bands; }
  [[nodiscard]] COLORREF CurveColour() const { return m_Colour; }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  void ReadGraphLine(std::u16string line, const SkinReference& reference);
  void ReadTimeRange(const std::u16string& line, const SkinReference& reference);

  std::optional<std::u16string> m_Line;
  int m_Kind = Temperature;
  bool m_Hourly = true;
  bool m_Bar = true;
  int m_Span = 24;
  bool m_Bands = true;
  COLORREF m_Colour = 0;
};
