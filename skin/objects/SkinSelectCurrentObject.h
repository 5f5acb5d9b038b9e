// The select-current object (";CURRENT"): the objects after it show the current conditions,
// placed at the flow position; its width is the width of that group.
#pragma once

#include "skin/layout/SkinObject.h"

class CSkinSelectCurrentObject : public CSkinObject {
 public:
  CSkinSelectCurrentObject(CSkinLayout* owner, int lineNumber);
  void DebugPrint(int number) override;

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;
};
