/*
 * Finds or brings up a working internet connection and proves it by fetching check pages.
 * EstablishConnection drives the rest: it looks for a connection that is already up, asks the
 * connection manager for PC, NIC and then cellular networks, and tests the result with
 * CheckExistingConnection. When a test fails, browser names and proxy entries may be tried in
 * turn; a proxy entry is switched in the shared download options, from which FetchPage reads it,
 * so it must be selected before the probe. At most one connection handle is kept, in m_Connection,
 * and a new one replaces it only after ReleaseConnection. A deadline passed down from the caller
 * bounds the steps.
 */
#include "fetch/download/ConnectionManager.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "platform/base/device_reset.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"

CConnectionManager g_ConnectionManager;

namespace {

// The bool exists only so that its initializer registers the reset. It stands after
// g_ConnectionManager in the same file, so the object is constructed before the registration runs.
const bool kForgetsConnectionManager =
    nvbase::AddDeviceReset([] { g_ConnectionManager.ForgetDevice(); });

#define NV_CONNECTIONS_KEY NV_REGISTRY_KEY u"\\Connections"

// The connect and status time-outs are upper limits: both go through deadline.Cap before use, so a
// run with little time left does not wait the full 30 or 5 seconds.
const DWORD kConnectTimeoutMs = 30000;
const DWORD kStatusQueryTimeoutMs = 5000;
const int kQuickCheckTimeoutMs = 10000;
const int kLongestProbeMs = 20000;

const LPCWSTR kCheckPageValues[NV_CHECK_PAGE_COUNT] = {
    u"ConnectionCheckPage1",
    u"ConnectionCheckPage2",
    u"ConnectionCheckPage3",
    u"ConnectionCheckPage4",
};
// The maker's two network-check pages are gone. Today's public check pages of two browser
// makers take their places, each answering a short text of known length ("success" and a line
// feed; "Microsoft Connect Test"), so that a hotspot's login page still shows by its length;
// then the home pages of a large software vendor and of a large web search engine.
const LPCWSTR kDefaultCheckPages[NV_CHECK_PAGE_COUNT] = {
    NV_DEFAULT_CONNECTION_CHECK_PAGE_1,
    NV_DEFAULT_CONNECTION_CHECK_PAGE_2,
    NV_DEFAULT_CONNECTION_CHECK_PAGE_3,
    NV_DEFAULT_CONNECTION_CHECK_PAGE_4,
};
// An answer must have exactly this length to count: 8 is the seven letters of "success" plus the
// line feed, 22 is the second text. The 0 of the last two accepts any length, since a home page
// has no fixed size.
const int kDefaultCheckPageLengths[NV_CHECK_PAGE_COUNT] = {8, 22, 0, 0};
// A page the user configures in place of one of the first two is a network-check page of the
// maker's form: one character.
const int kCheckPageLengths[NV_CHECK_PAGE_COUNT] = {1, 1, 0, 0};

// ---- What the connection set-up needs of the download options and the download engine ----

int SelectedProxy() { return DownloadOptions().m_SelectedProxy; }

// Null for an entry outside the table, so a caller must test the result before reading it, as
// LogProxyFound does.
LPCWSTR ProxyText(int entry) {
  if (entry < 0 || entry >= NV_PROXY_ENTRY_COUNT) return nullptr;
  return DownloadOptions().m_Proxies[entry].m_Proxy;
}

// The entry holds for this run; a selection not stored is logged by nobody else, so here.
void SelectProxy(int entry, bool store) {
  if (!DownloadOptions().SelectProxyEntry(entry, store))
    LogMessage(u"SelectProxy - proxy entry %d not selected or not saved", entry);
}

bool AutomaticProxySelection() { return DownloadOptions().m_AutomaticProxySelection != 0; }

DWORD DownloadTimeoutMs() { return DownloadOptions().m_DownloadTimeout; }

int BrowserNameIndex(bool cellular) { return DownloadOptions().GetBrowserNameIndex(cellular); }

void SetBrowserNameIndexOf(bool cellular, int index, bool store) {
  DownloadOptions().SetBrowserNameIndex(cellular, index, store);
}

SharedString BrowserName(int kind) { return CDownloadHandler::GetBrowserName(kind); }

// Fetches the page through the selected proxy entry, closing the socket afterwards, and
// discards it.
bool FetchPage(LPCWSTR url, LPCWSTR userAgent, int timeoutMs, const Deadline& deadline,
               DWORD* status, DWORD* length, int* elapsed) {
  // The handler lives only for this call, so nothing of one probe's transfer carries over to the
  // next one, which may use another proxy or agent.
  CDownloadHandler handler;
  // Starts as null so that the delete[] below is valid even when the download ends without handing
  // over a buffer. The page text itself is not looked at; only status, length and time go back to
  // the caller.
  WCHAR* data = nullptr;
  *status = 0;
  *length = 0;
  *elapsed = 0;
  // A probe ends by its time-out from its start (the engine's page limit) and by the set-up's
  // deadline, whichever comes first.
  CDownloadPageRequest request(deadline);
  request.url = url;
  request.userAgent = userAgent;
  // Access type, proxy and credentials are read afresh from the download options for each request.
  // That is why TryDifferentProxies can test an entry merely by selecting it first.
  request.accessType = (int)DownloadOptions().GetAccessType();
  request.proxy = DownloadOptions().GetProxy();
  request.proxyUser = DownloadOptions().GetProxyUserName();
  request.proxyPassword = DownloadOptions().GetProxyPassword();
  request.timeoutMs = (DWORD)timeoutMs;
  request.data = &data;
  request.length = length;
  request.status = status;
  request.elapsedMs = elapsed;
  bool fetched = handler.DownloadPage(request);
  delete[] data;
  return fetched;
}

void RecordResult(int elapsedMs, DWORD length) {
  // A negative time is recorded as 0; cast directly, -5 would become 4294967291 ms and spoil the
  // record.
  DownloadOptions().RecordDownloadResult((DWORD)(elapsedMs > 0 ? elapsedMs : 0), length);
}

// ---- The device's current connections ----

// Enough for a network card, a cellular line and a desktop pass-through with their names.
const size_t kConnectionsRoom = 2048;

// A summary over all connected entries, so nic and cellular can both be true at once. provider is
// the first non-empty description among the cellular ones, and stays empty when none has a
// description.
struct CurrentConnections {
  bool any = false;
  bool nic = false;
  bool cellular = false;
  std::u16string provider;
};

// Asks the connection manager anew on every call and keeps no result. A failed query gives the
// same all-false answer as a device without a connection, so callers cannot tell the two apart.
CurrentConnections QueryCurrentConnections() {
  CurrentConnections current;
  // Room for the usual few connections, so that one query answers; asked again with the room the
  // connection manager names when there are more.
  std::vector<BYTE> buffer(kConnectionsRoom);
  DWORD size = (DWORD)buffer.size();
  HRESULT hr = ConnMgrQueryDetailedStatus((CONNMGR_CONNECTION_DETAILED_STATUS*)buffer.data(), &size);
  // Only a failure that names a larger size is worth a second try: with 2048 bytes offered and
  // 3000 wanted, the buffer grows to 3000. If the second query fails too, the result is empty.
  if (FAILED(hr) && size > buffer.size()) {
    buffer.resize(size);
    hr = ConnMgrQueryDetailedStatus((CONNMGR_CONNECTION_DETAILED_STATUS*)buffer.data(), &size);
  }
  if (FAILED(hr) || size == 0) return current;
  for (auto* status = (CONNMGR_CONNECTION_DETAILED_STATUS*)buffer.data(); status;
       status = status->pNext) {
    // An entry is skipped only when its status field is marked as filled in and says something
    // other than connected. An entry that does not report a status counts as connected.
    if ((status->dwParams & CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS) &&
        status->dwConnectionStatus != CONNMGR_STATUS_CONNECTED) {
      continue;
    }
    current.any = true;
    if (status->dwType == CM_CONNTYPE_NIC) current.nic = true;
    if (status->dwType == CM_CONNTYPE_CELLULAR) {
      current.cellular = true;
      // Keeps the first description found, so a second cellular entry does not replace the name
      // that is later compared or shown.
      if (current.provider.empty() && status->szDescription)
        current.provider = status->szDescription;
    }
  }
  return current;
}

// Looks for the marks anywhere in the name and regardless of case: "My gprs line" becomes "MY GPRS
// LINE" and matches. The work is done on a copy, because the conversion changes the text in place.
bool DescriptionMarksCellular(LPCWSTR description) {
  WCHAR upper[CONNMGR_MAX_DESC];
  wcsncpy(upper, description, CONNMGR_MAX_DESC);
  // wcsncpy writes no end mark when the description fills the whole array, and the calls below
  // need one.
  upper[CONNMGR_MAX_DESC - 1] = 0;
  _wcsupr(upper);
  return wcsstr(upper, u"GPRS") || wcsstr(upper, u"ISP") || wcsstr(upper, u"DIALUP") ||
         wcsstr(upper, u"WAP");
}

// The check page as configured, or the built-in one, with the length its answer must have
// (0: any).
SharedString CheckPage(int index, int* expectedLength) {
  // Page and expected length are chosen together. For index 0 the built-in page must answer 8
  // characters, but a page stored in the registry must answer 1; mixing the pairs would make a
  // good page look like a login page. An empty stored value counts as none.
  SharedString page;
  std::u16string stored;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, kCheckPageValues[index], &stored) &&
      !stored.empty()) {
    page.Set(stored.c_str());
    *expectedLength = kCheckPageLengths[index];
  } else {
    page.Set(kDefaultCheckPages[index]);
    *expectedLength = kDefaultCheckPageLengths[index];
  }
  return page;
}

