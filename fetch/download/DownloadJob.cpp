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

HINTERNET CDownloadJob::OpenSession() {
  HINTERNET session =
      InternetOpenW(userAgent.GetText(), MapAccessType(accessType),
                    accessType == kAccessTypeProxy ? proxy.GetText() : nullptr, nullptr, 0);
  return Keep(kSession, session) ? session : nullptr;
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
      LogMessage(u"DownloadThread - reading the page failed with error %d after %ld bytes",
                 (int)GetLastError(), (LONG)length);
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
  }
  // The counters learn of a transfer once, whatever its parts moved.
  if (counted) AddDownloadedBytes(counted);

  // A transfer stopped from outside never counts, whatever it had read.
  if (timedOut.load()) {
    result = false;
    status = parts.service == INTERNET_SERVICE_FTP ? NV_DOWNLOAD_STATUS_FTP_TIMEOUT : 0;
    FreePage();
  } else if (aborted.load() || (!result && IsDownloadAborted())) {
    result = false;
    status = NV_DOWNLOAD_STATUS_ABORTED;
    FreePage();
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
    LogMessage(u"DownloadThread %s - %d http result %d no content - took %02ld:%02ld (timeout %lds))", logged,
               (int)result, (int)status, minutes, seconds, timeoutSeconds);
  } else {
    LogMessage(u"DownloadThread %s - %d http result %d length %d - took %02ld:%02ld (timeout %lds)", logged, (int)result,
               (int)status, (int)length, minutes, seconds, timeoutSeconds);
  }
}
