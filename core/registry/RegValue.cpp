/*
 * Describes single registry values by name and default, and loads or saves them under a key path
 * the caller gives. A load reports through its result whether a stored value was used, and through
 * defaultUsed whether the default took its place. Number loads come in two forms, one that takes a
 * path and one that reads through an open CRegKeyReader. Saving a value equal to its default
 * removes it instead, unless the caller forces the write or saves to a settings file.
 */
#include "core/registry/RegValue.h"

#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

void CRegValue::SetName(LPCWSTR name) {
  // The first name stays until FreeName; later calls and null are ignored.
  if (m_Name || !name) return;
  m_Name = CopyText(name);
}

void CRegValue::FreeName() { m_Name.reset(); }

bool CRegDwordValue::Load(CSettingsFile* source, LPCWSTR keyPath, int* value,
                          bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  DWORD stored = 0;
  // The cast undoes the one in Save: -1 is stored as 4294967295 and comes back as -1.
  if (m_Name && keyPath && RegReadUserDword(source, keyPath, m_Name.get(), &stored)) {
    *value = (int)stored;
    return true;
  }
  *value = m_Default;
  if (defaultUsed) *defaultUsed = true;
  return false;
}

namespace {

// A double is stored as text. Takes the text read (nothing where none was), and gives the
// default where there was none; a text that is no number leaves value as it was.
bool TakeStoredDouble(const std::optional<std::u16string>& text, double fallback, double* value,
                      bool* defaultUsed) {
  // Three outcomes: a number gives true; no text gives false with the default and defaultUsed set;
  // unreadable text gives false with defaultUsed still false, so a caller can tell the last two
  // apart.
  if (!text) {
    *value = fallback;
    if (defaultUsed) *defaultUsed = true;
    return false;
  }
  double read = 0.0;
  const bool ok = ParseDouble(text->c_str(), &read);
  if (ok) *value = read;
  return ok;
}

}  // namespace

bool CRegDoubleValue::Load(LPCWSTR keyPath, double* value, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  std::optional<std::u16string> text;
  std::u16string stored;
  if (m_Name && keyPath && RegReadString(HKEY_CURRENT_USER, keyPath, m_Name.get(), &stored))
    text = std::move(stored);
  return TakeStoredDouble(text, m_Default, value, defaultUsed);
}

bool CRegDwordValue::Load(CRegKeyReader& reader, int* value, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  if (!value) return false;
  DWORD stored = 0;
  if (m_Name && reader.ReadDword(m_Name.get(), &stored)) {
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
  std::optional<std::u16string> text;
  if (m_Name) text = reader.ReadString(m_Name.get());
  return TakeStoredDouble(text, m_Default, value, defaultUsed);
}

// With a default of 5, saving 5 deletes the value, while saving 5 with force writes it.
bool CRegDwordValue::Save(bool force, LPCWSTR keyPath, int value) const {
  if (!m_Name || !keyPath) return false;
  // A value at its default is left out so that a later change of the default reaches it.
  if (!force && value == m_Default)
    return RegDeleteValueByName(HKEY_CURRENT_USER, keyPath, m_Name.get());
  return RegWriteUserDword(nullptr, keyPath, m_Name.get(), (DWORD)value);
}

void CRegStringValue::SetDefault(LPCWSTR text) { m_Default = CopyText(text); }

std::optional<std::u16string> CRegStringValue::Load(LPCWSTR keyPath, bool* defaultUsed) const {
  if (defaultUsed) *defaultUsed = false;
  std::u16string text;
  if (m_Name && keyPath && RegReadString(HKEY_CURRENT_USER, keyPath, m_Name.get(), &text))
    return text;
  if (defaultUsed) *defaultUsed = true;
  // Without a default the result is empty, yet defaultUsed is still true.
  if (!m_Default) return std::nullopt;
  return std::u16string(m_Default.get());
}

bool CRegStringValue::Save(bool force, LPCWSTR keyPath, LPCWSTR text) const {
  // A default is required even with force, as the comparison below reads it.
  if (!m_Name || !keyPath || !text || !m_Default) return false;
  if (!force && wcscmp(text, m_Default.get()) == 0)
    return RegDeleteValueByName(HKEY_CURRENT_USER, keyPath, m_Name.get());
  return RegWriteUserString(nullptr, keyPath, m_Name.get(), text);
}

void CRegStringValue::Free() {
  FreeName();
  m_Default.reset();
}

bool SaveDwordSetting(const CRegDwordValue& descriptor, CSettingsFile* file, LPCWSTR keyPath,
                      int value) {
  LPCWSTR name = descriptor.GetName();
  if (!name || !keyPath) return false;
  // Only the registry leaves a default out. A settings file gets it written, so that the file
  // states the value itself.
  if (!file && value == descriptor.GetDefault())
    return RegClearValue(HKEY_CURRENT_USER, keyPath, name);
  return WriteSettingDword(file, keyPath, name, (DWORD)value);
}
