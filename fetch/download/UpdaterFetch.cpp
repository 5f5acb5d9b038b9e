// Every source of the updater fetches through here, so that the connection settings are applied
// the same way everywhere and a new source cannot forget the proxy login or the statistics.
#include "fetch/download/UpdaterFetch.h"

#include "core/signalling/Verify.h"
#include "core/records/DownloadOptions.h"

Deadline PageDeadline(DWORD expectedSize) {
  // The engine gives a page no less than ten seconds.
  const DWORD timeout = DownloadOptions().GetAdaptiveTimeout(expectedSize);
  return Deadline::In(timeout < 10000 ? 10000 : timeout);
}

bool DownloadWithUpdaterSettings(CDownloadHandler* handler, LPCWSTR url,
                                 const CUpdaterFetchRequest& request, WCHAR** data, DWORD* length,
                                 DWORD* status, int* elapsedMs) {
  NV_VERIFY(handler && data && length && status);
  CDownloadPageRequest page(request.deadline);
  page.url = url;
  page.newerThan = request.newerThan;
  page.notNewer = request.notNewer;
  page.accessType = static_cast<int>(DownloadOptions().GetAccessType());
  page.proxy = DownloadOptions().GetProxy();
  page.proxyUser = DownloadOptions().GetProxyUserName();
  page.proxyPassword = DownloadOptions().GetProxyPassword();
  page.runInline = request.runInline;
  page.timeoutMs = DownloadOptions().GetAdaptiveTimeout(request.expectedSize);
  page.abortFlag = request.stop;
  page.data = data;
  page.length = length;
  page.status = status;
  page.elapsedMs = elapsedMs;
  return handler->DownloadPage(page);
}

bool FetchWithUpdaterSettings(CDownloadHandler* handler, LPCWSTR url,
                              const CUpdaterFetchRequest& request, CUpdaterFetchResult* result) {
  NV_VERIFY(handler && result);
  *result = CUpdaterFetchResult();
  if (!url) return false;
  WCHAR* data = nullptr;
  const bool ok = DownloadWithUpdaterSettings(handler, url, request, &data, &result->length,
                                              &result->status, &result->elapsedMs);
  result->page.reset(data);
  if (!ok || result->status != NV_DOWNLOAD_STATUS_OK || !result->page || result->length == 0)
    return false;
  DownloadOptions().RecordDownloadResult(
      result->elapsedMs > 0 ? static_cast<DWORD>(result->elapsedMs) : 0, result->length);
  return true;
}
