// The transfer of one call: opening the session, reading the body and the run that picks HTTP or
// FTP and gives the call its result.
#include "fetch/download/DownloadJob.h"

#include "core/log/DebugLog.h"
#include "core/time/ElapsedTicks.h"
#include "core/update/DownloadCounters.h"
#include "fetch/download/DownloadURL.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

DWORD MapAccessType(int accessType) {
  if (accessType == kAccessTypeDirect) return INTERNET_OPEN_TYPE_DIRECT;
  if (accessType == kAccessTypeProxy) return INTERNET_OPEN_TYPE_PROXY;
  return INTERNET_OPEN_TYPE_PRECONFIG;
}

}  // namespace

std::u16string DownloadFailureText(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return u"connection refused";
    case ERROR_INTERNET_TIMEOUT:
      return u"time-out";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return u"host not found";
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      return u"connection cut";
    case ERROR_HTTP_REDIRECT_FAILED:
      return u"too many redirects";
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
      return u"redirect refused (from https to http)";
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
      return u"TLS failed (certificate not trusted)";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return u"TLS failed (certificate out of date)";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return u"TLS failed (certificate of another host)";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return u"TLS failed (not a TLS server)";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return u"not an HTTP answer";
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return u"address refused";
    case ERROR_INTERNET_LOGIN_FAILURE:
    case ERROR_INTERNET_INCORRECT_PASSWORD:
      return u"sign-in refused";
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return kStoppedReason;
    case ERROR_INTERNET_INVALID_PROXY_REQUEST:
      return u"refused by the proxy";
    case ERROR_INTERNET_EXTENDED_ERROR:
      return u"refused by the server";
    case ERROR_INTERNET_ITEM_NOT_FOUND:
      return u"not found";
    case ERROR_FTP_DROPPED:
      return u"FTP connection dropped";
    case ERROR_FTP_NO_PASSIVE_MODE:
      return u"FTP passive transfer refused";
    case ERROR_FTP_TRANSFER_IN_PROGRESS:
      return u"another FTP transfer still open";
    case ERROR_HTTP_HEADER_NOT_FOUND:
      return u"a header missing from the answer";
    case ERROR_HTTP_INVALID_HEADER:
      return u"a header not valid";
    case ERROR_FILE_TOO_LARGE:
      return u"too large";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return u"not enough memory";
    case ERROR_INTERNET_OUT_OF_HANDLES:
      return u"too many connections open";
    // What the engine asked of the network layer was refused: a fault of the program's own.
    case ERROR_INTERNET_INTERNAL_ERROR:
    case ERROR_INTERNET_INVALID_OPTION:
    case ERROR_INTERNET_BAD_OPTION_LENGTH:
    case ERROR_INTERNET_OPTION_NOT_SETTABLE:
    case ERROR_INTERNET_INVALID_OPERATION:
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
    case ERROR_HTTP_INVALID_QUERY_REQUEST:
    case ERROR_HTTP_HEADER_ALREADY_EXISTS:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
      return u"failed inside the network layer";
    default: {
      WCHAR text[48];
      swprintf(text, 48, u"failed (error %lu)", (unsigned long)error);
      return text;
    }
  }
}

DWORD CDownloadJob::FailedCallError() const {
  const DWORD error = GetLastError();
  if (error != ERROR_INTERNET_OPERATION_CANCELLED || aborted.load()) return error;
  return timedOut.load() || deadline.Passed() ? ERROR_INTERNET_TIMEOUT : error;
}

void CDownloadJob::NoteFailure(DWORD error) {
  // The network layer ends a transfer at the page's deadline on a clock of its own, which may
  // say so a moment before this job's reading of the deadline does: a time-out is a time-out.
  if (error == ERROR_INTERNET_TIMEOUT) timedOut.store(true);
  NoteFailure(DownloadFailureText(error));
}