void LogProxyFound(LPCWSTR prefix, int entry) {
  LPCWSTR proxy = ProxyText(entry);
  if (proxy && proxy[0]) {
    LogMessage(u"%s \"%s\" (%d)", prefix, proxy, entry);
  } else {
    LogMessage(u"%s %d", prefix, entry);
  }
}

// Whether the set-up's time has run out; said in the log once per probe or step it stops.
bool SetUpTimeIsUp(const Deadline& deadline) {
  // Logs only when time has run out, so it can stand in loop conditions without filling the log on
  // each round.
  if (!deadline.Passed()) return false;
  LogMessage(u"EstablishConnection - the time the run gives the connection set-up has passed");
  return true;
}

// Clears the connecting flag on every way out of EstablishConnection.
class CConnectingScope {
 public:
  // The flag is raised for exactly the lifetime of the object. EstablishConnection has many
  // returns, and the destructor covers them all without a Clear at each one.
  explicit CConnectingScope(CStopFlag* flag) : m_flag(flag) { m_flag->Set(); }
  ~CConnectingScope() { m_flag->Clear(); }

 private:
  CStopFlag* m_flag;
};

}  // namespace

LPCWSTR GetConnectionCheckPageValueName(int index) {
  return index >= 0 && index < NV_CHECK_PAGE_COUNT ? kCheckPageValues[index] : nullptr;
}

