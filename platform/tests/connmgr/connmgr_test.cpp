// The connection manager, driven through the device's network settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/connmgr/connmgr.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

static_assert(sizeof(PROXY_CONFIG) == 1288, "the proxy extension's record has the handheld's size");


// cbSize carries the handheld's constant, not sizeof, so the tests send the record a handheld
// program would; ConnectedDevice overwrites it to try other sizes. Fields not set here stay zero.
CONNMGR_CONNECTIONINFO Request(const GUID& dest, bool disabled) {
  CONNMGR_CONNECTIONINFO info = {};
  info.cbSize = CONNMGR_CONNECTIONINFO_HANDHELD_SIZE;
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.dwFlags = 0;
  info.dwPriority = CONNMGR_PRIORITY_HIPRIBKGND;
  info.bDisabled = disabled ? TRUE : FALSE;
  info.guidDestNet = dest;
  return info;
}

// Asks by index from 0 upwards until a call returns anything but S_OK, so the names come in index
// order and the result is empty when index 0 already fails.
std::vector<std::u16string> DestinationNames() {
  std::vector<std::u16string> names;
  CONNMGR_DESTINATION_INFO info;
  for (int i = 0; ConnMgrEnumDestinations(i, &info) == S_OK; ++i) names.push_back(info.szDescription);
  return names;
}

TEST(ConnMgr, Destinations) {
  EXPECT_EQ(DestinationNames(), (std::vector<std::u16string>{u"The Internet", u"Work"}));
  CONNMGR_DESTINATION_INFO info;
  ASSERT_EQ(ConnMgrEnumDestinations(0, &info), S_OK);
  EXPECT_TRUE(info.guid == IID_DestNetInternet);
  EXPECT_EQ(ConnMgrEnumDestinations(2, &info), E_FAIL);

  // The setting is split at semicolons and the blanks around a name are dropped: " GPRS Internet "
  // comes back as "GPRS Internet". The next enumeration already sees the new list.
  nvtest::SetDeviceText(u"NetworkDestinations", u"The Internet; GPRS Internet ;Work");
  EXPECT_EQ(DestinationNames(), (std::vector<std::u16string>{u"The Internet", u"GPRS Internet", u"Work"}));
  CONNMGR_DESTINATION_INFO a, b;
  // Asked twice so that an identifier made afresh on each call would show as a difference.
  ASSERT_EQ(ConnMgrEnumDestinations(1, &a), S_OK);
  ASSERT_EQ(ConnMgrEnumDestinations(1, &b), S_OK);
  EXPECT_TRUE(a.guid == b.guid);  // a destination keeps its identifier
  EXPECT_TRUE(a.guid != IID_DestNetInternet);
}

TEST(ConnMgr, ConnectedDevice) {
  nvtest::SetDeviceText(u"Network", u"connected");
  for (bool disabled : {false, true}) {
    CONNMGR_CONNECTIONINFO info = Request(IID_DestNetInternet, disabled);
    HANDLE h = nullptr;
    DWORD status = 0;
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &h, 30000, &status), S_OK);
    EXPECT_EQ(status, (DWORD)CONNMGR_STATUS_CONNECTED);
    ASSERT_NE(h, nullptr);
    // Cleared so that the connected status below has to come from the status call and is not left
    // over from the request.
    status = 0;
    EXPECT_EQ(ConnMgrConnectionStatus(h, &status), S_OK);
    EXPECT_EQ(status, (DWORD)CONNMGR_STATUS_CONNECTED);

    // An open handle reports the network as it is at the call, so it turns to disconnected without
    // being released. The setting is put back because the next pass needs a connected device.
    nvtest::SetDeviceText(u"Network", u"disconnected");
    EXPECT_EQ(ConnMgrConnectionStatus(h, &status), S_OK);
    EXPECT_EQ(status, (DWORD)CONNMGR_STATUS_DISCONNECTED);
    nvtest::SetDeviceText(u"Network", u"connected");

    EXPECT_EQ(ConnMgrReleaseConnection(h, 1), S_OK);
    EXPECT_EQ(ConnMgrReleaseConnection(h, 1), E_INVALIDARG);
  }
  // The record as this build lays it out is accepted too; a short one is not.
  CONNMGR_CONNECTIONINFO info = Request(IID_DestNetCorp, false);
  info.cbSize = sizeof info;
  HANDLE h = nullptr;
  DWORD status = 0;
  ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &h, 30000, &status), S_OK);
  ConnMgrReleaseConnection(h, 1);
  info.cbSize = 32;
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &h, 30000, &status), E_INVALIDARG);
}

