// The HTTP side of a transfer: the HEAD test of Last-Modified, GET or POST, proxy credentials and
// the answer's status, with the request's socket closed at the end.
#include "fetch/download/DownloadJob.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

#include "core/log/DebugLog.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "fetch/download/DownloadStatistics.h"
#include "fetch/notify/ShellNotifications.h"
#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"
#include "platform/text/wtext.h"

namespace {

// The user's notice that a proxy wants a password, once per run.
void NotifyProxyAuthentication() { ::NotifyProxyAuthentication(&GetUpdaterNotificationEvents()); }

bool SetProxyCredentials(HINTERNET handle, const SharedString& user, const SharedString& password,
                         bool userMessage, DWORD* counted) {
  if (!user.IsEmpty() || !password.IsEmpty()) {
    if (!InternetSetOptionW(handle, INTERNET_OPTION_PROXY_USERNAME, user.GetText(),
                            (DWORD)user.GetLength() + 1)) {
      LogMessage(u"Failed to set proxy username: \"%s\" - error = %d", user.GetText(), (int)GetLastError());
    } else {
      *counted += (DWORD)user.GetLength();
    }
    if (!InternetSetOptionW(handle, INTERNET_OPTION_PROXY_PASSWORD, password.GetText(),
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

bool QueryRequestSocket(HINTERNET request, SOCKET* socket) {
  INTERNET_DIAGNOSTIC_SOCKET_INFO info = {};
  DWORD size = sizeof(info);
  if (!InternetQueryOptionW(request, INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO, &info, &size)) return false;
  *socket = (SOCKET)info.Socket;
  return true;
}

// The connections whose linger is off already. A kept connection serves page after page and
// keeps its setting; socket handles are never used again for another connection, so a handle
// found among the last ones set is the same connection.
class CLingerOff {
 public:
  static bool Has(SOCKET s) {
    std::lock_guard<std::mutex> hold(Lock());
    return std::find(Set().begin(), Set().end(), s) != Set().end();
  }
  static void Add(SOCKET s) {
    std::lock_guard<std::mutex> hold(Lock());
    Set().push_back(s);
    if (Set().size() > kRemembered) Set().pop_front();
  }

 private:
  static const size_t kRemembered = 64;
  // Never destroyed: a page may end while the program does.
  static std::mutex& Lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
  }
  static std::deque<SOCKET>& Set() {
    static std::deque<SOCKET>* set = new std::deque<SOCKET>;
    return *set;
  }
};

// The request's connection closes at once, without waiting for unsent data.
void DisableSocketLinger(HINTERNET request) {
  SOCKET s;
  if (!QueryRequestSocket(request, &s) || CLingerOff::Has(s)) return;
  BOOL dontLinger = TRUE;
  if (setsockopt(s, SOL_SOCKET, SO_DONTLINGER, (const char*)&dontLinger, sizeof(dontLinger)) == 0) CLingerOff::Add(s);
}

// For a caller that wants no connection kept for its next page.
void CloseRequestSocket(HINTERNET request) {
  SOCKET s;
  if (!QueryRequestSocket(request, &s)) return;
  shutdown(s, SD_BOTH);
  closesocket(s);
}

DWORD RawHeadersSize(HINTERNET request) {
  DWORD size = 0;
  if (HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr)) return size;
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size : 0;
}

std::u16string RawHeaders(HINTERNET request) {
  DWORD size = RawHeadersSize(request);
  if (size == 0) return std::u16string();
  std::u16string text(size / sizeof(WCHAR) + 1, u'\0');
  DWORD bytes = (DWORD)(text.size() * sizeof(WCHAR));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &bytes, nullptr)) return std::u16string();
  text.resize(bytes / sizeof(WCHAR));
  return text;
}

std::u16string ContentType(HINTERNET request) {
  WCHAR text[256] = {};
  DWORD bytes = sizeof(text) - sizeof(WCHAR);
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, text, &bytes, nullptr))
    return std::u16string();
  return std::u16string(text, bytes / sizeof(WCHAR));
}