LPCWSTR GetDefaultConnectionCheckPage(int index) {
  return index >= 0 && index < NV_CHECK_PAGE_COUNT ? kDefaultCheckPages[index] : nullptr;
}

// Gives a literal for every value, "Unknown" for types it does not list, so the result can go
// straight into a %s and need not be freed.
LPCWSTR GetConnectionTypeName(int type) {
  switch (type) {
    case NV_CONNECTION_CELLULAR:
      return u"Cellular";
    case NV_CONNECTION_NIC:
      return u"NIC";
    case NV_CONNECTION_BLUETOOTH:
      return u"Bluetooth";
    case NV_CONNECTION_UNIMODEM:
      return u"Unimodem";
    case NV_CONNECTION_VPN:
      return u"VPN";
    case NV_CONNECTION_PROXY:
      return u"Proxy";
    case NV_CONNECTION_PC:
      return u"PC";
    default:
      return u"Unknown";
  }
}

// ---- Construction ----

CConnectionManager::CConnectionManager()
    : m_StatusCache(nullptr),
      m_StatusCached(0),
      m_StatusTime{},
      m_RequestPass(0),
      m_Connection(nullptr),
      m_LastStatus(CONNMGR_STATUS_UNKNOWN),
      m_NeedsProxy(0),
      m_ReleaseCache(1),
      m_Priority(CONNMGR_PRIORITY_HIPRIBKGND),
      m_ProxyConfig{},
      m_Destinations{},
      m_DestinationCount(0),
      m_DestinationsRead(false),
      m_ConnectionHeld(0) {
  // The lock must exist before any status call, and the object is announced to the program only
  // after that, as the last step of construction.
  InitializeCriticalSection(&m_StatusLock);
  // The destinations are read at their first use, once the program knows its device.
  SetProgramConnectionState(this);
}

// Puts the fields below back to their constructed values. Only the status fields are changed under
// the lock, as in the status methods. Clearing m_DestinationsRead makes the next use read the
// destinations of the new device.
void CConnectionManager::ForgetDevice() {
  EnterCriticalSection(&m_StatusLock);
  m_StatusCached = 0;
  m_StatusTime = SYSTEMTIME{};
  LeaveCriticalSection(&m_StatusLock);
  // With no callback set, HasAutomaticWork answers true again until a new one is installed.
  m_AutomaticWorkCheck = nullptr;
  m_RequestPass = 0;
  m_Connection = nullptr;
  m_LastStatus = CONNMGR_STATUS_UNKNOWN;
  m_NeedsProxy = 0;
  m_ReleaseCache = 1;
  m_Priority = CONNMGR_PRIORITY_HIPRIBKGND;
  m_ProxyConfig = PROXY_CONFIG{};
  for (CConnectionDestination& destination : m_Destinations) destination = CConnectionDestination{};
  m_DestinationCount = 0;
  m_DestinationsRead = false;
  m_ConnectionHeld = 0;
}

CConnectionManager::~CConnectionManager() {
  // At exit the debug log may be gone already: the connection is let go of without a word.
  if (m_Connection) ConnMgrReleaseConnection(m_Connection, m_ReleaseCache);
  // The handle has been given back, so the member must not keep it while the rest of the
  // destructor runs.
  m_Connection = nullptr;
  m_ConnectionHeld = 0;
  // Destination settings marked as changed reach the registry here. If the destinations were never
  // read, the count is 0 and nothing is written.
  WriteChangedDestinations();
  SetProgramConnectionState(nullptr);
  DeleteCriticalSection(&m_StatusLock);
}

// ---- Destinations ----

void CConnectionManager::EnumerateDestinations() {
  // Set before the early return, so a disabled connection manager counts as read with 0
  // destinations and is not asked again at every use.
  m_DestinationsRead = true;
  m_DestinationCount = 0;
  if (!m_ConnectionManagerEnabled) return;
  for (int i = 0; i < NV_MAX_DESTINATIONS; ++i) {
    CConnectionDestination& destination = m_Destinations[i];
    memset(&destination, 0, sizeof destination);
    // The defaults for a destination without a stored setting: enabled, and a NIC unless its name
    // marks it as cellular below. Other types can only come from the registry.
    destination.enabled = 1;
    destination.type = NV_CONNECTION_NIC;
    destination.changed = 0;
    // The first index that does not answer S_OK ends the list. The count is raised only at the end
    // of a full round, so if 0 and 1 answer and 2 fails, it stays 2 and the half-filled third slot
    // is outside the range.
    if (ConnMgrEnumDestinations(i, &destination.info) != S_OK) break;
    destination.info.szDescription[CONNMGR_MAX_DESC - 1] = 0;
    if (DescriptionMarksCellular(destination.info.szDescription))
      destination.type = NV_CONNECTION_CELLULAR;
    DWORD setting = 0;
    if (destination.info.szDescription[0] &&
        RegReadDword(HKEY_CURRENT_USER, NV_CONNECTIONS_KEY, destination.info.szDescription,
                     &setting)) {
      // One DWORD holds both settings: the low 16 bits say enabled, the high 16 bits give the
      // type. 0x00030001 reads as enabled with type 3. The stored type overrides the one guessed
      // from the description.
      destination.enabled = (setting & 0xFFFF) != 0 ? 1 : 0;
      destination.type = (int)(setting >> 16);
    }
    m_DestinationCount = i + 1;
  }
}

// Reads the list once, at first need. Methods that use m_Destinations call this first, because
// until then the count is 0 and every destination would seem missing.
void CConnectionManager::EnsureDestinations() {
  if (!m_DestinationsRead) EnumerateDestinations();
}

int CConnectionManager::GetDestinationCount() {
  EnsureDestinations();
  return m_DestinationCount;
}

