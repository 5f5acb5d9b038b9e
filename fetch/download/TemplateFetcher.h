// CDownloadHandlerPageFetcher: the pages of a location's template runs fetched through the
// updater's download engine, with the selected proxy entry, the adaptive time-out, the
// user-agent kind of the connection in use and the learned download speed.
//
// The fetcher has a stop flag of its own: a location's download thread is asked to stop by
// setting it, which refuses every further page until it is cleared again; closing the
// fetcher's handles ends the transfer in progress at once, also one that runs on the calling
// thread. One fetcher may be shared by two
// download threads of a location; their transfers then take turns.
#pragma once

#include <mutex>

#include "core/signalling/StopFlag.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "platform/base/types.h"

class CDownloadHandlerPageFetcher : public ITemplatePageFetcher {
 public:
  CDownloadHandlerPageFetcher();
  ~CDownloadHandlerPageFetcher() override;
  CDownloadHandlerPageFetcher(const CDownloadHandlerPageFetcher&) = delete;
  CDownloadHandlerPageFetcher& operator=(const CDownloadHandlerPageFetcher&) = delete;

  bool DownloadPage(LPCWSTR url, bool runInline, const Deadline& runDeadline,
                    const CStopFlag* abortFlag, WCHAR** data, DWORD* length, DWORD* status,
                    DWORD* elapsedMs) override;
  void RecordDownloadResult(DWORD elapsedMs, DWORD length) override;
  std::u16string GetFailureReason() const override { return m_Handler.GetFailureReason(); }

  // The handler's stop flag.
  void SetStop(bool stop);
  bool IsStopped() const;
  // Raises the stop flag and cuts the transfer in progress short from another thread (the
  // engine closes its handles, which ends a blocked call at once).
  void CloseInternetHandles();

 private:
  // An error answer's body as the failed call's data, so that the run can tell the service's
  // reason.
  void HandOverErrorBody(WCHAR** data, DWORD* length) const;

  CDownloadHandler m_Handler;
  std::mutex m_Transfer;
  CStopFlag m_Stop;
};
