// One object of a skin layout, as read from the file: its kind, where it was opened and the
// parameter lines it was given. The painting side of each kind builds on this record, so the
// reader and the painter agree on what an object is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skin/objects/SkinObjectType.h"

class CSkinLayout;

class CSkinObject {
 public:
  CSkinObject(CSkinLayout* owner, int lineNumber, SkinObjectType type, bool touchOnly);
  virtual ~CSkinObject() = default;
  CSkinObject(const CSkinObject&) = delete;
  CSkinObject& operator=(const CSkinObject&) = delete;

  [[nodiscard]] SkinObjectType TypeId() const { return m_Type; }
  [[nodiscard]] bool IsTouchOnly() const { return m_TouchOnly; }
  [[nodiscard]] int LineNumber() const { return m_LineNumber; }
  [[nodiscard]] CSkinLayout* Owner() const { return m_Owner; }

  // Takes parameter line `index` of the object; true while the object accepts further lines.
  [[nodiscard]] virtual bool ParseLine(int index, const std::u16string& line);

  // The lines the object was given, in order (the command line first for kinds that read it).
  [[nodiscard]] const std::vector<std::u16string>& Lines() const { return m_Lines; }

  // The object's name in touch targets and presses: its line number plus the owner layout's
  // index base, computed once.
  [[nodiscard]] int GetObjectIndex();
  [[nodiscard]] bool HasIndex(int index) { return index == GetObjectIndex(); }

  // Whether the command line itself is the object's first parameter line.
  [[nodiscard]] static bool ReadsCommandLine(SkinObjectType type);

 private:
  CSkinLayout* m_Owner;
  int m_LineNumber;
  int m_ObjectIndex = -1;
  SkinObjectType m_Type;
  bool m_TouchOnly;
  std::vector<std::u16string> m_Lines;
};

// The object of a kind, owned by the caller.
[[nodiscard]] std::unique_ptr<CSkinObject> CreateSkinObject(CSkinLayout* owner, int lineNumber,
                                                           SkinObjectType type, bool touchOnly);