// The pointer leads into the manager's own array: the caller must not free it, and ForgetDevice
// overwrites what it points to.
const CConnectionDestination* CConnectionManager::GetDestination(int index) {
  EnsureDestinations();
  return index >= 0 && index < m_DestinationCount ? &m_Destinations[index] : nullptr;
}

void CConnectionManager::WriteChangedDestinations() {
  for (int i = 0; i < m_DestinationCount; ++i) {
    const CConnectionDestination& destination = m_Destinations[i];
    // The description is the name of the registry value, so a destination without one has no place
    // to be stored. Two destinations of the same name share one value.
    if (!destination.changed || !destination.info.szDescription[0]) continue;
    // Packs the setting as EnumerateDestinations unpacks it: type 3 and enabled 1 give 3 * 65536 +
    // 1 = 196609. The two places must change together.
    if (!RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_CONNECTIONS_KEY,
                                destination.info.szDescription,
                                ((DWORD)destination.type << 16) + destination.enabled))
      LogMessage(u"WriteChangedDestinations - ERROR - %s not saved",
                 destination.info.szDescription);
  }
}

// ---- Connections ----

bool CConnectionManager::RequestDestination(const CConnectionDestination& destination, DWORD pass,
                                            const Deadline& deadline) {
  // Lets go of the former connection first, since m_Connection can hold only one handle. A failed
  // request therefore leaves the manager without any connection, not with the old one.
  ReleaseConnection();
  CONNMGR_CONNECTIONINFO request;
  memset(&request, 0, sizeof request);
  request.cbSize = CONNMGR_CONNECTIONINFO_HANDHELD_SIZE;
  request.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  request.dwFlags = pass;
  request.dwPriority = m_Priority;
  request.bExclusive = FALSE;
  // The network is chosen by this GUID, which the connection manager reads only because
  // CONNMGR_PARAM_GUIDDESTNET is set above.
  request.guidDestNet = destination.info.guid;
  m_RequestPass = pass;

  HANDLE connection = nullptr;
  DWORD status = CONNMGR_STATUS_UNKNOWN;
  HRESULT hr =
      ConnMgrEstablishConnectionSync(&request, &connection, deadline.Cap(kConnectTimeoutMs), &status);
  // ReleaseConnection has just stamped the status as fresh, and the attempt may have changed it
  // since. Clearing it here, before looking at the result, covers failures as well.
  ClearConnectionStatus();
  m_LastStatus = status;
  if (FAILED(hr)) {
    LogMessage(
        u"ConnectToCellularNetwork:ConMgrEstablishConnectionSync returned 0x%X - status = %d",
        (unsigned)hr, (int)status);
    // A failed call may still have handed out a handle. m_Connection does not take it over on this
    // path, so it has to be released here.
    if (connection) ConnMgrReleaseConnection(connection, m_ReleaseCache);
    return false;
  }
  // From here on the manager owns the handle, even when the status below is not connected: then
  // the method returns false, and the handle is released by the next ReleaseConnection or by the
  // destructor.
  m_Connection = connection;
  DoesConnectionNeedProxy(m_Connection);
  LogMessage(u"ConnectToCellularNetwork:ConnMgrEstablishConnectionSync status = %d", (int)status);
  if (status != CONNMGR_STATUS_CONNECTED) return false;
  m_ConnectionHeld = 1;
  return true;
}

// False has several meanings: the manager is disabled, no destination fits, or the request did not
// end connected. Callers treat them alike and go on to the next kind of network.
bool CConnectionManager::ConnectToNetworkOfThisType(int type, LPCWSTR name,
                                                    const Deadline& deadline) {
  if (!m_ConnectionManagerEnabled) return false;
  if (name && name[0]) {
    LogMessage(u"ConnectToNetworkOfThisType %s - looking for %s", GetConnectionTypeName(type),
               name);
  } else {
    LogMessage(u"ConnectToNetworkOfThisType %s", GetConnectionTypeName(type));
  }
  EnsureDestinations();
  for (DWORD pass = 0; pass <= CONNMGR_FLAG_PROXY_HTTP; ++pass) {
    for (int i = 0; i < m_DestinationCount; ++i) {
      const CConnectionDestination& destination = m_Destinations[i];
      if (destination.type != type) continue;
      // A given name must match the whole description, though not its case. Without a name, the
      // first destination of the type is taken, so the order of enumeration decides.
      if (name && name[0] && _wcsicmp(destination.info.szDescription, name) != 0) continue;
      // Only the first matching destination is tried.
      return RequestDestination(destination, pass, deadline);
    }
  }
  return false;
}

