// The clock check: a time-server thread that speaks the Time Protocol, the caller's wait for it
// (pumping messages, so that the updater stays stoppable), and the decision to set the clock.
#include "fetch/device/ClockSync.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/ElapsedTicks.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "fetch/abort/UpdaterAbort.h"
#include "core/records/DownloadOptions.h"

namespace {

const LPCWSTR kStampValue = u"LastSystemClockCheckTimeStamp";
// NIST's servers answer the Time Protocol on TCP port 37.
const char16_t kDefaultServers[] =
    u"129.6.15.28;129.6.15.29;132.163.97.1;132.163.97.2;132.163.96.1;132.163.96.2";
const int kMostServers = 10;
const DWORD kWaitSlice = 250;
// An exchange this long gives a stale time.
const DWORD kLongestExchange = 10000;
// One server is given this long to connect and answer: a server that does not answer (a network
// that drops port 37) must not hold up the rest.
const DWORD kServerLimitMs = 3000;
// Two answers (or the clock and an answer) this close count as the same time.
const double kToleranceHours = 1.0 / 30.0;
// 1900-01-01 as a FILETIME; one era of the protocol's 32-bit count in FILETIME ticks.
const int64_t kTicks1900 = 94354848000000000LL;
const int64_t kTicksPerSecond = 10000000LL;
const int64_t kEraTicks = 4294967296LL * kTicksPerSecond;

// What one run of the time-server thread shares with its caller. The caller may give up on the
// thread, so the thread keeps its own reference.
struct CTimeQuery {
  std::atomic<bool> running{true};
  std::mutex lock;
  bool success = false;
  bool confirmed = false;
  SYSTEMTIME result = {};
  std::vector<CTimeServer> servers;
  SYSTEMTIME reference = {};
  // The socket of the server being asked, and since when (ticks); the waiting caller closes it
  // when the server takes longer than kServerLimitMs (a connect that hangs is cut short so).
  SOCKET current = INVALID_SOCKET;
  DWORD currentSince = 0;
};

int64_t TicksOf(const SYSTEMTIME& t) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&t, &ft)) return 0;
  return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

SYSTEMTIME TimeOfTicks(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)((uint64_t)ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = (DWORD)((uint64_t)ticks >> 32);
  SYSTEMTIME t = {};
  FileTimeToSystemTime(&ft, &t);
  return t;
}

bool Agree(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return std::fabs(DiffHours(&a, &b)) < kToleranceHours;
}

// One exchange with one server; true with the seconds when all 4 bytes came.
bool AskServer(CTimeQuery* query, const CTimeServer& server, uint32_t* seconds) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  const DWORD limit = kServerLimitMs;
  (void)setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  {
    std::lock_guard<std::mutex> lock(query->lock);
    query->current = s;
    query->currentSince = GetTickCount();
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port);
  address.sin_addr.s_addr = htonl(server.address);
  bool ok = false;
  if (connect(s, (sockaddr*)&address, sizeof address) == 0) {
    unsigned char bytes[4];
    int got = 0;
    while (got < 4) {
      int n = recv(s, (char*)bytes + got, 4 - got, 0);
      if (n <= 0) break;
      got += n;
    }
    if (got == 4) {
      *seconds = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) |
                 ((uint32_t)bytes[2] << 8) | bytes[3];
      ok = true;
    } else {
      LogMessage(u"GetTimeFromServer - a server gave no time");
    }
  }
  std::lock_guard<std::mutex> lock(query->lock);
  // Unless the caller gave up on this server and closed it already.
  if (query->current == s) closesocket(s);
  query->current = INVALID_SOCKET;
  return ok;
}

// Closes the socket of a server that has had its time; true when one was closed.
bool GiveUpOnSlowServer(CTimeQuery* query) {
  std::lock_guard<std::mutex> lock(query->lock);
  if (query->current == INVALID_SOCKET || GetTickCount() - query->currentSince < kServerLimitMs)
    return false;
  closesocket(query->current);
  query->current = INVALID_SOCKET;
  return true;
}

