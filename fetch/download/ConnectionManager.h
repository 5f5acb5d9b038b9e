// The updater's connection manager: the device's destinations, bringing a connection up,
// releasing it, and the procedure that finds or brings up a working internet connection before
// a download run.
//
// A connection only counts when real pages can be fetched through it: behind a proxy, a
// hotspot's login page or a carrier's gateway a connection may exist and still not work. So
// every candidate is checked by fetching fixed check pages, and when that fails the other user
// agents and the other proxy entries of the download options are tried until one combination
// works; that one stays selected (and stored) for this run and the next ones.
//
// The manager is the updater's connection state: it answers the connection queries from the
// device's connections (registered as the program's state when it is constructed).
#pragma once

#include "core/update/ConnectionState.h"
#include "platform/base/types.h"
#include "platform/connmgr/connmgr.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/kernel.h"

// Connection (destination) types.
#define NV_CONNECTION_CELLULAR 1
#define NV_CONNECTION_NIC 2
#define NV_CONNECTION_BLUETOOTH 3
#define NV_CONNECTION_UNIMODEM 4
#define NV_CONNECTION_VPN 5
#define NV_CONNECTION_PROXY 6
#define NV_CONNECTION_PC 7

#define NV_MAX_DESTINATIONS 16

// The check pages, in the order they are probed. Each is a text value of the product key with
// the built-in page as its default; the first two must answer with exactly one character.
#define NV_CHECK_PAGE_COUNT 4
LPCWSTR GetConnectionCheckPageValueName(int index);
LPCWSTR GetDefaultConnectionCheckPage(int index);

// The log name of a connection type ("Cellular", "NIC", ..., "Unknown").
LPCWSTR GetConnectionTypeName(int type);

struct CConnectionDestination {
  CONNMGR_DESTINATION_INFO info;
  BYTE enabled;
  int type;
  BYTE changed;  // nothing in the updater sets it
};

class CConnectionManager : public CConnectionState {
 public:
  CConnectionManager();
  ~CConnectionManager() override;

  // True when a working internet connection is available (found, brought up, or reachable
  // without the connection manager); manual selects the rules of a manual update. Every step and
  // probe of the set-up ends by the deadline, the set-up's share of its run (CRunDeadline): once
  // it has passed the set-up gives up.
  bool EstablishConnection(bool manual, const Deadline& deadline);

  // Whether an automatic update has anything to fetch now (logReasons: with the reasons in the
  // log). An automatic update asks it before it keeps or brings up a cellular connection. The
  // download run, a floor above, answers it; the shell hands its answer over at start. Without
  // one, an automatic update counts as having something to fetch.
  typedef bool (*AutomaticWorkCheck)(bool logReasons);
  void SetAutomaticWorkCheck(AutomaticWorkCheck check) { m_AutomaticWorkCheck = check; }

  // Brings up the first destination of the type (with a name: the first of that type whose
  // description is that name). True when it is connected. The wait ends by the deadline.
  bool ConnectToNetworkOfThisType(int type, LPCWSTR name, const Deadline& deadline);
  // Looks, without dialling anything, for a destination that is connected already; the first
  // one found becomes the held connection. Each query waits no longer than the deadline.
  bool AreAnyConnectionsConnected(const Deadline& deadline);
  // Releases the held connection.
  void ReleaseConnection();
  // Asks the connection's proxy extension for its HTTP proxy (diagnostic only); true when it
  // reports one.
  bool DoesConnectionNeedProxy(HANDLE connection);

  // The status cache: refreshed when asked to, when nothing is cached or when the cached time
  // is stale. Always succeeds. attempt counts the caller's tries from 1.
  bool GetCurrentConnectionStatus(bool refresh, int attempt = 1);
  void ClearConnectionStatus();

  // Probes the check pages in order until one works (with tryAllPages; otherwise the first
  // only). A time-out below 1 means DownloadTimeout_ms; at most 20000 ms. *blocked tells that a
  // page came back as something else (a hotspot's or proxy's page) or was refused,
  // *proxyAuthentication that a proxy asked for credentials. Each probe ends by its time-out and
  // by the deadline; no page is probed once the deadline has passed.
  bool CheckExistingConnection(bool tryAllPages, int timeoutMs, LPCWSTR userAgent, BYTE* blocked,
                               BYTE* proxyAuthentication, const Deadline& deadline);
  // Fetches one page through the selected proxy entry; true when it answered 200 with the
  // expected length (any length when expectedLength is 0 or below) and its whole body came
  // before its time-out and the deadline.
  bool ProbeURL(LPCWSTR url, int expectedLength, int timeoutMs, LPCWSTR userAgent, BYTE* blocked,
                BYTE* proxyAuthentication, const Deadline& deadline);
  // Tries the user-agent kinds 1 and 2 (2 only when 1 was blocked); the one that works is stored
  // for the connection kind.
  bool TryDifferentBrowserNames(bool cellular, bool tryAllPages, const Deadline& deadline);
  // Tries the proxy entries 0 to 5 while the deadline lasts; the one that works stays selected
  // and stored.
  bool TryDifferentProxies(bool cellular, bool tryBrowserNames, const Deadline& deadline);

  // Reads the destinations of the connection manager and their Connections settings. Done once
  // by the first call that needs them; again when called.
  void EnumerateDestinations();
  int GetDestinationCount();
  const CConnectionDestination* GetDestination(int index);

  // Connection queries, answered from the device's connections.
  bool IsNetworkConnected() override;
  bool IsNICConnectionActive() override;
  bool IsCellularConnectionActive() override;
  bool GetCurrentCellularProvider(WCHAR* buffer, int length) override;

  // Whether this run brought a connection up and still holds it.
  bool IsConnectionHeld() const { return m_ConnectionHeld != 0; }
  HANDLE GetHeldConnection() const { return m_Connection; }
  DWORD GetLastStatus() const { return m_LastStatus; }
  DWORD GetPriority() const { return m_Priority; }
  bool NeedsProxy() const { return m_NeedsProxy != 0; }

  // Back to what a new process has: the device it knew is gone (tests run case after case on
  // new devices in one process). The connection it held went with that device.
  void ForgetDevice();

 private:
  void EnsureDestinations();
  bool RequestDestination(const CConnectionDestination& destination, DWORD pass,
                          const Deadline& deadline);
  void WriteChangedDestinations();
  // The checks after a network came up; network names it in the failure line ("PC", "wired").
  bool ConfirmNewConnection(LPCWSTR network, const Deadline& deadline);
  // The success line of a check of a connection that was there already, naming its kind.
  void LogConfirmedExistingConnection();

  // Whether an automatic update has anything to fetch; null counts as yes.
  [[nodiscard]] bool HasAutomaticWork() const;

  AutomaticWorkCheck m_AutomaticWorkCheck = nullptr;
  CRITICAL_SECTION m_StatusLock;
  void* m_StatusCache;  // placeholder: no detailed status is kept
  BYTE m_StatusCached;
  SYSTEMTIME m_StatusTime;  // UTC
  DWORD m_RequestPass;
  HANDLE m_Connection;
  DWORD m_LastStatus;
  BYTE m_NeedsProxy;
  LONG m_ReleaseCache;
  DWORD m_Priority;
  PROXY_CONFIG m_ProxyConfig;
  CConnectionDestination m_Destinations[NV_MAX_DESTINATIONS];
  int m_DestinationCount;
  bool m_DestinationsRead;
  BYTE m_ConnectionHeld;
};

// The updater's connection manager.
extern CConnectionManager g_ConnectionManager;
