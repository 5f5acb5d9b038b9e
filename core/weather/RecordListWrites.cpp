// The one-change write of record lists.
#include "core/weather/RecordListWrites.h"

#include "core/log/DebugLog.h"
#include "core/signalling/Verify.h"
#include "platform/registry/registry.h"
#include "platform/registry/value_batch.h"

// Entry i of the three vectors describes one value, so each call must append to all of them.
void CRecordListWrites::Write(LPCWSTR name, const std::u16string& text) {
  NV_VERIFY(name != nullptr);
  m_Names.emplace_back(name);
  m_Texts.push_back(text);
  m_Removals.push_back(false);
}

void CRecordListWrites::Remove(LPCWSTR name) {
  NV_VERIFY(name != nullptr);
  m_Names.emplace_back(name);
  // An empty text keeps the indexes in step.
  m_Texts.emplace_back();
  m_Removals.push_back(true);
}

bool CRecordListWrites::Commit(LPCWSTR keyPath) const {
  NV_VERIFY(keyPath != nullptr);
  // Nothing gathered counts as success, and the key is not created.
  if (m_Names.empty()) return true;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    LogMessage(u"Record lists of %s not saved - key not opened", keyPath);
    return false;
  }
  std::vector<nvreg::ValueWrite> writes;
  writes.reserve(m_Names.size());
  for (size_t i = 0; i < m_Names.size(); ++i) {
    // The size is in bytes and includes the closing zero: a text of 3 characters gives 8. The
    // pointers lead into the members, which must stay unchanged until SetValues returns.
    nvreg::ValueWrite write{m_Names[i].c_str(), REG_SZ, reinterpret_cast<const BYTE*>(m_Texts[i].c_str()),
                            static_cast<DWORD>((m_Texts[i].size() + 1) * sizeof(char16_t))};
    write.remove = m_Removals[i];
    writes.push_back(write);
  }
  const LONG result = nvreg::SetValues(key, writes.data(), writes.size());
  // Closed before the result is examined, so a failed write leaves no handle open. The entries
  // stay gathered either way.
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) LogMessage(u"Record lists of %s not saved - error %d", keyPath, (int)result);
  return result == ERROR_SUCCESS;
}
