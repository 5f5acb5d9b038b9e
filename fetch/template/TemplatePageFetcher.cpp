#include "fetch/template/TemplatePageFetcher.h"

#include <cstring>
#include <string>

#include "core/signalling/StopFlag.h"
#include "core/time/ElapsedTicks.h"
#include "platform/inet/wininet.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// Pages are limited to about 4 Mi characters, as the download engine limits them.
const DWORD kPageLimit = 4194304;
const DWORD kChunk = 1024;

}  // namespace

CWinInetPageFetcher::CWinInetPageFetcher(DWORD timeoutMs) : m_TimeoutMs(timeoutMs) {}

bool CWinInetPageFetcher::DownloadPage(LPCWSTR url, bool /*runInline*/, const Deadline& runDeadline,
                                       const CStopFlag* abortFlag, WCHAR** data, DWORD* length,
                                       DWORD* status, DWORD* elapsedMs) {
  CElapsedTicks start(TickStepBack::LowerStart);
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (status) *status = 0;
  if (elapsedMs) *elapsedMs = 0;
  if (!url || !data || !length || !status) return false;
  if (IsFlagSet(abortFlag)) {
    *status = 410;
    return false;
  }
  // An address without a scheme is an http address.
  std::u16string address = url;
  if (address.find(u"://") == std::u16string::npos) address = u"http://" + address;

  DWORD timeout = m_TimeoutMs < 10000 ? 10000 : m_TimeoutMs;
  HINTERNET session = InternetOpenW(u"Nimbova", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0,
                                    runDeadline.Within(timeout));
  if (!session) return false;
  // Decoded bytes count against the page's limit as they come: one beyond it is enough to know.
  const DWORD limit = kPageLimit + 1;
  InternetSetOptionW(session, INTERNET_OPTION_BODY_LIMIT, &limit, sizeof(limit));
  InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
  InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
  InternetSetOptionW(session, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof(timeout));
  HINTERNET request = InternetOpenUrlW(session, address.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (!request) {
    InternetCloseHandle(session);
    return false;
  }
  bool http = _wcsnicmp(address.c_str(), u"ftp:", 4) != 0;
  DWORD code = 0;
  if (http) {
    DWORD size = sizeof(code);
    if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size,
                       nullptr) &&
        code == 403) {
      *status = 403;
      InternetCloseHandle(request);
      InternetCloseHandle(session);
      return false;
    }
  }
  // A service's refusal (429, 500...) is no page: it fails with its status, its body handed
  // over for the reason it gives.
  const bool refused = code == 429 || code >= 500;

  std::string body;
  bool ok = true;
  char chunk[kChunk];
  for (;;) {
    if (IsFlagSet(abortFlag)) {
      ok = false;
      *status = 410;
      break;
    }
    DWORD read = 0;
    if (!InternetReadFile(request, chunk, kChunk, &read) || read == 0) break;
    if (body.size() + read > kPageLimit) {
      body.append(chunk, kPageLimit - body.size());
      *status = 203;
      ok = false;
      break;
    }
    body.append(chunk, read);
  }
  InternetCloseHandle(request);
  InternetCloseHandle(session);

  WCHAR* page = new WCHAR[body.size() + 1];
  // One character per received byte: the page's own encoding is left to the script.
  for (size_t i = 0; i < body.size(); ++i) page[i] = static_cast<unsigned char>(body[i]);
  page[body.size()] = 0;
  *data = page;
  *length = static_cast<DWORD>(body.size());
  if (ok) *status = body.empty() ? 404 : 200;
  if (ok && refused) {
    *status = code;
    ok = false;
  }
  if (elapsedMs) *elapsedMs = start.Elapsed();
  return ok;
}

void CWinInetPageFetcher::RecordDownloadResult(DWORD /*elapsedMs*/, DWORD /*length*/) {
  // A plain fetcher keeps no statistics.
}
