/*
 * Fetches one HTTP or FTP page into memory for a caller who may abort or run out of time.
 * DownloadPage copies its arguments into a reference-counted job and runs it inline or on a worker
 * thread; in the second case it handles messages, the abort flag and the clock meanwhile. The job
 * splits the URL, transfers the page through WinINet and keeps bytes and status until DownloadPage
 * converts them. A stop works by closing the job's WinINet handles from the waiting thread, so
 * that a blocked call fails; ending the thread by force is the last resort.
 */
#include "updater/engine/DownloadHandler.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "core/time/Calendar.h"
#include "core/log/DebugLog.h"
#include "core/update/DownloadCounters.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/StopFlag.h"
#include "platform/inet/wininet.h"
#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "updater/engine/DownloadOptions.h"
#include "updater/engine/DownloadStatistics.h"
#include "updater/engine/UpdaterShell.h"

namespace {

// A shorter limit from the caller is raised to this: 3000 becomes 10000 ms.
const DWORD kMinimumTimeout = 10000;
// The waiting loop wakes at least this often to test the abort flags and the clock. It is also the
// time a cancelled worker gets to end by itself.
const DWORD kWaitSlice = 1000;
const DWORD kWorkerStack = 393216;
const DWORD kChunk = 1024;
// Also the first room given to a page whose length is not known.
const DWORD kGrowth = 8192;
const size_t kMaxHostLength = 2048;

// The user's notice that a proxy wants a password, once per run. Shown from here; until the
// updater's shell notifications exist it shows nothing.
void NotifyProxyAuthentication() {}

// GetBrowserName picks an entry by the process id modulo 14, so the size here and the divisor
// there must stay equal.
const char16_t* const kBrowserNames[14] = {
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.14) Gecko/20080404 Firefox/2.0.0.14",
    u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727; .NET CLR 1.1.4322; FDM; .NET CLR "
    u"1.0.3705; .NET CLR 3.0.04506.30; .NET CLR 3.0.04506.648)",
    u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727; .NET CLR 1.1.4322)",
    u"Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_5_2; en-us) AppleWebKit/525.18 (KHTML, like Gecko) "
    u"Version/3.1.1 Safari/525.18",
    u"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.5) Gecko/20031007 Sylera/1.2.7",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en; rv:1.8.1.11) Gecko/20071127 Firefox/2.0.0.11",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.0.7) Gecko/20060909 Firefox/1.5.0.7",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.0; en-US; rv:1.7) Gecko/20040707 Firefox/0.9.2",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12) Gecko/20080201 Firefox/2.0.0.12",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.4) Gecko/2008102920 Firefox/3.0.4",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.19 (KHTML, like Gecko) "
    u"Chrome/0.4.154.29 Safari/525.19",
    u"Mozilla/5.0 (X11; U; Linux i686; en-US; rv:1.9.0.4) Gecko/2008111318 Ubuntu/8.10 (intrepid) "
    u"Firefox/3.0.4",
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.19 (KHTML, like Gecko) "
    u"Chrome/1.0.154.48 Safari/525.19",
};

// A zero id means the message has not been registered; without that test WM_NULL, whose number is
// 0, would pass for an abort message.
bool IsRegistered(UINT message, const std::atomic<UINT>& id) {
  UINT registered = id.load();
  return registered != 0 && message == registered;
}

// Ms from start to now; a tick count that went backwards restarts the count.
DWORD ElapsedSince(DWORD* start) {
  DWORD now = GetTickCount();
  // The tick count wraps after about 49.7 days. A wrap in the middle of a download loses the time
  // counted so far, and the time-out starts over.
  if (now < *start) {
    *start = now;
    return 0;
  }
  return now - *start;
}

// The URL as the log may show it: a password before the host is masked.
std::u16string LoggableURL(LPCWSTR url) {
  std::u16string text = url ? url : u"";
  size_t scheme = text.find(u"://");
  size_t authority = scheme == std::u16string::npos ? 0 : scheme + 3;
  size_t end = text.find_first_of(u"/?#", authority);
  if (end == std::u16string::npos) end = text.size();
  // The last @ up to the authority's end counts, so a password that contains one is masked whole,
  // and an @ in the path or query is ignored.
  size_t at = text.rfind(u'@', end);
  if (at == std::u16string::npos || at < authority) return text;
  size_t colon = text.find(u':', authority);
  if (colon == std::u16string::npos || colon > at) return text;
  return text.substr(0, colon + 1) + u"*******" + text.substr(at);
}

// RFC 3986's removal of dot segments from an absolute path.
std::u16string RemoveDotSegments(std::u16string input) {
  std::u16string output;
  auto startsWith = [&input](const char16_t* prefix) { return input.rfind(prefix, 0) == 0; };
  auto dropLastSegment = [&output] {
    size_t slash = output.rfind(u'/');
    // Takes the last segment off together with its slash: /a/b becomes /a, and /a becomes empty.
    output.erase(slash == std::u16string::npos ? 0 : slash);
  };
  // Each round shortens the input, so the loop ends. With /a/b/../c the output grows to /a/b, the
  // dot segment cuts it back to /a, and the result is /a/c.
  while (!input.empty()) {
    if (startsWith(u"../")) {
      input.erase(0, 3);
    } else if (startsWith(u"./")) {
      input.erase(0, 2);
    } else if (startsWith(u"/./")) {
      // Two of the three characters go: the second slash stays as the start of the next segment.
      // The /../ case below keeps its last slash for the same reason.
      input.erase(0, 2);
    } else if (input == u"/.") {
      input = u"/";
    } else if (startsWith(u"/../")) {
      input.erase(0, 3);
      dropLastSegment();
    } else if (input == u"/..") {
      input = u"/";
      dropLastSegment();
    } else if (input == u"." || input == u"..") {
      input.clear();
    } else {
      // A leading slash belongs to the segment being moved, so the search for its end starts
      // behind it.
      size_t next = input.find(u'/', input[0] == u'/' ? 1 : 0);
      if (next == std::u16string::npos) next = input.size();
      output.append(input, 0, next);
      input.erase(0, next);
    }
  }
  return output;
}

// The value 3 is also what the transfer code tests before it uses the proxy's name and
// credentials; values other than 1 and 3 take the system's configuration.
DWORD MapAccessType(int accessType) {
  if (accessType == 1) return INTERNET_OPEN_TYPE_DIRECT;
  if (accessType == 3) return INTERNET_OPEN_TYPE_PROXY;
  return INTERNET_OPEN_TYPE_PRECONFIG;
}

