/*
 * Keeps one handle for all reads and remembers a failed open as well, so a missing key is tried
 * only once.
 */
#include "core/registry/RegReadKey.h"

#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

CRegReadKey::~CRegReadKey() {
  if (m_Key) RegCloseKey(m_Key);
}

HKEY CRegReadKey::Opened() {
  if (m_Tried) return m_Key;
  m_Tried = true;
  if (!m_Path || RegOpenKeyExW(m_Root, m_Path, 0, KEY_READ, &m_Key) != ERROR_SUCCESS)
    m_Key = nullptr;
  return m_Key;
}

bool CRegReadKey::ReadString(LPCWSTR name, std::u16string* text) {
  if (!text) return false;
  // Cleared first, so a failed open leaves no old text.
  text->clear();
  const HKEY key = Opened();
  return key && RegReadStringFromKey(key, name, text);
}
