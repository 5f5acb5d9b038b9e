#include "fetch/download/TemplateFetcher.h"

#include "core/records/DownloadOptions.h"
#include "fetch/download/UpdaterFetch.h"

CDownloadHandlerPageFetcher::CDownloadHandlerPageFetcher() {}

CDownloadHandlerPageFetcher::~CDownloadHandlerPageFetcher() {}

void CDownloadHandlerPageFetcher::SetStop(bool stop) {
  m_Stop.SetTo(stop);
}

bool CDownloadHandlerPageFetcher::IsStopped() const { return m_Stop.IsSet(); }

void CDownloadHandlerPageFetcher::CloseInternetHandles() {
  // The flag first, so that a transfer that starts after the handles were closed is refused.
  // A transfer on the calling thread has no wait slice in which to see the flag: only closing
  // its handles ends a blocked read before its own time-out.
  SetStop(true);
  m_Handler.CloseInternetHandles();
}

bool CDownloadHandlerPageFetcher::DownloadPage(LPCWSTR url, bool runInline,
                                               const Deadline& runDeadline,
                                               const CStopFlag* abortFlag, WCHAR** data,
                                               DWORD* length, DWORD* status, DWORD* elapsedMs) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (status) *status = 0;
  if (elapsedMs) *elapsedMs = 0;
  if (!url || !data || !length || !status) return false;
  if (IsFlagSet(abortFlag) || IsStopped()) {
    *status = NV_DOWNLOAD_STATUS_ABORTED;
    return false;
  }
  std::lock_guard<std::mutex> turn(m_Transfer);
  // The run's own stop request may have come while this one waited for its turn.
  if (IsFlagSet(abortFlag) || IsStopped()) {
    *status = NV_DOWNLOAD_STATUS_ABORTED;
    return false;
  }
  int elapsed = 0;
  CUpdaterFetchRequest request(runDeadline);
  request.runInline = runInline;
  request.stop = &m_Stop;
  bool ok = DownloadWithUpdaterSettings(&m_Handler, url, request, data, length, status, &elapsed);
  if (elapsedMs) *elapsedMs = elapsed > 0 ? static_cast<DWORD>(elapsed) : 0;
  // A stop of the run's own kind that came during the transfer counts like the handler's.
  if (ok && IsFlagSet(abortFlag)) {
    delete[] *data;
    *data = nullptr;
    *length = 0;
    *status = NV_DOWNLOAD_STATUS_ABORTED;
    return false;
  }
  if (!ok && !*data) HandOverErrorBody(data, length);
  return ok;
}

void CDownloadHandlerPageFetcher::HandOverErrorBody(WCHAR** data, DWORD* length) const {
  const std::string& body = m_Handler.GetErrorBody();
  if (body.empty()) return;
  WCHAR* text = new WCHAR[body.size() + 1];
  for (size_t i = 0; i < body.size(); ++i) text[i] = static_cast<unsigned char>(body[i]);
  text[body.size()] = 0;
  *data = text;
  *length = static_cast<DWORD>(body.size());
}

void CDownloadHandlerPageFetcher::RecordDownloadResult(DWORD elapsedMs, DWORD length) {
  DownloadOptions().RecordDownloadResult(elapsedMs, length);
}