TEST(ConnMgr, DisconnectedDeviceAndUnknownDestinations) {
  nvtest::SetDeviceText(u"Network", u"disconnected");
  // Without a network bDisabled chooses the reason given: no path for a live request, connection
  // disabled for a disabled one. The third row passes an extension's identifier, which names no
  // destination.
  struct Case {
    GUID dest;
    bool disabled;
    DWORD status;
  } cases[] = {
      {IID_DestNetInternet, false, CONNMGR_STATUS_NOPATHTODESTINATION},
      {IID_DestNetInternet, true, CONNMGR_STATUS_CONNECTIONDISABLED},
      {IID_ConnPrv_IProxyExtension, false, CONNMGR_STATUS_NOPATHTODESTINATION},
  };
  for (const Case& c : cases) {
    CONNMGR_CONNECTIONINFO info = Request(c.dest, c.disabled);
    // Starts as a non-null marker, so the null check proves that a failed request clears the
    // handle.
    HANDLE h = (HANDLE)1;
    DWORD status = 0;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &h, 5000, &status), E_FAIL);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(status, c.status);
  }
  nvtest::SetDeviceText(u"Network", u"connected");
  CONNMGR_CONNECTIONINFO unknown = Request(IID_ConnPrv_IProxyExtension, false);
  HANDLE h = nullptr;
  DWORD status = 0;
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&unknown, &h, 5000, &status), E_FAIL);
  EXPECT_EQ(status, (DWORD)CONNMGR_STATUS_NOPATHTODESTINATION);
}

TEST(ConnMgr, AutomaticModeAgreesWithItself) {
  // Without settings the host's interfaces decide; request and status tell the same story.
  CONNMGR_CONNECTIONINFO info = Request(IID_DestNetInternet, true);
  HANDLE h = nullptr;
  DWORD status = 0;
  HRESULT hr = ConnMgrEstablishConnectionSync(&info, &h, 5000, &status);
  DWORD size = 0;
  // With a null buffer the query succeeds when there is nothing to list and otherwise reports a
  // short buffer, leaving the bytes needed in size. The branches below hold that size against the
  // request's outcome.
  EXPECT_TRUE(SUCCEEDED(ConnMgrQueryDetailedStatus(nullptr, &size)) ||
              ConnMgrQueryDetailedStatus(nullptr, &size) == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  if (hr == S_OK) {
    EXPECT_EQ(status, (DWORD)CONNMGR_STATUS_CONNECTED);
    EXPECT_GT(size, 0u);
    ConnMgrReleaseConnection(h, 1);
  } else {
    EXPECT_EQ(status, (DWORD)CONNMGR_STATUS_CONNECTIONDISABLED);
    EXPECT_EQ(size, 0u);
  }
}

// Queries twice, first for the size and then for the records, and walks them by pNext. The copies
// are shallow: their pNext still points into storage, so storage must outlive their use, and
// another call with the same vector makes earlier copies stale. An empty list returns before
// storage is touched.
std::vector<CONNMGR_CONNECTION_DETAILED_STATUS> Detailed(std::vector<BYTE>* storage) {
  DWORD size = 0;
  HRESULT hr = ConnMgrQueryDetailedStatus(nullptr, &size);
  std::vector<CONNMGR_CONNECTION_DETAILED_STATUS> out;
  if (size == 0) {
    EXPECT_EQ(hr, S_OK);
    return out;
  }
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  storage->assign(size, 0);
  // One byte too few must be refused. The short count has its own variable so that size keeps the
  // full count for the real query.
  DWORD small = size - 1;
  EXPECT_EQ(ConnMgrQueryDetailedStatus(reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(storage->data()), &small),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(ConnMgrQueryDetailedStatus(reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(storage->data()), &size),
            S_OK);
  for (auto* p = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(storage->data()); p; p = p->pNext)
    out.push_back(*p);
  return out;
}

TEST(ConnMgr, DetailedStatusTellsTheConnectionKind) {
  nvtest::SetDeviceText(u"Network", u"connected");
  std::vector<BYTE> storage;
  auto list = Detailed(&storage);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dwType, (DWORD)CM_CONNTYPE_NIC);
  EXPECT_EQ(list[0].dwConnectionStatus, (DWORD)CONNMGR_STATUS_CONNECTED);

  nvtest::SetDeviceText(u"NetworkType", u"cellular");
  nvtest::SetDeviceText(u"CellularProvider", u"Vodafone UK");
  list = Detailed(&storage);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dwType, (DWORD)CM_CONNTYPE_CELLULAR);
  EXPECT_EQ(std::u16string(list[0].szDescription), u"Vodafone UK");
  EXPECT_TRUE(list[0].dwParams & CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION);

  nvtest::SetDeviceText(u"NetworkType", u"NIC, cellular");
  list = Detailed(&storage);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].dwType, (DWORD)CM_CONNTYPE_NIC);
  EXPECT_EQ(list[1].dwType, (DWORD)CM_CONNTYPE_CELLULAR);

  nvtest::SetDeviceText(u"Network", u"disconnected");
  EXPECT_TRUE(Detailed(&storage).empty());
}