// Asks about every destination without bringing one up, and keeps the first that is connected. It
// enumerates afresh and does not use m_Destinations, so stored types and enabled settings play no
// part here.
bool CConnectionManager::AreAnyConnectionsConnected(const Deadline& deadline) {
  LogMessage(u"AreAnyConnectionsConnected");
  if (!m_ConnectionManagerEnabled) return false;
  // dwFlags takes the pass number, so all destinations are asked without a proxy first and only
  // then with the HTTP proxy flag. A direct connection is thus preferred over one through a proxy.
  for (DWORD pass = 0; pass <= CONNMGR_FLAG_PROXY_HTTP; ++pass) {
    CONNMGR_DESTINATION_INFO info;
    // The comma expression clears info before each enumeration call, so nothing of the former
    // destination is left in it.
    for (int i = 0; memset(&info, 0, sizeof info), ConnMgrEnumDestinations(i, &info) == S_OK; ++i) {
      info.szDescription[CONNMGR_MAX_DESC - 1] = 0;
      CONNMGR_CONNECTIONINFO request;
      memset(&request, 0, sizeof request);
      request.cbSize = CONNMGR_CONNECTIONINFO_HANDHELD_SIZE;
      request.dwParams = CONNMGR_PARAM_GUIDDESTNET;
      request.dwFlags = pass;
      request.dwPriority = m_Priority;
      request.bExclusive = FALSE;
      request.bDisabled = TRUE;  // a status query: nothing is dialled
      request.guidDestNet = info.guid;
      HANDLE connection = nullptr;
      DWORD status = CONNMGR_STATUS_UNKNOWN;
      HRESULT hr = ConnMgrEstablishConnectionSync(&request, &connection,
                                                  deadline.Cap(kStatusQueryTimeoutMs), &status);
      // All three are needed: the call can succeed while the status is something else, and without
      // a handle there would be nothing to keep.
      if (SUCCEEDED(hr) && connection && status == CONNMGR_STATUS_CONNECTED) {
        LogMessage(u"Found \"%s\" connected - status = 0x%X", info.szDescription, (unsigned)status);
        // The old connection is given up only once a replacement is found, so a fruitless search
        // leaves m_Connection as it was. m_ConnectionHeld stays 0 afterwards, unlike after a
        // successful RequestDestination.
        ReleaseConnection();
        m_RequestPass = pass;
        m_Connection = connection;
        m_LastStatus = status;
        DoesConnectionNeedProxy(m_Connection);
        return true;
      }
      // Each query may give out a handle, and those of destinations that are not connected are
      // returned at once so they do not pile up over the loop.
      if (connection) ConnMgrReleaseConnection(connection, m_ReleaseCache);
    }
  }
  LogMessage(u"AreAnyConnectionsConnected did not find anything");
  return false;
}

// May be called with no connection held: the handle is tested, and the rest only resets state.
// Calling it twice releases the handle once, because the member is null afterwards.
void CConnectionManager::ReleaseConnection() {
  if (m_Connection) {
    LogMessage(u"ConnMgrReleaseConnection");
    ConnMgrReleaseConnection(m_Connection, m_ReleaseCache);
  }
  m_Connection = nullptr;
  m_ConnectionHeld = 0;
  GetCurrentConnectionStatus(true);
}

bool CConnectionManager::DoesConnectionNeedProxy(HANDLE connection) {
  memset(&m_ProxyConfig, 0, sizeof m_ProxyConfig);
  // The type is both question and answer: it asks for an HTTP proxy, and the provider's reply is
  // written over the same structure. That is why it is compared again after the call.
  m_ProxyConfig.dwType = CONNMGR_FLAG_PROXY_HTTP;
  HRESULT hr = ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                      (BYTE*)&m_ProxyConfig, sizeof m_ProxyConfig);
  if (FAILED(hr)) {
    LogMessage(u"DoesConnectionNeedProxy returned 0x%X", (unsigned)hr);
    return false;
  }
  // The texts are filled by the provider and then printed with %s, so an end mark is forced into
  // the last place of each.
  m_ProxyConfig.szProxyServer[CMPROXY_PROXYSERVER_MAXSIZE - 1] = 0;
  m_ProxyConfig.szUsername[CMPROXY_USERNAME_MAXSIZE - 1] = 0;
  m_ProxyConfig.szProxyOverride[CMPROXY_PROXYOVERRIDE_MAXSIZE - 1] = 0;
  if (m_ProxyConfig.dwType == CONNMGR_FLAG_PROXY_HTTP) m_NeedsProxy = 1;
  // The password stays out of the log.
  LogMessage(u"DoesConnectionNeedProxy - type %d proxy \"%s\" user \"%s\" bypass \"%s\"",
             (int)m_ProxyConfig.dwType, m_ProxyConfig.szProxyServer, m_ProxyConfig.szUsername,
             m_ProxyConfig.szProxyOverride);
  return m_NeedsProxy != 0;
}

// ---- Status cache ----

bool CConnectionManager::GetCurrentConnectionStatus(bool refresh, int attempt) {
  // Keeps only the time stamp of the status up to date and returns true on every path. A disabled
  // manager returns before the lock is touched.
  if (!m_ConnectionManagerEnabled) return true;
  if (attempt >= 2) {
    LogMessage(u"GetCurrentConnectionStatus attempt %d", attempt);
  } else {
    LogMessage(u"GetCurrentConnectionStatus");
  }
  EnterCriticalSection(&m_StatusLock);
  SYSTEMTIME now;
  GetSystemTime(&now);
  // A stamp that was never set has year 0 and fails the year test, so no time difference is
  // computed from it.
  bool stale = !m_StatusCached || m_StatusTime.wYear <= 2007;
  if (!stale) {
    const double minutes = DiffMinutes(&now, &m_StatusTime);
    // The stamp holds for 5 minutes: taken at 10:00, it is good at 10:04 and stale at 10:06. A
    // negative age, such as -2 when the clock now says 9:58, means the clock was set back, and the
    // stamp is no longer relied on.
    stale = minutes < 0.0 || minutes > 5.0;
  }
  if (refresh || stale) {
    m_StatusTime = now;
    m_StatusCached = 1;
  }
  LeaveCriticalSection(&m_StatusLock);
  return true;
}

// Only drops the cached mark; the next GetCurrentConnectionStatus then finds the stamp stale and
// renews it.
void CConnectionManager::ClearConnectionStatus() {
  EnterCriticalSection(&m_StatusLock);
  m_StatusCached = 0;
  LeaveCriticalSection(&m_StatusLock);
}

// ---- Connection queries ----