// The answer's Content-Length: 0 when it gave none; false when it gave one that cannot be read
// as a length (not a whole number, or more digits than any transfer's length has: such an answer
// cannot be told whole from cut off). A length beyond a LONG sizes nothing (0), as none would:
// the page's limit ends it long before.
bool ReadContentLength(HINTERNET request, LONG* length) {
  *length = 0;
  WCHAR text[32] = {};
  DWORD size = sizeof(text) - sizeof(WCHAR);
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr))
    return GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND;
  const WCHAR* from = text;
  while (*from == u' ' || *from == u'\t') ++from;
  size_t digits = wcslen(from);
  while (digits > 0 && (from[digits - 1] == u' ' || from[digits - 1] == u'\t')) --digits;
  // 18 digits: every length a transfer's 64-bit counters hold.
  if (digits == 0 || digits > 18) return false;
  long long value = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (from[i] < u'0' || from[i] > u'9') return false;
    value = value * 10 + (from[i] - u'0');
  }
  *length = value > 0x7FFFFFFFLL ? 0 : static_cast<LONG>(value);
  return true;
}

}  // namespace

bool CDownloadJob::SendHttpRequest() {
  g_DownloadStatistics.CountStarted(statisticsUrl.c_str());

  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;

  LPCWSTR headers;
  if (post) {
    headers = u"Content-Type: application/x-www-form-urlencoded\r\n";
  } else if (accessType == kAccessTypeProxy) {
    headers = u"Pragma: no-cache\r\nAccept: */*\r\nKeep-Alive: 300\r\nProxy-Connection: keep-alive\r\n";
  } else {
    headers = u"Pragma: no-cache\r\nAccept: */*\r\n";
  }
  DWORD headersLength = (DWORD)wcslen(headers);

  if (accessType == kAccessTypeProxy) {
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
  if (!session) NoteFailure(GetLastError());
  if (!session || IsDownloadAborted()) return false;

  HINTERNET connection =
      InternetConnectW(session, parts.host.GetText(), parts.port, NullIfEmpty(parts.user),
                       NullIfEmpty(parts.password), INTERNET_SERVICE_HTTP,
                       INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0);
  const bool connected = Keep(kHttpConnection, connection);
  if (!connected) NoteFailure(GetLastError());
  if (!connected || IsDownloadAborted()) return false;
  const DWORD timeoutOptions[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                  INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                  INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
  for (DWORD option : timeoutOptions) InternetSetOptionW(connection, option, &timeout, sizeof(timeout));

  LPCWSTR acceptTypes[] = {u"*/*", nullptr};

  // The HEAD test: a page that is not newer than the caller's copy is not downloaded again.
  if (haveNewerThan && haveNotNewer) {
    if (accessType == kAccessTypeProxy) SetProxyCredentials(connection, proxyUser, proxyPassword, false, &counted);
    HINTERNET head = HttpOpenRequestW(connection, u"HEAD", parts.path.GetText(), u"HTTP/1.1", nullptr,
                                      acceptTypes, flags, 0);
    if (Keep(kRequest, head)) {
      HttpAddRequestHeadersW(head, headers, headersLength, HTTP_ADDREQ_FLAG_ADD);
      if (accessType == kAccessTypeProxy) AddProxyAuthorizationHeader(head, proxyUser, proxyPassword, false);
      BOOL sent = HttpSendRequestW(head, nullptr, 0, nullptr, 0);
      DWORD error = sent ? 0 : FailedCallError();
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
          if (DiffMinutes(&lastModified, &newerThan) > 0.0f) {
            notNewer = 0;
          } else {
            LogMessage(u"Download is not any newer - not downloading \"%s%s\"", parts.host.GetText(),
                       parts.path.GetText());
            status = NV_DOWNLOAD_STATUS_OK;
            result = true;
            notNewer = 1;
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
        Pause(1000);
      }
      if (closeSocket) CloseRequestSocket(head);
    }
    CloseSlot(kRequest);
    if (foundNotNewer) {
      CloseSlot(kHttpConnection);
      CloseSlot(kSession);
      return true;
    }
  }

  if (accessType == kAccessTypeProxy) SetProxyCredentials(connection, proxyUser, proxyPassword, false, &counted);
  HINTERNET request = HttpOpenRequestW(connection, post ? u"POST" : u"GET", parts.path.GetText(), u"HTTP/1.1",
                                       nullptr, acceptTypes, flags, 0);
  const bool opened = Keep(kRequest, request);
  if (!opened) NoteFailure(GetLastError());
  if (!opened || IsDownloadAborted()) return false;

  bool sent = false;
  bool answered = false;  // a 2xx answer whose body is to be read
  int proxyRefusals = 0;
  for (int attempt = 0; attempt < 2 && !IsDownloadAborted(); ++attempt) {
    HttpAddRequestHeadersW(request, headers, headersLength, HTTP_ADDREQ_FLAG_ADD);
    counted += headersLength;
    if (accessType == kAccessTypeProxy && AddProxyAuthorizationHeader(request, proxyUser, proxyPassword, attempt > 0)) {
      counted += (DWORD)(proxyUser.GetLength() + proxyPassword.GetLength());
    }

    if (post) {
      // The form data goes out as UTF-8.
      std::string body = nvtext::ToUtf8(postData.GetText());
      INTERNET_BUFFERSW buffers = {};
      buffers.dwStructSize = sizeof(buffers);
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
    DWORD error = sent ? 0 : FailedCallError();
    if (!sent) {
      NoteFailure(error);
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
      NoteFailure(u"no status in the answer");
      LogMessage(u"HttpQueryInfo failed");
      break;
    }
    if (code >= 200 && code < 300) {
      // Counted once its body is whole (below): a status line is no page yet.
      contentType = ContentType(request);
      answered = true;
      break;
    }
    if (code == 407) {
      std::u16string raw = RawHeaders(request);
      LogMessage(u"407 (proxy requires authentication): Raw HTTP headers:\n%s", raw.c_str());
      if (++proxyRefusals == 1) {
        LogMessage(u"Web proxy wants authentication - will send username/password then trying request again");
        if (!SetProxyCredentials(connection, proxyUser, proxyPassword, true, &counted))
          LogMessage(u"*** No proxy username/password configured ***");
        continue;
      }
      g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
      LogMessage(u"Web proxy STILL wants authentication");
      status = code;
      break;
    }
    // An error answer is reported as it came and its page is not taken for the content; the
    // start of its body is kept, as services say there why they refused.
    g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
    LogMessage(u"HTTP Result %d", (int)code);
    status = code;
    ReadErrorBody(request);
    break;
  }

  counted += sent ? RawHeadersSize(request) : 0;
  bool ok = false;
  LONG contentLength = 0;
  if (answered && !IsDownloadAborted() && !ReadContentLength(request, &contentLength)) {
    // An answer whose length cannot be read cannot be told whole from cut off: it is a bad
    // answer, not a page.
    NoteFailure(u"a bad answer (its Content-Length cannot be read)");
    g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
  } else if (answered && !IsDownloadAborted()) {
    // The announced length sizes the page, but never beyond the limit.
    DWORD announced = (DWORD)contentLength;
    DWORD initial = announced == 0 ? kDownloadGrowth : (announced > NV_DOWNLOAD_PAGE_LIMIT ? NV_DOWNLOAD_PAGE_LIMIT : announced);
    DWORD chunk = announced >= 1 && announced <= kDownloadChunk ? announced : kDownloadChunk;
    // The counters add what arrives: an announced length may be anything, and a transfer may
    // end early.
    ok = ReadBody(request, initial, chunk);
    // A page counts as a success once its whole body came; one timed out, cut off or beyond the
    // limit is a failure of its server.
    if (ok) {
      g_DownloadStatistics.CountSucceeded(statisticsUrl.c_str());
    } else {
      g_DownloadStatistics.CountFailed(statisticsUrl.c_str());
    }
  }

  if (closeSocket) CloseRequestSocket(request);
  CloseSlot(kRequest);
  CloseSlot(kHttpConnection);
  CloseSlot(kSession);
  return ok;
}
