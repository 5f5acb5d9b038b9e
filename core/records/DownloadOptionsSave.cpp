// The save side of the download options: the updater only reads them; the settings program
// stores them with this code, so both programs share one stored form.
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/records/DownloadOptions.h"
#include "core/settings/OptionsPatch.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

void WriteOrClear(CSettingsFile* file, LPCWSTR keyPath, LPCWSTR name, LPCWSTR text) {
  if (text)
    (void)WriteSettingString(file, keyPath, name, text);
  else if (!file)
    (void)RegClearValue(HKEY_CURRENT_USER, keyPath, name);
}

}  // namespace

void CProxyEntry::Save(CSettingsFile* file, LPCWSTR keyPath, int n) const {
  WCHAR name[32];
  swprintf(name, 32, u"%s%d", NV_PROXY_ADDRESS_VALUE, n);
  if (m_Proxy) (void)WriteSettingString(file, keyPath, name, m_Proxy);
  // A user name is kept even without a password: some proxies ask for a name alone.
  swprintf(name, 32, u"%s%d", NV_PROXY_USER_VALUE, n);
  WriteOrClear(file, keyPath, name, m_UserName);
  // A password stays on its device: settings files travel, and its encoding is no protection.
  if (file) return;
  swprintf(name, 32, u"%s%d", NV_PROXY_PASSWORD_VALUE, n);
  if (!m_HasPassword || !m_Password) {
    WriteOrClear(nullptr, keyPath, name, nullptr);
    return;
  }
  const std::u16string key = ProxyPasswordKey();
  std::unique_ptr<WCHAR[]> stored = EncodeProxyPassword(m_Password, key.c_str());
  if (stored) (void)WriteSettingString(nullptr, keyPath, name, stored.get());
}

void CDownloadOptions::Save(CSettingsFile* file) const {
  for (int n = NV_PROXY_ENTRY_FIRST_NAMED; n < NV_PROXY_ENTRY_COUNT; ++n)
    m_Proxies[n].Save(file, NV_REGISTRY_KEY, n);
  SaveValues(file);
  (void)SaveDwordSetting(m_DownloadTimeoutValue, file, NV_REGISTRY_KEY, (int)m_DownloadTimeout);
}

void CProxyEntry::Name(COptionsPatch* patch, LPCWSTR keyPath, int n) const {
  WCHAR name[32];
  swprintf(name, 32, u"%s%d", NV_PROXY_ADDRESS_VALUE, n);
  if (m_Proxy) patch->Text(keyPath, name, m_Proxy);
  swprintf(name, 32, u"%s%d", NV_PROXY_USER_VALUE, n);
  patch->Text(keyPath, name, m_UserName);  // none removes it
  swprintf(name, 32, u"%s%d", NV_PROXY_PASSWORD_VALUE, n);
  if (!m_HasPassword || !m_Password) {
    patch->Remove(keyPath, name);
    return;
  }
  const std::u16string key = ProxyPasswordKey();
  std::unique_ptr<WCHAR[]> stored = EncodeProxyPassword(m_Password, key.c_str());
  if (stored) patch->Text(keyPath, name, stored.get());
}

bool CDownloadOptions::StoreProxyEntry(int n) const {
  if (n < NV_PROXY_ENTRY_FIRST_NAMED || n >= NV_PROXY_ENTRY_COUNT) return false;
  COptionsPatch patch;
  m_Proxies[n].Name(&patch, NV_REGISTRY_KEY, n);
  return StoreOptionsPatch(patch);
}

void CDownloadOptions::SetDownloadTimeout(DWORD milliseconds) {
  m_DownloadTimeout = milliseconds;
  COptionsPatch patch;
  LPCWSTR name = m_DownloadTimeoutValue.GetName();
  if (!name) return;
  if ((int)milliseconds == m_DownloadTimeoutValue.GetDefault())
    patch.Remove(NV_REGISTRY_KEY, name);
  else
    patch.Number(NV_REGISTRY_KEY, name, milliseconds);
  (void)StoreOptionsPatch(patch);
}
