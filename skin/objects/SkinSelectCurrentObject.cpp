// The select-current object reads its group width; the painter does the rest.
#include "skin/objects/SkinSelectCurrentObject.h"

#include "platform/text/wtext.h"
#include "skin/geometry/SkinScale.h"

CSkinSelectCurrentObject::CSkinSelectCurrentObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::SelectCurrent, false) {}

bool CSkinSelectCurrentObject::ParseLine(int, const std::u16string& line,
                                         const SkinParseContext& context) {
  m_Width = ScaleSkinX(_wtoi(line.c_str()), context.reference.hiRes, context.reference.hiDpi);
  return false;
}

void CSkinSelectCurrentObject::DebugPrint(int number) {
  DebugPrintAs(number, u"Select Current");
}
