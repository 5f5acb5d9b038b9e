// FetchWithUpdaterSettings: the one way the updater's sources (aviation reports, the station
// archive and airport pages, the earthquake feed, the time-zone services, map images) fetch a
// page with the connection the user configured: the access type, proxy and proxy login of the
// download options, the user agent the engine chooses, and the adaptive time-out for the size
// they expect. A page that came is counted in the download statistics, so that the time-out
// keeps learning from every kind of download.
#pragma once

#include <memory>

#include "core/signalling/StopFlag.h"
#include "fetch/download/DownloadHandler.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

// The deadline of a page that is a run of its own (a look-up, a probe): its adaptive time-out
// for the size expected, from now.
Deadline PageDeadline(DWORD expectedSize);

struct CUpdaterFetchRequest {
  // The deadline of the caller's run, fixed when it began; the page also ends by its adaptive
  // time-out from its own start.
  explicit CUpdaterFetchRequest(Deadline runDeadline) : deadline(runDeadline) {}

  Deadline deadline;
  // The size the caller expects, for the adaptive time-out (0: unknown).
  DWORD expectedSize = 0;
  // With notNewer: the HEAD test; *notNewer is set when the server has nothing newer.
  const SYSTEMTIME* newerThan = nullptr;
  BYTE* notNewer = nullptr;
  // On the calling thread, without the engine's message wait.
  bool runInline = false;
  // The caller's own stop flag (may be null).
  const CStopFlag* stop = nullptr;
};

struct CUpdaterFetchResult {
  // One character per received byte, zero-terminated.
  std::unique_ptr<WCHAR[]> page;
  DWORD length = 0;
  DWORD status = 0;
  int elapsedMs = 0;
};

// The engine's call itself with the updater's connection settings: the handler's own result,
// for callers that judge the answer themselves (the template runs). *data is the caller's to
// free with delete[].
bool DownloadWithUpdaterSettings(CDownloadHandler* handler, LPCWSTR url,
                                 const CUpdaterFetchRequest& request, WCHAR** data,
                                 DWORD* length, DWORD* status, int* elapsedMs);

// True when the server answered 200 with a page of at least one byte (then counted in the
// statistics). A "not newer" answer is false with status 200 and *request.notNewer set.
[[nodiscard]] bool FetchWithUpdaterSettings(CDownloadHandler* handler, LPCWSTR url,
                                            const CUpdaterFetchRequest& request,
                                            CUpdaterFetchResult* result);