// WinINet takes a null pointer, not an empty string, as "no name given". The pointer is good only
// while the string is left unchanged.
LPCWSTR NullIfEmpty(const SharedString& text) { return text.IsEmpty() ? nullptr : text.GetText(); }

}  // namespace

// ---- The transfer of one call ----
//
// Everything one call works with. DownloadPage and the worker each hold a reference; the worker
// may outlive the call (after an abort or a time-out), so it never touches the handler or the
// caller's results, and reads the caller's abort flag only while the call still waits for it.
struct CDownloadJob {
  // One place for each handle that can be open at a time. An open FTP file uses kRequest too.
  enum Slot { kSession, kHttpConnection, kFtpConnection, kRequest, kSlotCount };

  // Starts with DownloadPage's own reference; a second one is added before a worker starts.
  std::atomic<int> refs{1};

  // The call's arguments.
  SharedString url;
  // The HEAD test needs both this and haveNotNewer, that is, a caller who passed a time and a
  // place for the answer.
  bool haveNewerThan = false;
  SYSTEMTIME newerThan = {};
  bool haveNotNewer = false;
  SharedString userAgent;
  int accessType = 0;
  SharedString proxy, proxyUser, proxyPassword;
  bool post = false;
  SharedString postData;
  DWORD timeout = 60000;
  bool closeSocket = true;
  DWORD startTick = 0;
  CDownloadURLParts parts;

  // Stopping.
  std::mutex abortLock;
  const volatile BYTE* callerAbort = nullptr;
  std::atomic<bool> stop{false};
  // Set by the waiting thread before it cancels, so that Run can tell a time-out from an abort
  // when the transfer breaks off.
  std::atomic<bool> timedOut{false};
  std::atomic<bool> aborted{false};

  // WinINet handles; closing them from the waiting thread cuts a blocked call short.
  std::mutex handleLock;
  HINTERNET handles[kSlotCount] = {};
  // Once set it stays set, and Keep then refuses each further handle.
  bool handlesCancelled = false;

  // What the transfer moved, for the download counters, and the URL the statistics count it
  // under (its password masked, as the statistics are logged).
  DWORD counted = 0;
  std::u16string statisticsUrl;

  // Results, read by DownloadPage only once the worker has ended. The page is kept as the bytes
  // received; the caller's thread makes the caller's buffer of them.
  std::string page;
  bool havePage = false;
  // The room counted for the page, which decides when the page is too large; the string itself may
  // have reserved more.
  DWORD capacity = 0;
  DWORD length = 0;
  DWORD status = 0;
  bool result = false;
  BYTE notNewer = 0;
  bool foundNotNewer = false;
  DWORD elapsed = 0;

  ~CDownloadJob() { CloseInternetHandles(); }

  void AddRef() { refs.fetch_add(1); }
  // The subtraction returns the count before it, so 1 means the last reference. Whichever side
  // lets go last deletes the job, and with it the handles still open.
  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  bool IsDownloadAborted() {
    // The leading :: is needed: without it the member would call itself instead of the global
    // test.
    if (stop.load() || ::IsDownloadAborted()) return true;
    // Held while the flag is read, so that DetachCaller cannot return, and the caller's memory go
    // away, in the middle of the read.
    std::lock_guard<std::mutex> lock(abortLock);
    return IsFlagSet(callerAbort);
  }

  // The call no longer waits: the caller's flag is not read again, and the worker stops.
  void DetachCaller() {
    {
      std::lock_guard<std::mutex> lock(abortLock);
      callerAbort = nullptr;
    }
    stop.store(true);
  }

  // Keeps a handle the worker opened; false (the handle closed) when the handles were already
  // closed by the waiting thread.
  bool Keep(Slot slot, HINTERNET handle) {
    if (!handle) return false;
    {
      // Test and store share one lock with Cancel: a handle is either stored in time for Cancel to
      // close it, or it finds the cancelled mark here.
      std::lock_guard<std::mutex> lock(handleLock);
      if (!handlesCancelled) {
        handles[slot] = handle;
        return true;
      }
    }
    InternetCloseHandle(handle);
    // Set after the close, which may change the last error itself, so that the code logging a
    // failure sees the cancellation.
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return false;
  }

  // Takes the handle out under the lock and closes it outside. Two threads closing the same slot
  // therefore cannot close a handle twice, and a slow close does not hold up the other thread.
  void CloseSlot(Slot slot) {
    HINTERNET handle;
    {
      std::lock_guard<std::mutex> lock(handleLock);
      handle = handles[slot];
      handles[slot] = nullptr;
    }
    if (handle) InternetCloseHandle(handle);
  }

  // Goes from the request through the connections to the session, so that children are closed
  // before their parents.
  void CloseInternetHandles() {
    CloseSlot(kRequest);
    CloseSlot(kHttpConnection);
    CloseSlot(kFtpConnection);
    CloseSlot(kSession);
  }

  // From the waiting thread: closes the handles so that a blocked call fails, and keeps any
  // handle opened afterwards from being used.
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(handleLock);
      // Comes before the closing, since the worker may be opening its next handle while the
      // existing ones are being closed.
      handlesCancelled = true;
    }
    CloseInternetHandles();
  }

  // The slot empties when the waiting thread cancels. DownloadFtpFile uses this to tell a file
  // that ended from a session closed under it.
  bool SessionOpen() {
    std::lock_guard<std::mutex> lock(handleLock);
    return handles[kSession] != nullptr;
  }

  void Run(bool asWorker);
  bool SendHttpRequest();
  bool DownloadFtpFile();
  HINTERNET OpenSession();
  bool ReadBody(HINTERNET file, DWORD initialCapacity, DWORD chunk, bool countBytes);
  void FreePage() {
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(page);
    havePage = false;
    capacity = 0;
    length = 0;
  }
};