bool CConnectionManager::IsNetworkConnected() { return QueryCurrentConnections().any; }

// Each of these tests makes its own query, so two calls in a row can see different states when a
// connection comes or goes between them.
bool CConnectionManager::IsNICConnectionActive() { return QueryCurrentConnections().nic; }

bool CConnectionManager::IsCellularConnectionActive() { return QueryCurrentConnections().cellular; }

// On false the buffer is left untouched. A longer name is cut to length - 1 characters: with
// length 8, "Provider One" becomes "Provide".
bool CConnectionManager::GetCurrentCellularProvider(WCHAR* buffer, int length) {
  if (!buffer || length < 1) return false;
  CurrentConnections current = QueryCurrentConnections();
  if (!current.cellular || current.provider.empty()) return false;
  wcsncpy(buffer, current.provider.c_str(), (size_t)length);
  buffer[length - 1] = 0;
  return true;
}

// ---- Probes ----

bool CConnectionManager::ProbeURL(LPCWSTR url, int expectedLength, int timeoutMs, LPCWSTR userAgent,
                                  BYTE* blocked, BYTE* proxyAuthentication,
                                  const Deadline& deadline) {
  // Writes the two result flags only for status 200, 403 and 407. After a time-out or another
  // status they keep what the caller put in, so the caller must clear them first.
  DWORD status = 0;
  DWORD length = 0;
  int elapsed = 0;
  bool fetched = FetchPage(url, userAgent, timeoutMs, deadline, &status, &length, &elapsed);
  if (status == 200 && fetched) {
    // The time and length are recorded before the length is checked, so a login page that answers
    // in the page's place counts as a download result too.
    RecordResult(elapsed, length);
    *blocked = 0;
    *proxyAuthentication = 0;
    // With 22 expected, an answer of 22 passes, while a login page of 3500 is taken as blocked. An
    // expected length of 0 lets both through.
    if (expectedLength <= 0 || (DWORD)expectedLength == length) return true;
    // Something else answered in the page's place: a hotspot's or a proxy's login page.
    *blocked = 1;
    return false;
  }
  // Blocked means something answered and refused, which differs from no answer at all:
  // TryDifferentBrowserNames goes on to another agent only in this case.
  if (status == 403) {
    *blocked = 1;
    return false;
  }
  if (status == 407) {
    *blocked = 1;
    *proxyAuthentication = 1;
    return false;
  }
  return false;
}

bool CConnectionManager::CheckExistingConnection(bool tryAllPages, int timeoutMs, LPCWSTR userAgent,
                                                 BYTE* blockedOut, BYTE* proxyAuthenticationOut,
                                                 const Deadline& deadline) {
  BYTE blockedLocal = 0;
  BYTE authLocal = 0;
  // The loop below needs the blocked flag even when the caller does not want it, so null pointers
  // are replaced by locals.
  BYTE* blocked = blockedOut ? blockedOut : &blockedLocal;
  BYTE* proxyAuthentication = proxyAuthenticationOut ? proxyAuthenticationOut : &authLocal;
  // A time-out of 0 stands for the configured download time-out, and the result is held to 1 to
  // 20000 ms. A configured 60000 becomes 20000, while the 10000 of the quick check stays.
  int timeout = timeoutMs >= 1 ? timeoutMs : (int)DownloadTimeoutMs();
  if (timeout > kLongestProbeMs || timeout < 1) timeout = kLongestProbeMs;
  *blocked = 0;
  *proxyAuthentication = 0;
  LogProxyFound(u"CheckExistingConnection - using proxy", SelectedProxy());
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i) {
    // Tested before each page, so once the deadline has passed no further probe starts and the
    // result is false.
    if (SetUpTimeIsUp(deadline)) break;
    int expectedLength = 0;
    SharedString page = CheckPage(i, &expectedLength);
    if (ProbeURL(page, expectedLength, timeout, userAgent, blocked, proxyAuthentication, deadline))
      return true;
    // Stops at a blocked answer also because the flag must survive for the caller: a later page
    // answering 200 with the right length would clear it. Without tryAllPages only the first page
    // is asked.
    if (!tryAllPages || *blocked) break;
  }
  return false;
}

bool CConnectionManager::TryDifferentBrowserNames(bool cellular, bool tryAllPages,
                                                  const Deadline& deadline) {
  // The index to go back to when neither name works. It is put back for this run only, without
  // storing, whereas a name that works is stored.
  const int remembered = BrowserNameIndex(cellular);
  for (int kind = 1; kind <= 2 && !SetUpTimeIsUp(deadline); ++kind) {
    LogMessage(u"TryDifferentBrowserNames - ID %d", kind);
    BYTE blocked = 0;
    BYTE proxyAuthentication = 0;
    // The name is passed as an argument for the probe, so the remembered index need not change
    // until one has proved to work.
    if (CheckExistingConnection(tryAllPages, 0, BrowserName(kind), &blocked, &proxyAuthentication,
                                deadline)) {
      SetBrowserNameIndexOf(cellular, kind, true);
      LogMessage(u"TryDifferentBrowserNames - SUCCESSFUL with %d", kind);
      return true;
    }
    // Another agent only helps where the first one was turned away.
    if (!blocked) break;
  }
  LogMessage(u"TryDifferentBrowserNames - unsuccessful");
  SetBrowserNameIndexOf(cellular, remembered, false);
  return false;
}

