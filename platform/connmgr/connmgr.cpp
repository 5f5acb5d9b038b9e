// The connection manager over the device's network model.
#include "platform/connmgr/connmgr.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/connmgr/device_network.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kobject.h"

namespace {

// What a connection handle stands for. ConnMgrEstablishConnectionSync creates one; the release,
// status and provider message calls look a handle up as this type and answer E_INVALIDARG when
// that yields nothing. It holds no connection state: whether the device is connected is asked of
// the network model on each call, so the status may change while a handle stays open.
class ConnectionObject : public nvk::KObject {
 public:
  explicit ConnectionObject(const GUID& dest) : destination(dest) {}
  const GUID destination;
};

// FNV-1a over the name's characters, spread into a GUID of the "name-based" form, so a
// destination named in the settings keeps one identifier.
GUID GuidFromName(const std::u16string& name) {
  // Two 64-bit hashes run over the same characters with different seeds and multipliers. Changing
  // any constant or step changes the identifiers of destinations named in the settings, and one a
  // program has kept would no longer be known.
  uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull ^ 0x9E3779B97F4A7C15ull;
  for (char16_t c : name) {
    h1 = (h1 ^ c) * 1099511628211ull;
    h2 = (h2 ^ (c + 0x55u)) * 1469598103934665603ull;
  }
  GUID g;
  g.Data1 = (uint32_t)(h1 >> 32);
  g.Data2 = (uint16_t)(h1 >> 16);
  // Keeps 12 hash bits and puts version 5 in the top four: 0xABCD becomes 0x5BCD.
  g.Data3 = (uint16_t)((h1 & 0x0FFF) | 0x5000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = (uint8_t)(h2 >> (8 * i));
  // Sets the top two bits to binary 10, the standard GUID variant (0xFF becomes 0xBF). It has to
  // follow the loop, which writes this byte.
  g.Data4[0] = (uint8_t)((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

// The match is exact, case included: "work" gets a hashed identifier, not IID_DestNetCorp.
// Enumeration and the check of a request both come through here, so they agree.
GUID DestinationGuid(const std::u16string& name) {
  if (name == u"The Internet") return IID_DestNetInternet;
  if (name == u"Work") return IID_DestNetCorp;
  return GuidFromName(name);
}

bool KnownDestination(const GUID& g) {
  for (const std::u16string& name : nvnetdev::Destinations()) {
    if (DestinationGuid(name) == g) return true;
  }
  return false;
}

// count is in characters with the terminator and must be at least 1, since count - 1 would wrap at
// 0. Longer text is cut: 200 characters into 128 leave 127 and the terminator.
void CopyText(TCHAR* dst, size_t count, const std::u16string& text) {
  size_t n = text.size() < count - 1 ? text.size() : count - 1;
  memcpy(dst, text.data(), n * sizeof(TCHAR));
  dst[n] = 0;
}

}  // namespace

HRESULT ConnMgrEnumDestinations(int nIndex, CONNMGR_DESTINATION_INFO* pDestInfo) {
  if (!pDestInfo || nIndex < 0) return E_INVALIDARG;
  std::vector<std::u16string> names = nvnetdev::Destinations();
  // The list is read anew on each call, so an index may name another destination once the settings
  // change.
  if ((size_t)nIndex >= names.size()) return E_FAIL;
  memset(pDestInfo, 0, sizeof *pDestInfo);
  pDestInfo->guid = DestinationGuid(names[(size_t)nIndex]);
  CopyText(pDestInfo->szDescription, CONNMGR_MAX_DESC, names[(size_t)nIndex]);
  pDestInfo->fSecure = names[(size_t)nIndex] == u"Work" ? TRUE : FALSE;
  return S_OK;
}

HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection,
                                       DWORD, DWORD* pdwStatus) {
  if (!pConnInfo || !phConnection || !pdwStatus) return E_INVALIDARG;
  // Arguments refused up to here leave both outputs untouched; later failures set a null handle
  // and a status.
  if (pConnInfo->cbSize < CONNMGR_CONNECTIONINFO_HANDHELD_SIZE) return E_INVALIDARG;
  *phConnection = nullptr;
  // Tested before connectivity, so an unknown destination gives the same status whether or not the
  // device is connected.
  if (!(pConnInfo->dwParams & CONNMGR_PARAM_GUIDDESTNET) || !KnownDestination(pConnInfo->guidDestNet)) {
    *pdwStatus = CONNMGR_STATUS_NOPATHTODESTINATION;
    return E_FAIL;
  }
  if (!nvnetdev::CurrentNetwork().connected) {
    *pdwStatus = pConnInfo->bDisabled ? CONNMGR_STATUS_CONNECTIONDISABLED : CONNMGR_STATUS_NOPATHTODESTINATION;
    return E_FAIL;
  }
  HANDLE h = nvk::NewHandle(new ConnectionObject(pConnInfo->guidDestNet));
  if (!h) {
    *pdwStatus = CONNMGR_STATUS_NORESOURCES;
    return E_OUTOFMEMORY;
  }
  *phConnection = h;
  *pdwStatus = CONNMGR_STATUS_CONNECTED;
  return S_OK;
}

HRESULT ConnMgrReleaseConnection(HANDLE hConnection, LONG) {
  ConnectionObject* c = nvk::RefHandleAs<ConnectionObject>(hConnection);
  if (!c) return E_INVALIDARG;
  // The reference served only to prove the handle's type; without that check, this call would
  // close kernel handles of other kinds.
  c->Release();
  nvk::CloseKernelHandle(hConnection);
  return S_OK;
}

HRESULT ConnMgrConnectionStatus(HANDLE hConnection, DWORD* pdwStatus) {
  if (!pdwStatus) return E_INVALIDARG;
  ConnectionObject* c = nvk::RefHandleAs<ConnectionObject>(hConnection);
  if (!c) return E_INVALIDARG;
  c->Release();
  *pdwStatus = nvnetdev::CurrentNetwork().connected ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
  return S_OK;
}

HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* pStatusBuffer,
                                   DWORD* pcbBufferSize) {
  if (!pcbBufferSize) return E_INVALIDARG;
  // One snapshot feeds both the sizing and the writing pass. A caller's next call takes a new one,
  // so the size needed may have grown in between.
  nvnetdev::NetworkState net = nvnetdev::CurrentNetwork();
  struct Entry {
    DWORD type, subtype;
    std::u16string description, adapter;
  };
  std::vector<Entry> entries;
  if (net.connected) {
    if (net.nic) {
      // A forced "connected" can leave no host interface to name, hence the fallback.
      std::u16string adapter = net.adapters.empty() ? std::u16string(u"NIC") : net.adapters.front();
      entries.push_back({CM_CONNTYPE_NIC, CM_CONNSUBTYPE_NIC_ETHERNET, u"Network card", adapter});
    }
    if (net.cellular)
      entries.push_back({CM_CONNTYPE_CELLULAR, CM_CONNSUBTYPE_CELLULAR_GPRS, net.provider, u"Cellular Line"});
    if (net.pc)
      entries.push_back({CM_CONNTYPE_PC, CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH, u"Desktop pass-through", u"USB"});
  }
  size_t need = 0;
  for (const Entry& e : entries) {
    need += sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
    need += (e.description.size() + 1 + e.adapter.size() + 1) * sizeof(TCHAR);
    // Rounds up so that the next record is aligned: with an alignment of 8, 150 becomes 152. The
    // writing loop below must advance by the same steps, or it would overrun the size checked
    // here.
    need = (need + alignof(CONNMGR_CONNECTION_DETAILED_STATUS) - 1) & ~(alignof(CONNMGR_CONNECTION_DETAILED_STATUS) - 1);
  }
  if (!pStatusBuffer || *pcbBufferSize < need) {
    *pcbBufferSize = (DWORD)need;
    return need == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  *pcbBufferSize = (DWORD)need;
  BYTE* base = reinterpret_cast<BYTE*>(pStatusBuffer);
  size_t at = 0;
  CONNMGR_CONNECTION_DETAILED_STATUS* prev = nullptr;
  SYSTEMTIME now;
  GetSystemTime(&now);
  for (const Entry& e : entries) {
    auto* rec = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(base + at);
    // Also leaves pNext null, which ends the list at the last record.
    memset(rec, 0, sizeof *rec);
    at += sizeof *rec;
    TCHAR* desc = reinterpret_cast<TCHAR*>(base + at);
    CopyText(desc, e.description.size() + 1, e.description);
    at += (e.description.size() + 1) * sizeof(TCHAR);
    TCHAR* adapter = reinterpret_cast<TCHAR*>(base + at);
    CopyText(adapter, e.adapter.size() + 1, e.adapter);
    at += (e.adapter.size() + 1) * sizeof(TCHAR);
    at = (at + alignof(CONNMGR_CONNECTION_DETAILED_STATUS) - 1) & ~(alignof(CONNMGR_CONNECTION_DETAILED_STATUS) - 1);
    rec->dwVer = CONNMGRDETAILEDSTATUS_VERSION;
    rec->dwParams = CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE |
                    CONNMGRDETAILEDSTATUS_PARAM_DESTNET | CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION |
                    CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME | CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS |
                    CONNMGRDETAILEDSTATUS_PARAM_LASTCONNECT;
    rec->dwType = e.type;
    rec->dwSubtype = e.subtype;
    rec->guidDestNet = IID_DestNetInternet;
    rec->szDescription = desc;
    rec->szAdapterName = adapter;
    rec->dwConnectionStatus = CONNMGR_STATUS_CONNECTED;
    rec->LastConnectTime = now;
    // The links and text pointers are absolute addresses into the caller's buffer, so a copy of it
    // elsewhere still points here.
    if (prev) prev->pNext = rec;
    prev = rec;
  }
  return S_OK;
}

HRESULT ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD*, DWORD,
                               DWORD, BYTE* pParams, ULONG cbParamSize) {
  if (!pguidProvider) return E_INVALIDARG;
  // Comes before the handle check: another provider gets E_NOTIMPL even with a bad handle.
  if (*pguidProvider != IID_ConnPrv_IProxyExtension) return E_NOTIMPL;
  if (!pParams || cbParamSize < sizeof(PROXY_CONFIG)) return E_INVALIDARG;
  ConnectionObject* c = nvk::RefHandleAs<ConnectionObject>(hConnection);
  if (!c) return E_INVALIDARG;
  c->Release();
  PROXY_CONFIG* cfg = reinterpret_cast<PROXY_CONFIG*>(pParams);
  if (cfg->dwType != CONNMGR_FLAG_PROXY_HTTP) return E_FAIL;
  nvnetdev::DeviceProxy proxy = nvnetdev::CurrentDeviceProxy();
  if (proxy.server.empty()) return E_FAIL;
  // The buffer is both request and answer, so the type is saved before the clearing, which also
  // blanks the user name and password.
  DWORD type = cfg->dwType;
  memset(cfg, 0, sizeof *cfg);
  cfg->dwType = type;
  cfg->dwEnable = TRUE;
  CopyText(cfg->szProxyServer, CMPROXY_PROXYSERVER_MAXSIZE, proxy.server);
  CopyText(cfg->szProxyOverride, CMPROXY_PROXYOVERRIDE_MAXSIZE, proxy.bypass);
  return S_OK;
}