DWORD TimeServerThread(LPVOID parameter) {
  std::shared_ptr<CTimeQuery> query(*static_cast<std::shared_ptr<CTimeQuery>*>(parameter));
  delete static_cast<std::shared_ptr<CTimeQuery>*>(parameter);
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return 0;
  std::vector<SYSTEMTIME> answers;
  int asked = 0;
  for (const CTimeServer& server : query->servers) {
    if (!query->running.load() || asked++ >= kMostServers) break;
    uint32_t seconds = 0;
    if (!AskServer(query.get(), server, &seconds)) continue;
    const SYSTEMTIME t = TimeProtocolToSystemTime(seconds, query->reference);
    const uint32_t a = server.address;
    LogMessage(
        u"GetTimeFromServer - got result from %d.%d.%d.%d - time was %04d/%02d/%02d %02d:%02d:%02d "
        u"UTC",
        (int)(a >> 24), (int)((a >> 16) & 0xFF), (int)((a >> 8) & 0xFF), (int)(a & 0xFF), t.wYear,
        t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    bool agreed = false;
    for (const SYSTEMTIME& earlier : answers) agreed = agreed || Agree(earlier, t);
    answers.push_back(t);
    std::lock_guard<std::mutex> lock(query->lock);
    if (!query->success || agreed) query->result = t;
    query->success = true;
    if (agreed) {
      query->confirmed = true;
      break;
    }
  }
  WSACleanup();
  if (answers.empty()) LogMessage(u"GetTimeFromServer - failed to obtain any data");
  return 0;
}

// Takes the caller's messages while it waits; true when one of them ends the wait.
bool TakeMessages(CTimeQuery* query) {
  static const CEndingMessageLines kLines = {
      u"GetTimeFromServer::WM_QUIT message received",
      u"GetTimeFromServer::WM_HIBERNATE message received",
      u"GetTimeFromServer::m_NV_Msg_ShutdownNow or m_NV_Msg_AbortDownload message received",
  };
  if (!RunMessagesUntilEnding(kLines)) return false;
  query->running.store(false);
  HandleAbortMessage(false);
  return true;
}

}  // namespace

namespace {

// One " a.b.c.d[:port]" as swscanf's " %u.%u.%u.%u:%u%1s" read it (a port that does not read is
// the default 37), through the checked reader: a part beyond its range is no server, where "%u"
// wrapped 4294967306 into 10.
bool ReadTimeServer(const std::u16string& entry, CTimeServer* server) {
  const WCHAR* at = entry.c_str();
  uint32_t address = 0;
  long long part = 0;
  size_t used = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *at++ != u'.') return false;
    if (ScanLeadingWholeNumber(at, 0, 255, &part, &used) != WholeNumber::kInRange) return false;
    address = (address << 8) | (uint32_t)part;
    at += used;
  }
  long long port = 37;
  if (*at == u':') {
    const WholeNumber read = ScanLeadingWholeNumber(at + 1, 1, 65535, &port, &used);
    if (read == WholeNumber::kNone) port = 37;
    else if (read != WholeNumber::kInRange) return false;
    else at += 1 + used;
    while (*at && iswspace(*at)) ++at;
    if (read != WholeNumber::kNone && *at) return false;
  }
  *server = {address, (uint16_t)port};
  return true;
}

}  // namespace

std::vector<CTimeServer> ParseTimeServers(const std::u16string& text) {
  std::vector<CTimeServer> servers;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string entry = text.substr(start, end - start);
    CTimeServer server = {};
    if (ReadTimeServer(entry, &server)) servers.push_back(server);
    start = end + 1;
  }
  return servers;
}

std::vector<CTimeServer> GetTimeServers() {
  std::u16string text;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers", &text) || text.empty())
    text = kDefaultServers;
  return ParseTimeServers(text);
}

SYSTEMTIME TimeProtocolToSystemTime(uint32_t seconds, const SYSTEMTIME& referenceUtc) {
  const int64_t base = (int64_t)seconds * kTicksPerSecond + kTicks1900;
  const int64_t reference = TicksOf(referenceUtc);
  int64_t best = base;
  for (int era = 1; era < 8; ++era) {
    const int64_t candidate = base + era * kEraTicks;
    if (std::llabs(candidate - reference) < std::llabs(best - reference)) best = candidate;
  }
  return TimeOfTicks(best);
}