// Tries entries 0 to 5 in order, one page for each agent. With browser names that is at most 6 * 2
// = 12 probes, without them 6; at up to 20 seconds each, the deadline and the abort flag are what
// keep this short.
bool CConnectionManager::TryDifferentProxies(bool cellular, bool tryBrowserNames,
                                             const Deadline& deadline) {
  LogMessage(u"TryDifferentProxies");
  const int remembered = SelectedProxy();
  for (int entry = 0; entry <= 5 && !IsDownloadAborted() && !SetUpTimeIsUp(deadline); ++entry) {
    // The entry has to be selected before the probe, since FetchPage asks the options for the
    // current proxy. It is stored at once, so the entry that works needs no further saving on
    // return.
    SelectProxy(entry, true);
    bool works;
    if (tryBrowserNames) {
      works = TryDifferentBrowserNames(cellular, false, deadline);
    } else {
      works = CheckExistingConnection(false, 0, nullptr, nullptr, nullptr, deadline);
    }
    if (works) {
      LogProxyFound(u"TryDifferentProxies - Working internet access found using proxy", entry);
      return true;
    }
  }
  // Each attempt has overwritten the stored selection, so the former entry must be stored again
  // and not merely selected. This also covers a loop cut short by an abort or the deadline.
  SelectProxy(remembered, true);
  LogMessage(u"TryDifferentProxies - unsuccessful");
  return false;
}

// ---- Establishing a connection ----

void CConnectionManager::LogConfirmedExistingConnection() {
  // The order decides which line is logged: the cellular test comes first, then mixed connections,
  // and whatever is left counts as non-cellular. Only the log depends on it.
  if (IsUsingCellularConnection()) {
    LogMessage(
        u"EstablishConnection - CheckExistingConnection confirmed cellular connection successful");
  } else if (IsCellularConnectionActive() && IsNICConnectionActive()) {
    LogMessage(
        u"EstablishConnection - CheckExistingConnection confirmed NIC and cellular connection "
        u"successful");
  } else if (IsCellularConnectionActive() && HasActiveSyncCompleted()) {
    LogMessage(
        u"EstablishConnection - CheckExistingConnection confirmed ActiveSync and cellular "
        u"connection successful");
  } else {
    LogMessage(
        u"EstablishConnection - CheckExistingConnection confirmed non-cellular connection "
        u"successful");
  }
}

// After a network came up: the connection confirmed as it is, or else through one of the proxies.
bool CConnectionManager::ConfirmNewConnection(LPCWSTR network, const Deadline& deadline) {
  // Tests with the proxy in force first, so a network that works directly keeps the user's
  // selection. The proxies are tried, and the selection rewritten, only when that fails and
  // automatic selection is on.
  if (CheckExistingConnection(true, 0, nullptr, nullptr, nullptr, deadline)) {
    LogMessage(u"EstablishConnection - CheckExistingConnection confirmed connection successful");
    return true;
  }
  if (AutomaticProxySelection() && TryDifferentProxies(false, false, deadline)) {
    LogMessage(u"EstablishConnection - TryDifferentProxies successful");
    return true;
  }
  LogMessage(
      u"EstablishConnection - CheckExistingConnection unable to confirm connection while "
      u"connecting to %s network",
      network);
  return false;
}

// Without a callback there is assumed to be work, so a missing check cannot stop an automatic
// update.
bool CConnectionManager::HasAutomaticWork() const {
  return !m_AutomaticWorkCheck || m_AutomaticWorkCheck(false);
}

