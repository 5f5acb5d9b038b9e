// ITemplatePageFetcher: how a template run fetches the page of its open_url statement. The
// updater's download engine serves it with the selected proxy entry, the adaptive time-out and
// its download statistics; CWinInetPageFetcher is a plain fetcher over the platform's WinINet.
#pragma once

#include <string>

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class ITemplatePageFetcher {
 public:
  virtual ~ITemplatePageFetcher() = default;

  // Fetches url with GET. data receives a page buffer of one character per received byte,
  // terminated, allocated with new[] (the caller frees it with delete[]), or null; length its
  // characters; status the status code (200 when the body was read). runInline asks for the
  // transfer on the calling thread; otherwise it may run on a thread of its own while the
  // calling thread keeps pumping its messages. Either way the page ends by the run's deadline
  // (and by the fetcher's own time-out for a page). The abort flag (may be null) stops the
  // transfer.
  // The caller takes the page when the result is true, the status 200 and the length above 0.
  // After an error answer data may hold the start of its body (the service's words about the
  // error), which the caller frees all the same.
  virtual bool DownloadPage(LPCWSTR url, bool runInline, const Deadline& runDeadline,
                            const CStopFlag* abortFlag, WCHAR** data, DWORD* length, DWORD* status,
                            DWORD* elapsedMs) = 0;

  // A page was taken: its transfer time and length go into the download statistics.
  virtual void RecordDownloadResult(DWORD elapsedMs, DWORD length) = 0;

  // Why the last page failed when the server sent no status of its own to tell it ("connection
  // refused", "too large (limit ...)"), in words for the location's status; empty when the
  // status tells, and from a fetcher that cannot say.
  virtual std::u16string GetFailureReason() const { return std::u16string(); }
};

// Over the platform's WinINet: a direct connection, the time-out given, no statistics. An
// answer other than 403, 429 and 5xx counts as read; an empty body gives status 404. A 429 or
// 5xx answer fails with its status and its body as data.
class CWinInetPageFetcher : public ITemplatePageFetcher {
 public:
  explicit CWinInetPageFetcher(DWORD timeoutMs = 60000);

  bool DownloadPage(LPCWSTR url, bool runInline, const Deadline& runDeadline,
                    const CStopFlag* abortFlag, WCHAR** data, DWORD* length, DWORD* status,
                    DWORD* elapsedMs) override;
  void RecordDownloadResult(DWORD elapsedMs, DWORD length) override;

 private:
  DWORD m_TimeoutMs;
};
