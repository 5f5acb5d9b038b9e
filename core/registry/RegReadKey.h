// CRegReadKey: one key held open while a caller reads several of its values, each read giving
// exactly what RegReadString gives for that key and name. Opening a key walks
// its path anew every time; a location's alerts or templates read several values of one key in
// a row. The key opens at the first read, as many callers end up reading nothing.
#pragma once

#include <string>

#include "platform/base/types.h"

class CRegReadKey {
 public:
  // Nothing is opened yet; a null path reads as a key that does not open.
  CRegReadKey(HKEY root, LPCWSTR keyPath) : m_Root(root), m_Path(keyPath) {}
  ~CRegReadKey();
  CRegReadKey(const CRegReadKey&) = delete;
  CRegReadKey& operator=(const CRegReadKey&) = delete;

  [[nodiscard]] bool ReadString(LPCWSTR name, std::u16string* text);

 private:
  HKEY Opened();

  HKEY m_Root;
  LPCWSTR m_Path;
  HKEY m_Key = nullptr;
  bool m_Tried = false;
};