namespace {

// Owns the reference that DownloadPage added for it and drops it last, because the job may be
// deleted at that moment.
DWORD WorkerThreadProc(LPVOID parameter) {
  CDownloadJob* job = static_cast<CDownloadJob*>(parameter);
  job->Run(true);
  job->Release();
  return 0;
}

// Returns true when at least one of the two credentials is set, even if WinINet refused an option;
// such a failure is only logged. With userMessage a missing half is logged and announced as well.
// The length of each accepted text is added to the byte count.
bool SetProxyCredentials(HINTERNET handle, const SharedString& user, const SharedString& password,
                         bool userMessage, DWORD* counted) {
  if (!user.IsEmpty() || !password.IsEmpty()) {
    if (!InternetSetOptionW(handle, INTERNET_OPTION_PROXY_USERNAME, (LPVOID)user.GetText(),
                            (DWORD)user.GetLength() + 1)) {
      LogMessage(u"Failed to set proxy username: \"%s\" - error = %d", user.GetText(), (int)GetLastError());
    } else {
      *counted += (DWORD)user.GetLength();
    }
    if (!InternetSetOptionW(handle, INTERNET_OPTION_PROXY_PASSWORD, (LPVOID)password.GetText(),
                            (DWORD)password.GetLength() + 1)) {
      LogMessage(u"Failed to set proxy password: - error = %d", (int)GetLastError());
    } else {
      *counted += (DWORD)password.GetLength();
    }
    if (userMessage && (user.IsEmpty() || password.IsEmpty())) {
      if (user.IsEmpty()) LogMessage(u"*** ERROR *** Unable to send proxy username - not set!");
      if (password.IsEmpty()) LogMessage(u"*** ERROR *** Unable to send proxy password - not set!");
      NotifyProxyAuthentication();
    }
    return true;
  }
  if (userMessage) {
    LogMessage(u"*** ERROR *** Unable to send proxy username - not set!");
    LogMessage(u"*** ERROR *** Unable to send proxy password - not set!");
    NotifyProxyAuthentication();
  }
  return false;
}

// Adds the credentials as a Basic header. Both halves are needed, unlike in SetProxyCredentials.
// User joe with password pw gives joe:pw, which is sent as am9lOnB3.
bool AddProxyAuthorizationHeader(HINTERNET request, const SharedString& user,
                                 const SharedString& password, bool userMessage) {
  if (user.IsEmpty() || password.IsEmpty()) {
    if (userMessage) NotifyProxyAuthentication();
    return false;
  }
  SharedString credentials(user.GetText());
  credentials.Append(u":");
  credentials.AppendString(password);
  SharedString header(u"Proxy-Authorization: Basic ");
  header.AppendString(CDownloadHandler::EncodeBase64(credentials));
  header.Append(u"\r\n");
  return HttpAddRequestHeadersW(request, header.GetText(), (DWORD)header.GetLength(), HTTP_ADDREQ_FLAG_ADD) !=
         FALSE;
}

// False when WinINet cannot report a socket for the request; the two helpers below then do
// nothing.
bool QueryRequestSocket(HINTERNET request, SOCKET* socket) {
  INTERNET_DIAGNOSTIC_SOCKET_INFO info = {};
  DWORD size = sizeof(info);
  if (!InternetQueryOptionW(request, INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO, &info, &size)) return false;
  *socket = (SOCKET)info.Socket;
  return true;
}

// The request's connection closes at once, without waiting for unsent data.
void DisableSocketLinger(HINTERNET request) {
  SOCKET s;
  if (!QueryRequestSocket(request, &s)) return;
  BOOL dontLinger = TRUE;
  setsockopt(s, SOL_SOCKET, SO_DONTLINGER, (const char*)&dontLinger, sizeof(dontLinger));
}

// A small device keeps no idle connections.
void CloseRequestSocket(HINTERNET request) {
  SOCKET s;
  if (!QueryRequestSocket(request, &s)) return;
  shutdown(s, SD_BOTH);
  closesocket(s);
}

// Asks without a buffer, so the call is expected to fail with ERROR_INSUFFICIENT_BUFFER and to
// leave the needed number of bytes in size. Any other failure counts as no headers.
DWORD RawHeadersSize(HINTERNET request) {
  DWORD size = 0;
  if (HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr)) return size;
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size : 0;
}

std::u16string RawHeaders(HINTERNET request) {
  DWORD size = RawHeadersSize(request);
  if (size == 0) return std::u16string();
  // The size is in bytes and the string counts characters, with one extra for the terminator: 200
  // bytes give 101 characters.
  std::u16string text(size / sizeof(WCHAR) + 1, u'\0');
  DWORD bytes = (DWORD)(text.size() * sizeof(WCHAR));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &bytes, nullptr)) return std::u16string();
  // On success bytes holds the length without the terminator, so this cuts off the spare room.
  text.resize(bytes / sizeof(WCHAR));
  return text;
}

}  // namespace

// Null when opening failed and also when the job was cancelled in the meantime; in the second case
// Keep has already closed the handle.
HINTERNET CDownloadJob::OpenSession() {
  HINTERNET session = InternetOpenW(userAgent.GetText(), MapAccessType(accessType),
                                    accessType == 3 ? proxy.GetText() : nullptr, nullptr, 0);
  return Keep(kSession, session) ? session : nullptr;
}

// Reads the body. The page ends at the end of the data; its room starts at initialCapacity
// characters and grows by 8192 while it has not passed the limit, so a page beyond the limit
// stops with 203 and keeps what fitted; a read that fails or an abort leaves no page.
bool CDownloadJob::ReadBody(HINTERNET file, DWORD initialCapacity, DWORD chunk, bool countBytes) {
  FreePage();
  unsigned char* buffer = new (std::nothrow) unsigned char[chunk + 1];
  if (!buffer) return false;
  try {
    // Reserving up front lets a lack of memory show before anything is read. Later growth can
    // still throw and is caught at the append.
    page.reserve(initialCapacity);
  } catch (...) {
    delete[] buffer;
    LogMessage(u"DownloadThread - no memory for a page of %ld characters", (LONG)initialCapacity);
    return false;
  }
  capacity = initialCapacity;
  // From here on even an empty body counts as a page, so a successful call hands out an empty
  // string and not null.
  havePage = true;
  status = NV_DOWNLOAD_STATUS_OK;
  bool ok = true;
  for (;;) {
    // Tested before each read. The status needs no change here, because Run replaces it when it
    // finds the transfer stopped.
    if (IsDownloadAborted()) {
      ok = false;
      break;
    }
    DWORD got = 0;
    if (!InternetReadFile(file, buffer, chunk, &got)) {
      LogMessage(u"DownloadThread - reading the page failed with error %d after %ld bytes", (int)GetLastError(),
                 (LONG)length);
      status = 0;
      ok = false;
      break;
    }
    // A successful read of zero bytes is WinINet's sign for the end of the data.
    if (got == 0) break;
    // HTTP adds the announced length to the count itself and passes false, so that a body is not
    // counted twice.
    if (countBytes) counted += got;
    if (length + got > capacity) {
      // Growth is refused only once the room has already passed the limit, so a page may run over
      // the limit by at most one growth step.
      if (capacity > NV_DOWNLOAD_PAGE_LIMIT) {
        // What still fits stays; the rest of the page is not read.
        page.append((const char*)buffer, capacity - length);
        length = capacity;
        status = NV_DOWNLOAD_STATUS_TOO_LARGE;
        ok = false;
        break;
      }
      // One step is enough for the data in hand, since the callers read at most 1024 bytes at a
      // time.
      capacity += kGrowth;
    }
    try {
      page.append((const char*)buffer, got);
    } catch (...) {
      // Running out of memory is reported like a page that is too large, and what was read before
      // stays.
      status = NV_DOWNLOAD_STATUS_TOO_LARGE;
      ok = false;
      break;
    }
    length += got;
  }
  delete[] buffer;
  if (!ok && status != NV_DOWNLOAD_STATUS_TOO_LARGE) FreePage();
  return ok;
}

