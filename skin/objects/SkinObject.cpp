// The object record every kind shares, and the one place that makes an object of a kind.
#include "skin/objects/SkinObject.h"

#include "core/signalling/Verify.h"
#include "skin/layout/SkinLayout.h"

// Holds what a layout line declared: kind, place in the file and the parameter lines in order. The
// owner must not be null, as GetObjectIndex reads the index base from it. Lines go to ParseLine
// from index 0 upward until it returns false.
CSkinObject::CSkinObject(CSkinLayout* owner, int lineNumber, SkinObjectType type, bool touchOnly)
    : m_Owner(owner), m_LineNumber(lineNumber), m_Type(type), m_TouchOnly(touchOnly) {
  NV_VERIFY(owner != nullptr);
}

bool CSkinObject::ParseLine(int index, const std::u16string& line) {
  // Keeps Lines()[i] equal to parameter line i, with no gaps or repeats.
  NV_VERIFY(index == static_cast<int>(m_Lines.size()));
  m_Lines.push_back(line);
  // A skip-first-forecast object is complete with its command line.
  return m_Type != SkinObjectType::SkipFirstForecast;
}

int CSkinObject::GetObjectIndex() {
  // Negative means not computed yet. Once a result of 0 or more is stored, a later change of the
  // owner's base no longer affects it.
  if (m_ObjectIndex < 0)
    m_ObjectIndex = m_LineNumber + m_Owner->GetIndexBase();
  return m_ObjectIndex;
}

bool CSkinObject::ReadsCommandLine(SkinObjectType type) {
  switch (type) {
    case SkinObjectType::Command:
    case SkinObjectType::SkipFirstForecast:
    case SkinObjectType::SelectForecast:
    case SkinObjectType::Historical:
    case SkinObjectType::Custom:
    case SkinObjectType::Location:
    case SkinObjectType::Time:
    case SkinObjectType::Conditional:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<CSkinObject> CreateSkinObject(CSkinLayout* owner, int lineNumber,
                                              SkinObjectType type, bool touchOnly) {
  return std::make_unique<CSkinObject>(owner, lineNumber, type, touchOnly);
}
