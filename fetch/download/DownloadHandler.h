// CDownloadHandler: the updater's one way to the network.
//
// Every page, feed, image and data file the updater fetches goes through DownloadPage: one URL
// over HTTP or HTTPS (GET, POST, or a HEAD test of Last-Modified followed by GET) or FTP
// (passive, binary), with the proxy, user agent and time-out the caller gives. The transfer runs
// on the calling thread, which keeps pumping its window messages whenever it waits for the
// network (and at least once a second), so that the updater stays responsive and sees abort
// requests at once. The result is the whole body as one UTF-16 buffer with one character per received byte.
// HTTP connections stay open for the program's next page from the same server.
//
// The job of a call owns everything the transfer works with (its copies of the arguments, its
// WinINet handles and its buffers). The caller's pointers are written only by DownloadPage
// itself, and only with what a transfer that was not aborted produced.
#pragma once

#include <mutex>
#include <string>

#include "core/records/DownloadOptions.h"
#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "core/time/ElapsedTicks.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

// Pages are limited to about 4 Mi characters.
#define NV_DOWNLOAD_PAGE_LIMIT 0x400000u

// A failed transfer's WinINet error in words, as the location's status tells it: every error the
// network layer gives has words of its own; a number from elsewhere is told as a number.
std::u16string DownloadFailureText(DWORD error);

// Status codes of the engine's own beside the answer's (which a failed call reports as they
// came: 301 when a redirect could not be followed, 304, 404, 407, 500 ...).
#define NV_DOWNLOAD_STATUS_OK 200
#define NV_DOWNLOAD_STATUS_TOO_LARGE 203    // the page exceeded the limit; its first part is given
#define NV_DOWNLOAD_STATUS_EMPTY 404        // the server answered with an empty body (returns true)
#define NV_DOWNLOAD_STATUS_ABORTED 410      // aborted before or during the call
#define NV_DOWNLOAD_STATUS_FTP_TIMEOUT 504  // an FTP transfer cut short by the time-out

// The parts of a download URL.
struct CDownloadURLParts {
  DWORD service = 3;  // INTERNET_SERVICE_HTTP, or INTERNET_SERVICE_FTP (1)
  WORD port = 80;
  bool secure = false;  // the scheme is https: TLS, whatever the port
  SharedString host;
  SharedString user;
  SharedString password;
  SharedString path;
};

struct CDownloadJob;

// One call of CDownloadHandler::DownloadPage: what to fetch, how, and where the answer goes. The
// defaults fetch by GET through the device's proxy settings with the engine's user agent, in
// the engine's message wait, with the shortest time-out, and keep the connection for the next
// page from the same server. Every output may be null; those not null are written by every call.
//
// The deadline of the run the page belongs to has no default: it was fixed when the run began,
// and the page ends by it (and by its own time-out, whichever comes first), inline or not,
// whatever the server sends meanwhile.
struct CDownloadPageRequest {
  explicit CDownloadPageRequest(Deadline runDeadline) : deadline(runDeadline) {}

  Deadline deadline;
  LPCWSTR url = nullptr;
  // Both together enable the HEAD test (HTTP only): *notNewer is set when the page is not newer
  // than *newerThan, and left alone when the call ends before an answer.
  const SYSTEMTIME* newerThan = nullptr;
  BYTE* notNewer = nullptr;
  // Null or empty: the agent of the browser-name kind for the current connection.
  LPCWSTR userAgent = nullptr;
  // kAccessTypeDevice, kAccessTypeDirect or kAccessTypeProxy (with proxyUser and proxyPassword).
  int accessType = kAccessTypeDevice;
  LPCWSTR proxy = nullptr;
  LPCWSTR proxyUser = nullptr;
  LPCWSTR proxyPassword = nullptr;
  // POST with postData as the body instead of GET.
  bool post = false;
  LPCWSTR postData = nullptr;
  // Transfers without pumping the calling thread's messages.
  bool runInline = false;
  // The page's own time-out from the call's start, inside the run's deadline; below 10000
  // counts as 10000.
  DWORD timeoutMs = 0;
  // Shuts each request's connection down at its end. Otherwise the connection (HTTP/1.1) stays
  // open for the program's next page from the same server.
  bool closeSocket = false;
  // The caller's own stop flag (may be null).
  const CStopFlag* abortFlag = nullptr;