HINTERNET CDownloadJob::OpenSession() {
  HINTERNET session =
      InternetOpenW(userAgent.GetText(), MapAccessType(accessType),
                    accessType == kAccessTypeProxy ? proxy.GetText() : nullptr, nullptr, 0, deadline);
  if (!Keep(kSession, session)) return nullptr;
  const DWORD limit = kDownloadBodyLimit;
  InternetSetOptionW(session, INTERNET_OPTION_BODY_LIMIT, &limit, sizeof(limit));
  return session;
}

// Reads the body. The page ends at the end of the data; its room starts at initialCapacity
// characters and grows by 8192 while it has not passed the limit, so a page beyond the limit
// stops with 203 and keeps what fitted; a read that fails or an abort leaves no page. The
// download counters learn of every byte read, whatever the page announced.
//
// Each read asks for the rest of the room (at least `chunk`) straight into the page, where it is
// widened, so a page whose length was announced comes in a few reads of what the connection has,
// without a copy through a buffer of its own.
bool CDownloadJob::ReadBody(HINTERNET file, DWORD initialCapacity, DWORD chunk) {
  FreePage();
  if (!page.Reserve((size_t)initialCapacity + chunk)) {
    LogMessage(u"DownloadThread - no memory for a page of %ld characters", (LONG)initialCapacity);
    return false;
  }
  capacity = initialCapacity;
  havePage = true;
  status = NV_DOWNLOAD_STATUS_OK;
  bool ok = true;
  for (;;) {
    // A page that keeps arriving never waits for the network: the caller's messages, flags and
    // time-out are looked at here too.
    if (pump.fn) pump.fn(pump.context, nullptr, 0);
    if (IsDownloadAborted()) {
      ok = false;
      break;
    }
    const DWORD want = capacity - length > chunk ? capacity - length : chunk;
    // A page past the limit keeps no more than it reads.
    if (!page.Reserve((size_t)length + want, (size_t)NV_DOWNLOAD_PAGE_LIMIT + kDownloadGrowth + chunk)) {
      status = NV_DOWNLOAD_STATUS_TOO_LARGE;
      ok = false;
      break;
    }
    DWORD got = 0;
    if (!InternetReadFile(file, page.ReadPlace(), want, &got)) {
      const DWORD error = FailedCallError();
      LogMessage(u"DownloadThread - reading the page failed with error %d after %ld bytes",
                 (int)error, (LONG)length);
      if (error == ERROR_FILE_TOO_LARGE) {
        // The transfer stopped at the body's limit: what came within it stays, as for a page
        // that outgrew its room.
        status = NV_DOWNLOAD_STATUS_TOO_LARGE;
        ok = false;
        break;
      }
      if (error == ERROR_INTERNET_TIMEOUT || error == ERROR_INTERNET_OPERATION_CANCELLED) {
        NoteFailure(error);
      } else {
        WCHAR text[64];
        swprintf(text, 64, u"cut off after %lu bytes", (unsigned long)length);
        NoteFailure(text);
      }
      status = 0;
      ok = false;
      break;
    }
    if (got == 0) break;
    counted += got;
    while (length + got > capacity) {
      if (capacity > NV_DOWNLOAD_PAGE_LIMIT) {
        // What still fits stays; the rest of the page is not read.
        got = capacity - length;
        status = NV_DOWNLOAD_STATUS_TOO_LARGE;
        ok = false;
        break;
      }
      capacity += kDownloadGrowth;
    }
    length += got;
    page.Append(got);
    if (!ok) break;
  }
  if (status == NV_DOWNLOAD_STATUS_TOO_LARGE) {
    WCHAR text[64];
    swprintf(text, 64, u"too large (limit %lu characters)", (unsigned long)NV_DOWNLOAD_PAGE_LIMIT);
    NoteFailure(text);
  }
  if (!ok && status != NV_DOWNLOAD_STATUS_TOO_LARGE) FreePage();
  return ok;
}

void CDownloadJob::ReadErrorBody(HINTERNET file) {
  errorBody.clear();
  char buffer[kErrorBodyLimit];
  while (errorBody.size() < kErrorBodyLimit && !IsDownloadAborted()) {
    DWORD got = 0;
    const DWORD room = static_cast<DWORD>(kErrorBodyLimit - errorBody.size());
    if (!InternetReadFile(file, buffer, room, &got) || got == 0) break;
    counted += got;
    errorBody.append(buffer, got);
  }
}