// Runs one HTTP transfer in stages: session, connection, an optional HEAD test, the GET or POST
// with one repeat after a proxy's refusal, and the body. A stop is tested after the opening calls,
// as a cancel may have come in between. Early returns may leave handles in their slots;
// DownloadPage's finish or the job's destructor closes them.
bool CDownloadJob::SendHttpRequest() {
  g_DownloadStatistics.CountStarted(statisticsUrl.c_str());

  // Reloading and not writing to the cache keep WinINet's cache out on both sides: no stored page
  // is used as the answer, and this one is not stored.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;

  LPCWSTR headers;
  if (post) {
    headers = u"Content-Type: application/x-www-form-urlencoded\r\n";
  } else if (accessType == 3) {
    headers = u"Pragma: no-cache\r\nAccept: */*\r\nKeep-Alive: 300\r\nProxy-Connection: keep-alive\r\n";
  } else {
    headers = u"Pragma: no-cache\r\nAccept: */*\r\n";
  }
  DWORD headersLength = (DWORD)wcslen(headers);

  if (accessType == 3) {
    // The log names the proxy but never shows its credentials.
    if (!proxyUser.IsEmpty() && !proxyPassword.IsEmpty()) {
      LogMessage(u"Using proxy %s (\"%c*******\":\"*******\")", proxy.GetText(), proxyUser.GetText()[0]);
    } else if (!proxyUser.IsEmpty()) {
      LogMessage(u"Using proxy %s (\"%c*******\")", proxy.GetText(), proxyUser.GetText()[0]);
    } else if (!proxyPassword.IsEmpty()) {
      LogMessage(u"Using proxy %s (\"*******\")", proxy.GetText());
    } else {
      LogMessage(u"Using proxy %s", proxy.GetText());
    }
  }
  HINTERNET session = OpenSession();
  if (!session || IsDownloadAborted()) return false;

  HINTERNET connection =
      InternetConnectW(session, parts.host.GetText(), parts.port, NullIfEmpty(parts.user),
                       NullIfEmpty(parts.password), INTERNET_SERVICE_HTTP,
                       INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0);
  if (!Keep(kHttpConnection, connection) || IsDownloadAborted()) return false;
  const DWORD timeoutOptions[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                  INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                  INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
  // Each phase gets the whole limit for itself. In an inline run no other thread watches the
  // clock, so these are then the limits that end a hanging call.
  for (DWORD option : timeoutOptions) InternetSetOptionW(connection, option, &timeout, sizeof(timeout));

  LPCWSTR acceptTypes[] = {u"*/*", nullptr};

  // The HEAD test: a page that is not newer than the caller's copy is not downloaded again.
  if (haveNewerThan && haveNotNewer) {
    if (accessType == 3) SetProxyCredentials(connection, proxyUser, proxyPassword, false, &counted);
    HINTERNET head = HttpOpenRequestW(connection, u"HEAD", parts.path.GetText(), u"HTTP/1.0", nullptr,
                                      acceptTypes, flags, 0);
    // A HEAD request that cannot be opened or sent is no reason to give up: the code falls through
    // to the ordinary download.
    if (Keep(kRequest, head)) {
      HttpAddRequestHeadersW(head, headers, headersLength, HTTP_ADDREQ_FLAG_ADD);
      if (accessType == 3) AddProxyAuthorizationHeader(head, proxyUser, proxyPassword, false);
      BOOL sent = HttpSendRequestW(head, nullptr, 0, nullptr, 0);
      DWORD error = sent ? 0 : GetLastError();
      counted += headersLength;
      DisableSocketLinger(head);
      if (sent) {
        DWORD code = 0;
        DWORD size = sizeof(code);
        SYSTEMTIME lastModified = {};
        DWORD timeSize = sizeof(lastModified);
        // Only a page's own answer says when it changed; an error answer is no such statement.
        if (HttpQueryInfoW(head, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr) &&
            code >= 200 && code < 300 &&
            HttpQueryInfoW(head, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &lastModified,
                           &timeSize, nullptr)) {
          // Only a later time counts as newer; a page changed at exactly the caller's time is not
          // fetched.
          if (DiffMinutes(&lastModified, &newerThan) > 0.0f) {
            notNewer = 0;
          } else {
            LogMessage(u"Download is not any newer - not downloading \"%s%s\"", parts.host.GetText(),
                       parts.path.GetText());
            status = NV_DOWNLOAD_STATUS_OK;
            result = true;
            notNewer = 1;
            // Keeps Run from taking the missing body for an empty page, which would change the
            // status.
            foundNotNewer = true;
            g_DownloadStatistics.CountSucceeded(statisticsUrl.c_str());
          }
        }
      } else {
        if (error == ERROR_INTERNET_CANNOT_CONNECT) {
          g_DownloadStatistics.CountCannotConnect(statisticsUrl.c_str());
        } else {
          LogMessage(u"HttpSendRequest failed with error %d for header", (int)error);
          g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
        }
        // A failed test only loses the shortcut.
        Sleep(1000);
      }
      if (closeSocket) CloseRequestSocket(head);
    }
    // The slot must be emptied before the real request is kept in it, because Keep would overwrite
    // this handle without closing it.
    CloseSlot(kRequest);
    if (foundNotNewer) {
      CloseSlot(kHttpConnection);
      CloseSlot(kSession);
      return true;
    }
  }

  if (accessType == 3) SetProxyCredentials(connection, proxyUser, proxyPassword, false, &counted);
  HINTERNET request = HttpOpenRequestW(connection, post ? u"POST" : u"GET", parts.path.GetText(), u"HTTP/1.0",
                                       nullptr, acceptTypes, flags, 0);
  if (!Keep(kRequest, request) || IsDownloadAborted()) return false;

  bool sent = false;
  bool answered = false;  // a 2xx answer whose body is to be read
  int proxyRefusals = 0;
  // Two rounds at most: the second is reached only through the continue after a first 407, since
  // the other outcomes leave the loop.
  for (int attempt = 0; attempt < 2 && !IsDownloadAborted(); ++attempt) {
    HttpAddRequestHeadersW(request, headers, headersLength, HTTP_ADDREQ_FLAG_ADD);
    counted += headersLength;
    // The first round stays silent about missing credentials. Only the repeat reports them, when
    // the proxy has shown that it wants them.
    if (accessType == 3 && AddProxyAuthorizationHeader(request, proxyUser, proxyPassword, attempt > 0)) {
      counted += (DWORD)(proxyUser.GetLength() + proxyPassword.GetLength());
    }

    if (post) {
      // The form data goes out as UTF-8.
      std::string body = nvtext::ToUtf8(postData.GetText());
      INTERNET_BUFFERSW buffers = {};
      buffers.dwStructSize = sizeof(buffers);
      // The total is announced here because the body follows in a separate write. HttpEndRequestW
      // then completes the request, and only after that can the answer be queried.
      buffers.dwBufferTotal = (DWORD)body.size();
      sent = HttpSendRequestExW(request, &buffers, nullptr, 0, 0) != FALSE;
      if (sent) {
        DWORD written = 0;
        if (!body.empty()) sent = InternetWriteFile(request, body.data(), (DWORD)body.size(), &written) != FALSE;
        counted += written;
        if (sent) sent = HttpEndRequestW(request, nullptr, 0, 0) != FALSE;
      }
    } else {
      sent = HttpSendRequestW(request, nullptr, 0, nullptr, 0) != FALSE;
    }
    DWORD error = sent ? 0 : GetLastError();
    if (!sent) {
      if (error == ERROR_INTERNET_CANNOT_CONNECT) {
        g_DownloadStatistics.CountCannotConnect(statisticsUrl.c_str());
      } else {
        LogMessage(u"HttpSendRequest failed with error %d", (int)error);
        g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
      }
      break;
    }
    if (IsDownloadAborted()) break;
    DisableSocketLinger(request);

    DWORD code = 0;
    DWORD size = sizeof(code);
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) {
      g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
      LogMessage(u"HttpQueryInfo failed");
      break;
    }
    if (code >= 200 && code < 300) {
      g_DownloadStatistics.CountSucceeded(statisticsUrl.c_str());
      answered = true;
      break;
    }
    if (code == 407) {
      std::u16string raw = RawHeaders(request);
      LogMessage(u"407 (proxy requires authentication): Raw HTTP headers:\n%s", raw.c_str());
      // The first refusal hands the credentials to the connection and goes round again; a second
      // one ends the transfer with status 407.
      if (++proxyRefusals == 1) {
        LogMessage(u"Web proxy wants authentication - will send username/password then trying request again");
        if (!SetProxyCredentials(connection, proxyUser, proxyPassword, true, &counted))
          LogMessage(u"*** No proxy username/password configured ***");
        // The next round sends the same request handle again.
        continue;
      }
      g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
      LogMessage(u"Web proxy STILL wants authentication");
      status = code;
      break;
    }
    // An error answer is reported as it came and its page is not taken for the content.
    g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
    LogMessage(u"HTTP Result %d", (int)code);
    // A code such as 404 reaches the caller as the status, together with a false result and no
    // page.
    status = code;
    break;
  }

  counted += sent ? RawHeadersSize(request) : 0;
  bool ok = false;
  if (answered && !IsDownloadAborted()) {
    // The length is read as text into a zeroed buffer, with one character held back so that it
    // stays terminated. A missing or negative length ends up as 0, which stands for unknown.
    WCHAR text[32] = {};
    DWORD size = sizeof(text) - sizeof(WCHAR);
    LONG contentLength = 0;
    if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) swscanf(text, u"%ld", &contentLength);
    if (contentLength < 0) contentLength = 0;
    counted += (DWORD)contentLength;
    // The announced length sizes the page, but never beyond the limit.
    DWORD announced = (DWORD)contentLength;
    // An unknown length gives room for 8192 characters, a length of 5000 gives 5000, and one above
    // the limit gives the limit itself, from where ReadBody can still grow once.
    DWORD initial = announced == 0 ? kGrowth : (announced > NV_DOWNLOAD_PAGE_LIMIT ? NV_DOWNLOAD_PAGE_LIMIT : announced);
    // A page of 300 bytes is read in pieces of 300; an unknown length or one above 1024 is read in
    // pieces of 1024.
    DWORD chunk = announced >= 1 && announced <= kChunk ? announced : kChunk;
    ok = ReadBody(request, initial, chunk, false);
  }

  // Must come before the request is closed, since the socket is found through the request handle.
  if (closeSocket) CloseRequestSocket(request);
  CloseSlot(kRequest);
  CloseSlot(kHttpConnection);
  CloseSlot(kSession);
  return ok;
}

