// The custom object (";CUSTOM", ";CUSTOM-ABSOLUTE"): moves the flow position, where the next
// selection group is placed, to a point relative to the origin or to the paint rectangle.
#pragma once

#include "skin/layout/SkinObject.h"

class CSkinCustomObject : public CSkinObject {
 public:
  CSkinCustomObject(CSkinLayout* owner, int lineNumber);

  [[nodiscard]] bool IsAbsolute() const { return m_Absolute; }
  [[nodiscard]] bool PlaceAndPaint(const RECT&, RECT*, bool, bool) override { return true; }
  [[nodiscard]] bool CanPaintHere(const RECT&, const RECT&, RECT*, bool, bool) override { return true; }
  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  bool m_Absolute = false;
};
