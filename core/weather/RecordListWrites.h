// CRecordListWrites: the values of a location's record lists gathered and written in one change
// of the registry. A list is many values (WD001, WD002, ...); written one by one, an updater
// stopped midway left a list half new and half old, which the console then showed as one.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class CRecordListWrites {
 public:
  // The value's text, or its removal.
  void Write(LPCWSTR name, const std::u16string& text);
  void Remove(LPCWSTR name);
  [[nodiscard]] size_t Count() const { return m_Names.size(); }
  // Writes everything gathered into HKEY_CURRENT_USER\keyPath (made when missing), all or none.
  [[nodiscard]] bool Commit(LPCWSTR keyPath) const;

 private:
  std::vector<std::u16string> m_Names;
  std::vector<std::u16string> m_Texts;
  std::vector<bool> m_Removals;
};
