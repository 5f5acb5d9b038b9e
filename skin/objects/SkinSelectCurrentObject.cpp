// The select-current object reads its group width; the painter does the rest.
#include "skin/objects/SkinSelectCurrentObject.h"

#include "skin/geometry/SkinGeometry.h"

CSkinSelectCurrentObject::CSkinSelectCurrentObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::SelectCurrent, false) {}

bool CSkinSelectCurrentObject::ParseLine(int, const std::u16string& line,
                                         const SkinParseContext& context) {
  // A line without a number, or with one beyond the range, is a width of 0.
  m_Width = 0;
  (void)ReadSkinPixelsX(line, m_Width, context.reference);
  return false;
}

void CSkinSelectCurrentObject::DebugPrint(int number) {
  DebugPrintAs(number, u"Select Current");
}
