#include "core/registry/RegValue.h"

#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

void CRegValue::SetName(LPCWSTR name) {
  if (m_Name || !name) return;
  m_Name = CopyText(name);
}

void CRegValue::FreeName() {
  delete[] m_Name;
  m_Name = nullptr;
}

bool CRegDwordValue::Load(CSettingsFile* source, LPCWSTR keyPath, int* value,
                          bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  DWORD stored = 0;
  if (m_Name && keyPath && RegReadUserDword(source, keyPath, m_Name, &stored)) {
    *value = (int)stored;
    return true;
  }
  *value = m_Default;
  if (defaultUsed) *defaultUsed = true;
  return false;
}

namespace {

// A double is stored as text. Takes the text read (null where none was), and gives the default
// where there was none; a text that is no number leaves value as it was.
bool TakeStoredDouble(WCHAR* text, double fallback, double* value, bool* defaultUsed) {
  if (!text) {
    *value = fallback;
    if (defaultUsed) *defaultUsed = true;
    return false;
  }
  double read = 0.0;
  const bool ok = ParseDouble(text, &read);
  delete[] text;
  if (ok) *value = read;
  return ok;
}

}  // namespace

bool CRegDoubleValue::Load(LPCWSTR keyPath, double* value, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  WCHAR* text = nullptr;
  if (!m_Name || !keyPath || !RegReadString(HKEY_CURRENT_USER, keyPath, m_Name, &text))
    text = nullptr;
  return TakeStoredDouble(text, m_Default, value, defaultUsed);
}

bool CRegDwordValue::Load(CRegKeyReader& reader, int* value, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  DWORD stored = 0;
  if (m_Name && reader.ReadDword(m_Name, &stored)) {
    *value = (int)stored;
    return true;
  }
  *value = m_Default;
  if (defaultUsed) *defaultUsed = true;
  return false;
}

bool CRegDoubleValue::Load(CRegKeyReader& reader, double* value, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  WCHAR* text = m_Name ? reader.ReadString(m_Name) : nullptr;
  return TakeStoredDouble(text, m_Default, value, defaultUsed);
}

bool CRegDwordValue::Save(bool force, LPCWSTR keyPath, int value) const {
  if (!m_Name || !keyPath) return false;
  // A value at its default is left out so that a later change of the default reaches it.
  if (!force && value == m_Default) return RegDeleteValueByName(HKEY_CURRENT_USER, keyPath, m_Name);
  return RegWriteUserDword(nullptr, keyPath, m_Name, (DWORD)value);
}

void CRegStringValue::SetDefault(LPCWSTR text) {
  delete[] m_Default;
  m_Default = CopyText(text);
}

WCHAR* CRegStringValue::Load(LPCWSTR keyPath, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  WCHAR* text = nullptr;
  if (m_Name && keyPath && RegReadString(HKEY_CURRENT_USER, keyPath, m_Name, &text) && text)
    return text;
  if (defaultUsed) *defaultUsed = true;
  return CopyText(m_Default);
}

bool CRegStringValue::Save(bool force, LPCWSTR keyPath, LPCWSTR text) const {
  if (!m_Name || !keyPath || !text || !m_Default) return false;
  if (!force && wcscmp(text, m_Default) == 0)
    return RegDeleteValueByName(HKEY_CURRENT_USER, keyPath, m_Name);
  return RegWriteUserString(nullptr, keyPath, m_Name, text);
}

void CRegStringValue::Free() {
  FreeName();
  delete[] m_Default;
  m_Default = nullptr;
}
