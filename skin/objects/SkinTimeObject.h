// The time object (";TIME"): the present time, or a part of the present date, in the device's or
// the location's local time. The words of its own command line choose what it shows; it ignores
// the weather record, and its layout is repainted every minute.
#pragma once

#include <string>

#include "skin/layout/SkinObject.h"

class CSkinTimeObject : public CSkinObject {
 public:
  CSkinTimeObject(CSkinLayout* owner, int lineNumber);

  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] const std::u16string& FormatText() const { return m_Format; }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  std::u16string m_Format;
};

// The text a time object's command line asks for, of the time given.
[[nodiscard]] std::u16string FormatSkinTime(const std::u16string& format, const SYSTEMTIME& time);
