// The custom object's lines and the flow position it writes.
#include "skin/objects/SkinCustomObject.h"

CSkinCustomObject::CSkinCustomObject(CSkinLayout* owner, int lineNumber)
    : CSkinObject(owner, lineNumber, SkinObjectType::Custom, false) {}

bool CSkinCustomObject::ParseLine(int index, const std::u16string& line,
                                  const SkinParseContext& context) {
  // Returning true asks for the next line. The word is looked for anywhere in the command line,
  // and the second line holds the geometry.
  if (index == 0) {
    m_Absolute = line.find(u"ABSOLUTE") != std::u16string::npos;
    return true;
  }
  if (index == 1)
    ReadGeometry(line, context);
  return false;
}

void CSkinCustomObject::Paint(const SkinPaintContext& context) {
  if (!context.flow)
    return;
  // With the origin's left at 100 and m_X at 20, the flow moves to 120, or to 20 when absolute.
  context.flow->x = m_Absolute ? m_X : context.origin.left + m_X;
  context.flow->y = m_Absolute ? m_Y : context.origin.top + m_Y;
}

void CSkinCustomObject::DebugPrint(int number) {
  DebugPrintAs(number, u"Custom");
}