bool GetTimeFromServer(SYSTEMTIME* utc, bool* confirmed) {
  if (confirmed) *confirmed = false;
  auto query = std::make_shared<CTimeQuery>();
  query->servers = GetTimeServers();
  GetSystemTime(&query->reference);
  CElapsedTicks clock(TickStepBack::RestartCount);
  HANDLE thread =
      CreateThread(nullptr, 262144, TimeServerThread, new std::shared_ptr<CTimeQuery>(query),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  const DWORD timeout = DownloadOptions().m_DownloadTimeout;
  bool stopSignalled = false;
  for (;;) {
    const DWORD wait = MsgWaitForMultipleObjectsEx(1, &thread, kWaitSlice, QS_ALLINPUT, 0);
    const DWORD elapsed = clock.Elapsed();
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0) {
      CloseHandle(thread);
      if (wait == WAIT_OBJECT_0 && elapsed >= kLongestExchange) {
        LogMessage(
            u"GetTimeFromServer - took %dms to download - that is too long - ignoring result",
            (int)elapsed);
        return false;
      }
      std::lock_guard<std::mutex> lock(query->lock);
      if (query->success && utc) *utc = query->result;
      if (confirmed) *confirmed = query->confirmed;
      return query->success;
    }
    if (wait == WAIT_OBJECT_0 + 1) {
      if (TakeMessages(query.get())) {
        CloseHandle(thread);
        return false;
      }
      continue;
    }
    if (wait == WAIT_FAILED) {
      if (GetLastError() == ERROR_TIMEOUT) TerminateThread(thread, 1);
      CloseHandle(thread);
      return false;
    }
    if (GiveUpOnSlowServer(query.get()))
      LogMessage(u"GetTimeFromServer - a server did not answer in time");
    if (!IsDownloadAborted() && elapsed <= timeout) continue;
    if (!stopSignalled) {
      stopSignalled = true;
      query->running.store(false);
      LogMessage(u"GetTimeFromServer::Signalling download to stop now");
      continue;
    }
    LogMessage(u"GetTimeFromServer::Terminating thread");
    TerminateThread(thread, 1);
    LogMessage(u"GetTimeFromServer:Terminated thread");
    CloseHandle(thread);
    return false;
  }
}

void SaveClockCheckTimestamp(bool remove) {
  if (remove) {
    (void)RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, kStampValue);
    return;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, kStampValue, now))
    LogMessage(u"SaveClockCheckTimestamp - not saved");
}

SYSTEMTIME ReadClockCheckTimestamp() {
  SYSTEMTIME stamp = {};
  if (!RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, kStampValue, &stamp))
    memset(&stamp, 0, sizeof stamp);
  return stamp;
}

bool UpdateSysTime(const SYSTEMTIME& utc) {
  if (!SetSystemTime(&utc)) return false;
  LogMessage(u"UpdateSysTime - set time");
  SaveClockCheckTimestamp(false);
  return true;
}

bool CheckDeviceClock(bool correct) {
  SYSTEMTIME server;
  bool confirmed = false;
  if (!GetTimeFromServer(&server, &confirmed)) return false;
  LogMessage(u"CheckDeviceClock got time");
  SYSTEMTIME device;
  GetSystemTime(&device);
  const float d = DiffHours(&device, &server);
  if (std::fabs(d) < kToleranceHours) {
    LogMessage(u"CheckDeviceClock - clock within 2 minutes - not changing");
    SaveClockCheckTimestamp(false);
    return true;
  }
  if (!correct) return false;
  if (!confirmed) {
    LogMessage(
        u"CheckDeviceClock - clock wrong by %f minutes - no second server agrees - not changing",
        (double)d * 60.0);
    return false;
  }
  LogMessage(u"CheckDeviceClock - clock wrong by %f minutes - correcting", (double)d * 60.0);
  return UpdateSysTime(server);
}

bool UpdateClockFromServer() {
  SYSTEMTIME server;
  bool confirmed = false;
  if (!GetTimeFromServer(&server, &confirmed)) return false;
  BroadcastUpdating(NV_UPDATING_STAGE_CLOCK);
  SYSTEMTIME device;
  GetSystemTime(&device);
  // Within the tolerance there is nothing to set; beyond it one server alone is not trusted.
  if (std::fabs(DiffHours(&device, &server)) < kToleranceHours) {
    SaveClockCheckTimestamp(false);
    return true;
  }
  if (!confirmed) {
    LogMessage(u"UpdateClockFromServer - no second server agrees - not changing");
    return false;
  }
  return UpdateSysTime(server);
}

bool IsClockCheckDueAt(const SYSTEMTIME& utcNow, int rateMinutes) {
  const SYSTEMTIME stamp = ReadClockCheckTimestamp();
  if (stamp.wYear == 0) return true;
  const float m = DiffMinutes(&utcNow, &stamp);
  const int limit = (int)(0.95 * (double)rateMinutes);
  return m < 0 || m > (float)limit;
}

bool IsClockCheckDue() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return IsClockCheckDueAt(now, NVUpdateOptions().m_SystemClockCheckUpdateRate);
}
