// The text object (";TEXT"): one text with keywords, replaced by values of the location and
// record being painted, drawn with the object's style at its place. The most common object of
// a skin; headings and conditions use it as the context of their evaluations too.
#pragma once

#include "skin/layout/SkinObject.h"

class CSkinTextObject : public CSkinObject {
 public:
  CSkinTextObject(CSkinLayout* owner, int lineNumber);

  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] const std::u16string& Text() const { return m_Text; }
  [[nodiscard]] const std::u16string& SecondText() const { return m_SecondText; }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  std::u16string m_Text;
  std::u16string m_SecondText;
};