// Goes from the least intrusive step to the most: use what is up, then connect by PC, NIC and
// cellular, then look once more. True means that a check page was really fetched; a network that
// comes up without passing the check does not end the search. The two early false returns for
// automatic runs on a cellular line skip the remaining steps, including the last look.
bool CConnectionManager::EstablishConnection(bool manual, const Deadline& deadline) {
  CConnectingScope connecting(&m_Connecting);
  const bool automatic = !manual;
  CNVUpdateOptions& options = NVUpdateOptions();

  // 1. A connection that is up already.
  if (AreAnyConnectionsConnected(deadline)) {
    LogMessage(u"EstablishConnection - AreAnyConnectionsConnected successful");
    // Applies to automatic runs only: a manual update uses the cellular line without asking
    // whether there is work or whether the carrier fits.
    if (automatic && IsUsingCellularConnection()) {
      if (!HasAutomaticWork()) {
        LogMessage(
            u"EstablishConnection - connection reported as cellular, and there is nothing that "
            u"needs doing - so giving up");
        return false;
      }
      if (!options.CanWeUpdateUsingCurrentCellularProvider(true)) {
        LogMessage(
            u"EstablishConnection - connection reported as cellular - but carrier does not match "
            u"allowed carrier name");
        return false;
      }
    }
    if (CheckExistingConnection(true, 0, nullptr, nullptr, nullptr, deadline)) {
      LogConfirmedExistingConnection();
      return true;
    }
    // Reached only when the pages failed as things stood. A different agent can get past a server
    // that refuses the first one, and the kind of connection decides under which index a working
    // name is remembered.
    if (!IsDownloadAborted() &&
        TryDifferentBrowserNames(IsUsingCellularConnection(), true, deadline)) {
      LogMessage(
          u"EstablishConnection - CheckExistingConnection confirmed connection successful by using "
          u"different browsername");
      return true;
    }
    LogMessage(u"EstablishConnection - CheckExistingConnection unable to confirm connection");
  }

  // 2. A connection that works without the connection manager's help.
  LogMessage(u"EstablishConnection - checking to see whether a connection exists");
  // Asks just the first page, with 10 seconds instead of the usual time-out, because this is a
  // guess: often there is no connection here, and waiting longer would take time from the steps
  // below.
  if (!IsDownloadAborted() &&
      CheckExistingConnection(false, kQuickCheckTimeoutMs, nullptr, nullptr, nullptr, deadline)) {
    LogConfirmedExistingConnection();
    return true;
  }

  // 3. to 6. Bringing a connection up.
  if (IsDownloadAborted() || !options.IsConnectionManagerEnabled() || SetUpTimeIsUp(deadline)) {
    LogMessage(u"EstablishConnection - connection manager disabled");
  } else {
    if (manual) {
      LogMessage(u"EstablishConnection - manual update - setting connection priority");
      // Set before the first connect below because RequestDestination copies m_Priority into its
      // request. The status queries of step 1 have already run with the former value.
      m_Priority = CONNMGR_PRIORITY_EXTERNALINTERACTIVE;
    }
    const bool pcAllowed =
        m_ConnectionManagerEnabled && (options.m_UpdateType & NV_UPDATE_DESKTOP_PASSTHROUGH) != 0;
    // A PC network that comes up but fails the check does not end the search: the next request
    // releases it and tries the NIC.
    if (pcAllowed && ConnectToNetworkOfThisType(NV_CONNECTION_PC, nullptr, deadline)) {
      LogMessage(u"EstablishConnection - PC Network successful");
      if (ConfirmNewConnection(u"PC", deadline)) return true;
    }

    LogMessage(manual
                   ? u"EstablishConnection - Trying to establish connection for manual update"
                   : u"EstablishConnection - Trying to establish connection for automatic update");
    // A manual update tries the NIC even when the options do not allow that type for automatic
    // runs.
    if (manual || options.IsConnectionTypeAllowed(false)) {
      LogMessage(u"EstablishConnection - trying any NIC");
      if (!IsDownloadAborted() && !SetUpTimeIsUp(deadline) &&
          ConnectToNetworkOfThisType(NV_CONNECTION_NIC, nullptr, deadline)) {
        LogMessage(u"EstablishConnection - NIC successful");
        if (ConfirmNewConnection(u"wired", deadline)) return true;
      }
    }

    // Cellular comes last, after the other networks have failed. These two settings hold for
    // manual updates as well; the narrower tests inside concern automatic runs only.
    if (!options.IgnoreCellular() && !options.AreUpdatesDisabledFor(automatic, true) &&
        !SetUpTimeIsUp(deadline)) {
      bool tryCellular = true;
      if (automatic) {
        if (!options.IsConnectionTypeAllowed(true) ||
            !options.CanWeUpdateUsingCurrentCellularProvider(true)) {
          // A type or carrier that is not allowed merely skips cellular, and step 7 still runs.
          // Having no work ends the set-up at once, since a connection would serve nothing.
          tryCellular = false;
        } else if (!HasAutomaticWork()) {
          LogMessage(
              u"EstablishConnection - if we connected via Cellular, there would be nothing to "
              u"update - so giving up");
          return false;
        }
      }
      if (tryCellular) {
        LPCWSTR named = options.m_IfRequiredConnectUsingThisConnection;
        const bool hasName = named && named[0];
        bool connected = false;
        if (hasName) {
          LogMessage(u"EstablishConnection - trying specific Cellular");
          // The named connection is preferred, not required: if it is missing or does not connect,
          // the first cellular destination is tried instead.
          connected = ConnectToNetworkOfThisType(NV_CONNECTION_CELLULAR, named, deadline);
          if (!connected)
            connected = ConnectToNetworkOfThisType(NV_CONNECTION_CELLULAR, nullptr, deadline);
        } else {
          LogMessage(u"EstablishConnection - trying any Cellular");
          connected = ConnectToNetworkOfThisType(NV_CONNECTION_CELLULAR, nullptr, deadline);
        }
        if (connected) {
          if (hasName) {
            LogMessage(u"EstablishConnection with %s - Cellular successful", named);
          } else {
            LogMessage(u"EstablishConnection - Cellular successful");
          }
          // Cellular goes straight to the browser names instead of ConfirmNewConnection, so a name
          // that works on this line is stored under the cellular index.
          if (TryDifferentBrowserNames(true, true, deadline)) {
            LogMessage(
                u"EstablishConnection - CheckExistingConnection confirmed connection successful "
                u"(%d)",
                BrowserNameIndex(true));
            return true;
          }
          // Sets name 1 for this run without storing it. TryDifferentBrowserNames, called for each
          // proxy entry below, takes it as the remembered index and returns to it after a failure.
          SetBrowserNameIndexOf(true, 1, false);
          if (AutomaticProxySelection() && TryDifferentProxies(true, true, deadline)) {
            LogMessage(u"EstablishConnection - TryDifferentProxies successful");
            return true;
          }
          SetBrowserNameIndexOf(true, 1, false);
          LogMessage(
              u"EstablishConnection - CheckExistingConnection unable to confirm connection while "
              u"connecting to cellular network");
        }
      }
    }
  }

  // 7. Whatever happened so far, a last look.
  LogMessage(u"EstablishConnection - not found anything so far - checking anyway...");
  // Runs also when the manager is disabled or no network could be raised, since a connection may
  // have come up meanwhile or may work without the manager. After the deadline it returns false
  // without a fetch.
  if (CheckExistingConnection(true, 0, nullptr, nullptr, nullptr, deadline)) {
    LogMessage(u"EstablishConnection - CheckExistingConnection successful");
    return true;
  }
  // Passes false for both flags, so just one page is asked per entry and the browser names stay as
  // they are.
  if (AutomaticProxySelection() && TryDifferentProxies(false, false, deadline)) {
    LogMessage(u"EstablishConnection - TryDifferentProxies successful");
    return true;
  }
  LogMessage(u"EstablishConnection - Unsuccessful");
  return false;
}
