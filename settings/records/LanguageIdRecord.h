// CLanguageIdRecord: the user-interface language the settings program lets the user choose. The
// other programs only read the id (GetLanguageId); the settings program also stores it, and
// remembers whether it changed so that a page's close stores nothing it did not change.
#pragma once

#include "platform/base/types.h"
#include "platform/locale/locale.h"

class CLanguageIdRecord {
 public:
  CLanguageIdRecord() = default;
  CLanguageIdRecord(const CLanguageIdRecord&) = delete;
  CLanguageIdRecord& operator=(const CLanguageIdRecord&) = delete;

  // LocaleFilename, or the user's default LCID when it is missing; clears the change mark.
  LCID Load();
  // Keeps the id, marks it changed and unloads the language library, so that the next text is
  // loaded in the new language.
  void Set(LCID id);
  // Stores LocaleFilename when it was changed (alone, at once) and clears the change mark.
  void Save();

  [[nodiscard]] LCID GetId() const { return m_Id; }
  [[nodiscard]] bool IsChanged() const { return m_Changed; }

 private:
  LCID m_Id = 0;
  bool m_Changed = false;
};

extern CLanguageIdRecord g_LanguageIdRecord;