TEST(ConnMgr, ProxyExtension) {
  nvtest::SetDeviceText(u"Network", u"connected");
  CONNMGR_CONNECTIONINFO info = Request(IID_DestNetInternet, false);
  HANDLE h = nullptr;
  DWORD status = 0;
  ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &h, 30000, &status), S_OK);

  PROXY_CONFIG cfg = {};
  cfg.dwType = CONNMGR_FLAG_PROXY_HTTP;
  // No Proxy setting exists yet, so there is nothing to fill in and the message fails.
  EXPECT_EQ(ConnMgrProviderMessage(h, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0, (BYTE*)&cfg, sizeof cfg), E_FAIL);

  nvtest::SetDeviceText(u"Proxy", u"10.1.2.3:8080");
  nvtest::SetDeviceText(u"ProxyBypass", u"<local>");
  // Cleared again so that what is checked below was written by this call. dwType goes in as the
  // kind of proxy wanted.
  cfg = {};
  cfg.dwType = CONNMGR_FLAG_PROXY_HTTP;
  ASSERT_EQ(ConnMgrProviderMessage(h, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0, (BYTE*)&cfg, sizeof cfg), S_OK);
  EXPECT_EQ(cfg.dwType, (DWORD)CONNMGR_FLAG_PROXY_HTTP);
  EXPECT_TRUE(cfg.dwEnable);
  EXPECT_EQ(std::u16string(cfg.szProxyServer), u"10.1.2.3:8080");
  EXPECT_EQ(std::u16string(cfg.szProxyOverride), u"<local>");
  EXPECT_EQ(cfg.szUsername[0], 0);
  EXPECT_EQ(cfg.szPassword[0], 0);

  cfg.dwType = CONNMGR_FLAG_PROXY_WAP;
  // Only an HTTP proxy is configured, so the WAP kind fails. The next two calls keep that kind,
  // yet get other errors: the interface and the record size (100 bytes against 1288) are judged
  // before the kind.
  EXPECT_EQ(ConnMgrProviderMessage(h, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0, (BYTE*)&cfg, sizeof cfg), E_FAIL);
  EXPECT_EQ(ConnMgrProviderMessage(h, &IID_DestNetInternet, nullptr, 0, 0, (BYTE*)&cfg, sizeof cfg), E_NOTIMPL);
  EXPECT_EQ(ConnMgrProviderMessage(h, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0, (BYTE*)&cfg, 100), E_INVALIDARG);
  ConnMgrReleaseConnection(h, 1);
}

}  // namespace