  // ---- Outputs ----
  WCHAR** data = nullptr;
  DWORD* length = nullptr;
  DWORD* status = nullptr;
  int* elapsedMs = nullptr;
};

class CDownloadHandler {
 public:
  CDownloadHandler();
  ~CDownloadHandler();
  CDownloadHandler(const CDownloadHandler&) = delete;
  CDownloadHandler& operator=(const CDownloadHandler&) = delete;

  // Fetches request.url. A call succeeded when it returns true with status 200, a page and a
  // length above 0; *data is then a new[] buffer of *length characters plus a terminating zero,
  // which the caller frees with delete[]. Also true: status 200 with *notNewer set when the page
  // is not newer than *newerThan (nothing downloaded), and status 404 when the server sent an
  // empty page. Every other outcome returns false:
  //   203  the page exceeded NV_DOWNLOAD_PAGE_LIMIT (its first part is in *data), counted as
  //        it comes out of any decoding of the answer
  //   410  aborted (the caller's flag, the updater's abort flag or an abort message)
  //   504  an FTP transfer cut short by the time-out
  //   0    no usable answer: a bad URL, no connection, no answer in time (the page's time-out
  //        or the run's deadline), a broken transfer
  //   any other code: the server's (or a proxy's) answer, which is not read as a page
  bool DownloadPage(const CDownloadPageRequest& request);

  // Splits a URL into its parts (see the source for the rules); false for a URL shorter than 12
  // characters, without a host, or with a port that is not a number of 1 to 65535.
  static bool CrackDownloadURL(LPCWSTR url, CDownloadURLParts* parts);
  // Removes the dot segments of the URL's path ("/a/b/../c" becomes "/a/c") and turns "&amp;"
  // after the host into "&"; the host is never changed.
  static void OptimiseURL(SharedString* url);
  // Base64 (standard alphabet, "=" padding) over the text's UTF-8 bytes.
  static SharedString EncodeBase64(LPCWSTR text);
  // The user-agent text of a browser-name kind: 3 the device's custom agent (else as 2),
  // 2 "Browser", any other the suite's own agent with its version (NV_SUITE_USER_AGENT).
  static SharedString GetBrowserName(int kind);

  // Cuts the transfer in progress short from another thread: its connection handles are closed,
  // which ends a blocked call at once (also one that runs on the calling thread, which has no
  // wait of its own to see a stop flag in), and it ends as aborted (410). Does nothing between
  // calls.
  void CloseInternetHandles();

  // The URL of the last call, after OptimiseURL.
  const SharedString& GetURL() const { return m_URL; }
  // The start of the body of the last call's error answer (a status other than 2xx), as
  // received: the service's own words about what went wrong. Empty after any other answer.
  const std::string& GetErrorBody() const { return m_ErrorBody; }
  // The Content-Type of the last call's answer over HTTP (its charset says how the bytes of the
  // page are letters); empty when it had none.
  const std::u16string& GetContentType() const { return m_ContentType; }
  // Why the last call failed when no status of the server's tells it, in words for the log and
  // the location's status ("connection refused", "cut off after 2221 bytes", "too large (limit
  // 4194304 characters)" ...), and "an empty answer" for the engine's 404 of a 200 without a
  // body. Empty after a success and after an answer with the server's own status other than 2xx.
  const std::u16string& GetFailureReason() const { return m_FailureReason; }

 private:
  SharedString m_URL;
  std::string m_ErrorBody;
  std::u16string m_ContentType;
  std::u16string m_FailureReason;
  DWORD m_TimeoutMs;
  CElapsedTicks m_Clock;
  DWORD m_Elapsed;
  BYTE m_Result;
  CDownloadJob* m_Job;
  // Guards m_Job against CloseInternetHandles from another thread.
  std::mutex m_JobLock;
};