// Goes through the same stages as the HTTP transfer but without a HEAD test, a repeat or download
// statistics. The opened file takes the place of the request.
bool CDownloadJob::DownloadFtpFile() {
  HINTERNET session = OpenSession();
  if (!session || IsDownloadAborted()) return false;
  HINTERNET connection = InternetConnectW(session, parts.host.GetText(), parts.port,
                                          NullIfEmpty(parts.user), NullIfEmpty(parts.password),
                                          INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
  if (!Keep(kFtpConnection, connection)) {
    LogMessage(u"DownloadFtpFile - connecting failed with error %d", (int)GetLastError());
    CloseSlot(kSession);
    return false;
  }
  HINTERNET file = FtpOpenFileW(connection, parts.path.GetText(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
  bool ok = false;
  if (Keep(kRequest, file)) {
    // No length is announced here, so ReadBody starts with the default room and counts the bytes
    // as they arrive.
    ok = ReadBody(file, kGrowth, kChunk, true);
    // A read whose handle was closed may look like the end of the file, so the page is accepted
    // only if the session is still open.
    if (ok && !SessionOpen()) {
      // The time-out closed the session under the transfer.
      status = NV_DOWNLOAD_STATUS_FTP_TIMEOUT;
      ok = false;
    }
  } else {
    LogMessage(u"DownloadFtpFile - opening \"%s\" failed with error %d", parts.path.GetText(), (int)GetLastError());
  }
  CloseSlot(kRequest);
  CloseSlot(kFtpConnection);
  CloseSlot(kSession);
  return ok;
}

// Does the whole transfer, on the worker or on the caller's own thread. The order matters: the
// transfer sets result and status, a stop from outside may then override both, and only what is
// left is examined for an empty page and logged.
void CDownloadJob::Run(bool asWorker) {
  if (asWorker) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  // Removes a cached copy of this address first, so that it cannot serve as the answer.
  DeleteUrlCacheEntryW(url.GetText());
  parts = CDownloadURLParts();

  bool transferred = false;
  statisticsUrl = LoggableURL(url);
  // A URL that cannot be split leaves the result false and the status 0, and is not logged here.
  if (!IsDownloadAborted() && CDownloadHandler::CrackDownloadURL(url, &parts)) {
    transferred = true;
    result = parts.service == INTERNET_SERVICE_FTP ? DownloadFtpFile() : SendHttpRequest();
  }
  // The counters learn of a transfer once, whatever its parts moved.
  if (counted) AddDownloadedBytes(counted);

  // A transfer stopped from outside never counts, whatever it had read.
  if (timedOut.load()) {
    // The time-out is tested before the abort, so a call that ran out of time is not reported as
    // aborted when a stop flag is set as well.
    result = false;
    status = parts.service == INTERNET_SERVICE_FTP ? NV_DOWNLOAD_STATUS_FTP_TIMEOUT : 0;
    FreePage();
  } else if (aborted.load() || (!result && IsDownloadAborted())) {
    // A page that was read completely survives a flag raised after its last read, unless the
    // waiting thread has marked the job as aborted.
    result = false;
    status = NV_DOWNLOAD_STATUS_ABORTED;
    FreePage();
  }

  // Works on a copy, because ElapsedSince moves the start it is given when the tick count has
  // wrapped.
  DWORD start = startTick;
  elapsed = ElapsedSince(&start);
  if (!transferred) return;

  const std::u16string& logged = statisticsUrl;
  WCHAR took[64];
  // 65000 ms with a limit of 60000 is written as "took 01:05 (timeout 60s)".
  swprintf(took, 64, u"took %02ld:%02ld (timeout %lds)", (LONG)(elapsed / 60000), (LONG)((elapsed / 1000) % 60),
           (LONG)(timeout / 1000));
  if (status != NV_DOWNLOAD_STATUS_OK) {
    LogMessage(u"DownloadThread %s - %d http result %d length %d - %s", logged.c_str(), (int)result, (int)status,
               (int)length, took);
  } else if (foundNotNewer) {
    LogMessage(u"DownloadThread %s - %d http result - not newer - %s", logged.c_str(), (int)result, took);
  } else if (length == 0) {
    // The result is left as it is; only the status tells the caller that the page had no content.
    status = NV_DOWNLOAD_STATUS_EMPTY;
    LogMessage(u"DownloadThread %s - %d http result %d no content - %s)", logged.c_str(), (int)result,
               (int)status, took);
  } else {
    LogMessage(u"DownloadThread %s - %d http result %d length %d - %s", logged.c_str(), (int)result, (int)status,
               (int)length, took);
  }
}

// ---- CDownloadHandler ----

CDownloadHandler::CDownloadHandler()
    : m_hWorkerThread(nullptr), m_TimeoutMs(60000), m_StartTick(0), m_Elapsed(0), m_Result(0), m_Job(nullptr) {}

// DownloadPage clears both members before it returns through finish, so there is something to do
// here only if a call was left in another way.
CDownloadHandler::~CDownloadHandler() {
  if (m_hWorkerThread) CloseHandle(m_hWorkerThread);
  if (m_Job) {
    m_Job->DetachCaller();
    m_Job->Release();
  }
}

// Each output pointer may be null. The buffer put in data is allocated with new[] and belongs to
// the caller, who may get one even with a false result when the page was too large. While a worker
// runs, this thread's window messages are dispatched from here, so the caller's own code can be
// entered again during the call.
bool CDownloadHandler::DownloadPage(LPCWSTR url, const SYSTEMTIME* newerThan, BYTE* notNewer, WCHAR** data,
                                    DWORD* length, DWORD* status, LPCWSTR userAgent, int accessType,
                                    LPCWSTR proxy, LPCWSTR proxyUser, LPCWSTR proxyPassword, BYTE post,
                                    LPCWSTR postData, BYTE runInline, DWORD timeoutMs, int* elapsedMs,
                                    BYTE closeSocket, const volatile BYTE* abortFlag) {
  if (status) *status = 0;
  if (data) *data = nullptr;
  if (length) *length = 0;
  m_Result = 0;

  if (IsDownloadAborted() || IsFlagSet(abortFlag)) {
    if (status) *status = NV_DOWNLOAD_STATUS_ABORTED;
    return false;
  }

  // The abort messages are known by their registered numbers.
  RegisterWindowMessages();

  m_TimeoutMs = timeoutMs < kMinimumTimeout ? kMinimumTimeout : timeoutMs;
  m_URL.Set(url ? url : u"");
  // Done before the job copies the address, so that the cache removal, the transfer and the
  // statistics all work from the same text.
  OptimiseURL(&m_URL);

  CDownloadJob* job = new (std::nothrow) CDownloadJob;
  if (!job) return false;
  m_Job = job;
  job->url = m_URL;
  job->haveNewerThan = newerThan != nullptr;
  if (newerThan) job->newerThan = *newerThan;
  job->haveNotNewer = notNewer != nullptr;
  // The caller's present value goes in because finish copies the job's value back; without this a
  // call in which no HEAD test decided would reset it to 0.
  if (notNewer) job->notNewer = *notNewer;
  job->accessType = accessType;
  job->proxy.Set(proxy ? proxy : u"");
  job->proxyUser.Set(proxyUser ? proxyUser : u"");
  job->proxyPassword.Set(proxyPassword ? proxyPassword : u"");
  job->post = post != 0;
  job->postData.Set(postData ? postData : u"");
  job->timeout = m_TimeoutMs;
  job->closeSocket = closeSocket != 0;
  job->callerAbort = abortFlag;
  m_StartTick = GetTickCount();
  job->startTick = m_StartTick;

  if (userAgent && userAgent[0]) {
    job->userAgent.Set(userAgent);
  } else {
    job->userAgent = GetBrowserName(g_DownloadOptions.GetCurrentBrowserNameIndex());
  }

  // Hands the finished transfer's results to the caller.
  auto finish = [&](bool takeResults, DWORD failureStatus) -> bool {
    m_Elapsed = ElapsedSince(&m_StartTick);
    if (elapsedMs) *elapsedMs = (int)m_Elapsed;
    bool ok = false;
    if (takeResults) {
      ok = job->result;
      if (status) *status = job->status;
      if (length) *length = job->length;
      if (data && job->havePage) {
        // One character per byte, as received; the buffer ends with a zero character.
        WCHAR* page = new (std::nothrow) WCHAR[job->page.size() + 1];
        if (page) {
          const unsigned char* bytes = (const unsigned char*)job->page.data();
          // The bytes are read as unsigned, so 0xE9 becomes the character 0x00E9 and is not
          // sign-extended to 0xFFE9.
          for (size_t i = 0; i < job->page.size(); ++i) page[i] = bytes[i];
          page[job->page.size()] = 0;
          *data = page;
        } else {
          LogMessage(u"CDownloadHandler::DownloadPage - no memory for the page");
          ok = false;
          if (status) *status = 0;
          if (length) *length = 0;
        }
      }
      if (notNewer) *notNewer = job->notNewer;
    } else if (status) {
      *status = failureStatus;
    }
    m_Result = ok;
    // Has to happen before the caller regains control, because a worker that is still running
    // would otherwise go on reading the caller's flag.
    job->DetachCaller();
    job->CloseInternetHandles();
    m_Job = nullptr;
    job->Release();
    return ok;
  };

  // Inline there is no message loop and no watching thread; a stop is noticed only where the job
  // tests its flags.
  if (runInline) {
    job->Run(false);
    return finish(true, 0);
  }

  // Taken before the thread exists, since a quick worker may finish and release the job before
  // CreateThread returns.
  job->AddRef();
  // With this flag the size is the stack's reserved space, not the part committed at the start.
  m_hWorkerThread = CreateThread(nullptr, kWorkerStack, WorkerThreadProc, job, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
  if (!m_hWorkerThread) {
    // No worker started, so the reference meant for it is returned here.
    job->Release();
    return finish(false, 0);
  }

  auto closeWorker = [this] {
    CloseHandle(m_hWorkerThread);
    m_hWorkerThread = nullptr;
  };

  bool timeoutSignalled = false;
  bool abortSignalled = false;
  for (;;) {
    // While an abort is being carried out the queue is left alone, so that the waits below
    // do not return at once for the messages still in it.
    DWORD wait = abortSignalled ? WaitForSingleObject(m_hWorkerThread, kWaitSlice)
                                : MsgWaitForMultipleObjectsEx(1, &m_hWorkerThread, kWaitSlice, QS_ALLINPUT, 0);
    DWORD elapsed = ElapsedSince(&m_StartTick);

    // Looked at before the abort and the clock, so a worker that has ended is judged by what Run
    // decided, even if the limit passed in the same slice.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0) {
      closeWorker();
      return finish(true, 0);
    }

    // One handle is waited for, so this value means new input in the queue. The queue is emptied
    // completely, because the next wait does not wake for messages it has already reported.
    if (wait == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        bool abortMessage = true;
        if (msg.message == WM_QUIT) {
          LogMessage(u"CDownloadHandler::DownloadPage::WM_QUIT message received");
        } else if (msg.message == WM_HIBERNATE) {
          LogMessage(u"DownloadPage::WM_HIBERNATE message received");
        } else if (IsRegistered(msg.message, m_NV_Msg_ShutdownNow) ||
                   IsRegistered(msg.message, m_NV_Msg_AbortDownload)) {
          LogMessage(u"CDownloadHandler::DownloadPage::m_NV_Msg_ShutdownNow or m_NV_Msg_AbortDownload message "
                     u"received");
        } else {
          abortMessage = false;
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        if (abortMessage) {
          HandleAbortMessage(false);
          // The worker is not waited for: it stops at its next test and frees what it holds.
          job->aborted.store(true);
          // Detaching also sets the stop flag, and the cancel then breaks a blocked call. The job
          // stays alive through the worker's own reference.
          job->DetachCaller();
          job->Cancel();
          closeWorker();
          return finish(false, NV_DOWNLOAD_STATUS_ABORTED);
        }
      }
    } else if (wait == WAIT_FAILED) {
      if (GetLastError() == ERROR_TIMEOUT) {
        job->stop.store(true);
        job->Cancel();
        TerminateThread(m_hWorkerThread, 1);
      }
      closeWorker();
      return finish(false, 0);
    }

    // Reached after each slice and after each batch of messages. The first sight of an abort only
    // cancels; if the worker is still running one wait later, the thread is terminated.
    if (job->IsDownloadAborted()) {
      if (!abortSignalled) {
        // A blocked call would not see the flag before its own time-out: cut it short.
        abortSignalled = true;
        job->aborted.store(true);
        job->stop.store(true);
        job->Cancel();
        // The next wait gives the worker one slice. If it ends in that time, its own results are
        // taken, with the aborted status set by Run.
        continue;
      }
      LogMessage(u"CDownloadHandler::DownloadPage::Terminating thread");
      TerminateThread(m_hWorkerThread, 1);
      closeWorker();
      LogMessage(u"CDownloadHandler::DownloadPage::Terminated thread");
      // The results are not taken, as a terminated worker may have left them half written.
      return finish(false, NV_DOWNLOAD_STATUS_ABORTED);
    }

    if (elapsed <= m_TimeoutMs) continue;
    // With a limit of 60000 ms, the first round beyond it cancels and waits up to one more second;
    // the next round that still finds the worker running terminates it.
    if (!timeoutSignalled) {
      timeoutSignalled = true;
      job->timedOut.store(true);
      job->Cancel();
      LogMessage(u"DownloadPage - Timeout after %lds  - Signalled download to stop now", (LONG)(elapsed / 1000));
      // Gives the worker one slice to end by itself.
      if (WaitForSingleObject(m_hWorkerThread, kWaitSlice) == WAIT_OBJECT_0) {
        closeWorker();
        // Unless the worker was already past that test, Run has seen timedOut and dropped the
        // page, so the results taken here are those of a time-out.
        return finish(true, 0);
      }
      continue;
    }
    LogMessage(u"CDownloadHandler::DownloadPage::Terminating thread");
    job->stop.store(true);
    TerminateThread(m_hWorkerThread, 1);
    closeWorker();
    LogMessage(u"CDownloadHandler::DownloadPage::Terminated thread");
    LogMessage(u"CDownloadHandler::DownloadPage %s failed", LoggableURL(m_URL).c_str());
    return finish(false, 0);
  }
}

bool CDownloadHandler::CrackDownloadURL(LPCWSTR url, CDownloadURLParts* parts) {
  if (!url || !parts || wcslen(url) < 12) return false;
  *parts = CDownloadURLParts();
  std::u16string text = url;

  // Without a scheme, or with one other than ftp and https, the service and port keep the defaults
  // of CDownloadURLParts.
  size_t rest = 0;
  size_t schemeEnd = text.find(u"://");
  if (schemeEnd != std::u16string::npos) {
    std::u16string scheme = text.substr(0, schemeEnd);
    if (_wcsicmp(scheme.c_str(), u"ftp") == 0) {
      parts->service = INTERNET_SERVICE_FTP;
      parts->port = INTERNET_DEFAULT_FTP_PORT;
    } else if (_wcsicmp(scheme.c_str(), u"https") == 0) {
      parts->port = INTERNET_DEFAULT_HTTPS_PORT;
      parts->secure = true;
    }
    rest = schemeEnd + 3;
  }

  size_t authorityEnd = text.find_first_of(u"/?#", rest);
  if (authorityEnd == std::u16string::npos) authorityEnd = text.size();
  std::u16string authority = text.substr(rest, authorityEnd - rest);
  if (authorityEnd < text.size() && text[authorityEnd] == u'/') {
    parts->path.Set(text.c_str() + authorityEnd);
  } else {
    // A query right after the host belongs to the root.
    parts->path.Set((u"/" + text.substr(authorityEnd)).c_str());
  }

  // The last @ ends the user info, so a password may contain one: in joe:p@ss@host the password is
  // p@ss.
  size_t at = authority.rfind(u'@');
  if (at != std::u16string::npos) {
    std::u16string userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(u':');
    // Without a colon the position is npos, and the whole user info becomes the user name.
    parts->user.Set(userInfo.substr(0, colon).c_str());
    if (colon != std::u16string::npos) parts->password.Set(userInfo.substr(colon + 1).c_str());
    authority.erase(0, at + 1);
  }

  std::u16string host = authority;
  std::u16string port;
  // An address in brackets has colons of its own, so the port is looked for only behind the
  // closing bracket: [::1]:8080 gives ::1 and 8080.
  if (!host.empty() && host[0] == u'[') {
    size_t close = host.find(u']');
    if (close == std::u16string::npos) return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != u':') return false;
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else {
    size_t colon = host.find(u':');
    if (colon != std::u16string::npos) {
      port = host.substr(colon + 1);
      host.erase(colon);
    }
  }
  if (host.empty() || host.size() > kMaxHostLength) return false;
  // An empty port, as in host:/a, keeps the scheme's default.
  if (!port.empty()) {
    // Five digits are enough for 65535 and cannot overflow the number; 99999 gets through here and
    // fails the range test below.
    if (port.size() > 5) return false;
    DWORD number = 0;
    for (char16_t c : port) {
      if (c < u'0' || c > u'9') return false;
      number = number * 10 + (DWORD)(c - u'0');
    }
    if (number < 1 || number > 65535) return false;
    parts->port = (WORD)number;
  }
  parts->host.Set(host.c_str());
  return true;
}

void CDownloadHandler::OptimiseURL(SharedString* url) {
  if (!url) return;
  std::u16string original = url->GetText();
  std::u16string text = original;

  size_t scheme = text.find(u"://");
  size_t authority = scheme == std::u16string::npos ? 0 : scheme + 3;
  size_t pathStart = text.find_first_of(u"/?#", authority);
  if (pathStart != std::u16string::npos) {
    if (text[pathStart] == u'/') {
      // Dot segments are removed from the path only, since a query or fragment may contain the
      // same characters as data.
      size_t pathEnd = text.find_first_of(u"?#", pathStart);
      if (pathEnd == std::u16string::npos) pathEnd = text.size();
      std::u16string path = RemoveDotSegments(text.substr(pathStart, pathEnd - pathStart));
      if (path.empty()) path = u"/";
      text = text.substr(0, pathStart) + path + text.substr(pathEnd);
    }
    // Addresses taken from web pages carry their ampersands HTML-encoded.
    for (size_t at = text.find(u"&amp;", pathStart); at != std::u16string::npos; at = text.find(u"&amp;", pathStart))
      text.replace(at, 5, u"&");
  }

  if (text != original) {
    LogMessage(u"OptimiseURL changed \"%s\" to \"%s\"", LoggableURL(original.c_str()).c_str(),
               LoggableURL(text.c_str()).c_str());
    url->Set(text.c_str());
  }
}

// Encodes the low byte of each character, so only characters up to 0x00FF come through whole. Null
// gives an empty string.
SharedString CDownloadHandler::EncodeBase64(LPCWSTR text) {
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::u16string out;
  size_t n = text ? wcslen(text) : 0;
  // Each started group of three bytes makes four characters: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    DWORD a = text[i] & 0xFF;
    DWORD b = i + 1 < n ? (text[i + 1] & 0xFF) : 0;
    DWORD c = i + 2 < n ? (text[i + 2] & 0xFF) : 0;
    // Missing bytes count as zero and their places become equals signs: for "ab" the triple is
    // 0x616200 and the output YWI=.
    DWORD triple = (a << 16) | (b << 8) | c;
    out.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(i + 1 < n ? kAlphabet[(triple >> 6) & 0x3F] : u'=');
    out.push_back(i + 2 < n ? kAlphabet[triple & 0x3F] : u'=');
  }
  return SharedString(out.c_str());
}

// Kind 3 takes the name set in the registry and falls back to kind 2 when it cannot be read. Kinds
// other than 2 and 3 pick from the table by process id, so the name stays the same while the
// process runs: id 100 gives 100 % 14 = 2, the third entry.
SharedString CDownloadHandler::GetBrowserName(int kind) {
  if (kind == 3) {
    std::u16string custom;
    if (RegReadString(HKEY_LOCAL_MACHINE, u"Security\\Internet Explorer\\User Agent", u"Custom", &custom)) {
      return SharedString(custom.c_str());
    }
    kind = 2;
  }
  if (kind == 2) return SharedString(u"Browser");
  return SharedString(kBrowserNames[GetCurrentProcessId() % 14]);
}