void CDownloadJob::Pause(DWORD ms) {
  if (!pump.fn) {
    Sleep(ms);
    return;
  }
  const DWORD start = GetTickCount();
  for (DWORD gone = 0; gone < ms && !IsDownloadAborted(); gone = GetTickCount() - start) pump.fn(pump.context, nullptr, ms - gone);
}

void CDownloadJob::Run() {
  DeleteUrlCacheEntryW(url.GetText());
  parts = CDownloadURLParts();

  bool transferred = false;
  statisticsUrl = LoggableURL(url);
  if (!IsDownloadAborted() && CDownloadHandler::CrackDownloadURL(url, &parts)) {
    transferred = true;
    result = parts.service == INTERNET_SERVICE_FTP ? DownloadFtpFile() : SendHttpRequest();
  } else if (!IsDownloadAborted()) {
    NoteFailure(u"address refused");
  }
  // The counters learn of a transfer once, whatever its parts moved.
  if (counted) AddDownloadedBytes(counted);

  // A transfer stopped from outside never counts, whatever it had read; nor does one that its
  // deadline ended, on the calling thread's wait or in the transfer itself.
  const bool pastDeadline = !result && status != NV_DOWNLOAD_STATUS_TOO_LARGE && !aborted.load() && deadline.Passed();
  if (timedOut.load() || pastDeadline) {
    result = false;
    status = parts.service == INTERNET_SERVICE_FTP ? NV_DOWNLOAD_STATUS_FTP_TIMEOUT : 0;
    WCHAR text[48];
    swprintf(text, 48, u"time-out after %lu s", (unsigned long)(timeout / 1000));
    failure = text;
    FreePage();
  } else if (aborted.load() || (!result && IsDownloadAborted())) {
    result = false;
    status = NV_DOWNLOAD_STATUS_ABORTED;
    failure = kStoppedReason;
    FreePage();
  }
  // A failure the server's own status tells needs no words of the engine's.
  if (result || (status != 0 && status != NV_DOWNLOAD_STATUS_TOO_LARGE &&
                 status != NV_DOWNLOAD_STATUS_ABORTED && status != NV_DOWNLOAD_STATUS_FTP_TIMEOUT)) {
    failure.clear();
  } else if (failure.empty()) {
    failure = u"no answer";
  }

  elapsed = CElapsedTicks(TickStepBack::RestartCount, startTick).Elapsed();
  if (!transferred) return;

  // The time is part of each line's format, so that nothing is formatted while the log is off.
  const LPCWSTR logged = statisticsUrl.c_str();
  const LONG minutes = (LONG)(elapsed / 60000), seconds = (LONG)((elapsed / 1000) % 60);
  const LONG timeoutSeconds = (LONG)(timeout / 1000);
  if (status != NV_DOWNLOAD_STATUS_OK) {
    LogMessage(u"DownloadThread %s - %d http result %d length %d - took %02ld:%02ld (timeout %lds)", logged, (int)result,
               (int)status, (int)length, minutes, seconds, timeoutSeconds);
  } else if (foundNotNewer) {
    LogMessage(u"DownloadThread %s - %d http result - not newer - took %02ld:%02ld (timeout %lds)", logged, (int)result,
               minutes, seconds, timeoutSeconds);
  } else if (length == 0) {
    status = NV_DOWNLOAD_STATUS_EMPTY;
    failure = u"an empty answer";  // the server said 200: the 404 is the engine's
    LogMessage(u"DownloadThread %s - %d http result %d no content - took %02ld:%02ld (timeout %lds))", logged,
               (int)result, (int)status, minutes, seconds, timeoutSeconds);
  } else {
    LogMessage(u"DownloadThread %s - %d http result %d length %d - took %02ld:%02ld (timeout %lds)", logged, (int)result,
               (int)status, (int)length, minutes, seconds, timeoutSeconds);
  }
}
