/*
 * Reads values of one key from one of three places, chosen when the reader is built: a settings
 * source, the open registry key, or a copy of all its values in memory. The two Read methods send
 * a source's reads to the option wrappers and the others through Query, which hides whether the
 * bytes come from the copy or the live key. They then check the type themselves, so Query hands
 * out raw bytes only.
 */
#include "core/registry/RegKeyReader.h"

#include <cstring>

#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Most values are short texts: one query with this much room usually reads them whole.
const DWORD kFirstReadBytes = 1024;

}  // namespace

CRegKeyReader::CRegKeyReader(CSettingsFile* source, LPCWSTR keyPath, bool snapshot)
    : m_Source(source), m_KeyPath(keyPath ? keyPath : u""), m_Key(nullptr), m_Snapshot(false) {
  // With a source or without a path no key is opened, and m_Key stays null; Query then finds
  // nothing.
  if (source || !keyPath) return;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &m_Key) != ERROR_SUCCESS) {
    m_Key = nullptr;
    return;
  }
  // The copy replaces the handle, which is closed at once and set to null so that the destructor
  // does not close it again. m_Snapshot is set only here, after a successful open.
  if (snapshot) {
    TakeSnapshot();
    RegCloseKey(m_Key);
    m_Key = nullptr;
    m_Snapshot = true;
  }
}

bool CRegKeyReader::KeyExists(CSettingsFile* source, LPCWSTR keyPath) {
  if (!keyPath) return false;
  if (source) return source->HasSection(keyPath);
  HKEY key = nullptr;
  // A key that exists but may not be opened for reading also counts as absent.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

CRegKeyReader::~CRegKeyReader() {
  if (m_Key) RegCloseKey(m_Key);
}

void CRegKeyReader::TakeSnapshot() {
  std::vector<BYTE> data(kFirstReadBytes);
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    // RegEnumValueW overwrites both lengths with what it found, so they must be set to the buffer
    // sizes again for each value.
    DWORD nameLength = 256;
    DWORD type = 0;
    DWORD size = (DWORD)data.size();
    LONG rc = RegEnumValueW(m_Key, index, name, &nameLength, nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      // A longer name or longer data than the buffers hold: read this one again, larger.
      std::vector<WCHAR> longName(nameLength + 1 > 256 ? nameLength + 1 : 16384);
      // The buffer never shrinks, so later values of the same size fit at the first try.
      data.resize(size > data.size() ? size : data.size());
      nameLength = (DWORD)longName.size();
      size = (DWORD)data.size();
      rc = RegEnumValueW(m_Key, index, longName.data(), &nameLength, nullptr, &type, data.data(),
                         &size);
      if (rc != ERROR_SUCCESS) break;
      m_Values.push_back({std::u16string(longName.data(), nameLength), type,
                          std::vector<BYTE>(data.begin(), data.begin() + size)});
      continue;
    }
    // The end of the list and a real error both stop here; the values collected so far are kept.
    if (rc != ERROR_SUCCESS) break;
    m_Values.push_back({std::u16string(name, nameLength), type,
                        std::vector<BYTE>(data.begin(), data.begin() + size)});
  }
}

bool CRegKeyReader::Query(LPCWSTR name, DWORD* type, std::vector<BYTE>* data) {
  if (!name) return false;
  if (m_Snapshot) {
    for (const Value& value : m_Values) {
      // Registry value names ignore case, so the copy has to be searched the same way.
      if (_wcsicmp(value.name.c_str(), name) != 0) continue;
      *type = value.type;
      *data = value.data;
      return true;
    }
    return false;
  }
  if (!m_Key) return false;
  BYTE first[kFirstReadBytes];
  DWORD size = sizeof first;
  LONG rc = RegQueryValueExW(m_Key, name, nullptr, type, first, &size);
  if (rc == ERROR_SUCCESS) {
    data->assign(first, first + size);
    return true;
  }
  if (rc != ERROR_MORE_DATA) return false;
  // The failed call left the needed byte count in size.
  data->resize(size);
  rc = RegQueryValueExW(m_Key, name, nullptr, type, data->data(), &size);
  if (rc != ERROR_SUCCESS) return false;
  // The value may have become shorter between the two calls, so only the bytes really read are
  // kept.
  data->resize(size);
  return true;
}

bool CRegKeyReader::ReadDword(LPCWSTR name, DWORD* value) {
  if (!value) return false;
  if (m_Source) return RegReadUserDword(m_Source, m_KeyPath.c_str(), name, value);
  DWORD type = 0;
  std::vector<BYTE> data;
  // On failure the caller's value is left untouched.
  if (!Query(name, &type, &data) || type != REG_DWORD || data.size() != sizeof(DWORD))
    return false;
  memcpy(value, data.data(), sizeof(DWORD));
  return true;
}

std::optional<std::u16string> CRegKeyReader::ReadString(LPCWSTR name) {
  if (m_Source) {
    std::u16string text;
    if (!RegReadUserString(m_Source, m_KeyPath.c_str(), name, &text)) return std::nullopt;
    return text;
  }
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!Query(name, &type, &data) || type != REG_SZ) return std::nullopt;
  // Whole characters only; the text ends at its first NUL or with the value.
  std::u16string text(data.size() / sizeof(WCHAR), u'\0');
  if (!text.empty()) memcpy(text.data(), data.data(), text.size() * sizeof(WCHAR));
  // c_str() ends in a NUL even if the stored bytes do not, so the count stops in time. Eight bytes
  // holding A, B and two NULs become four characters, then two.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}
