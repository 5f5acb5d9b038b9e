#include "fetch/download/DownloadHandler.h"

#include <atomic>
#include <cstring>
#include <string>

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/StopFlag.h"
#include "core/time/ElapsedTicks.h"
#include "platform/inet/wininet.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/DownloadJob.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/DownloadURL.h"
#include "fetch/download/VersionCheck.h"

namespace {

const DWORD kMinimumTimeout = 10000;
const DWORD kLookEvery = 250;

}  // namespace

// ---- The wait of a page on the calling thread ----

// While its transfer waits for the network, the calling thread sleeps on the network and its
// message queue together: it runs its messages as they come, ends the page at once for an abort
// message, WM_QUIT or WM_HIBERNATE, and looks at the abort flags and the page's deadline at least
// once a second (also between the reads of a page that arrives without a pause). A page being ended
// has its handles closed, which ends its transfer at once; the queue is then left alone, so that
// the messages after an abort stay for the caller.
struct CPagePump {
  CDownloadJob* job = nullptr;
  CElapsedTicks* clock = nullptr;
  bool ending = false;
  bool abortMessage = false;
  bool waitFailed = false;
  DWORD lastLook = 0;  // elapsed milliseconds at the last wait

  // The wait hook: network may be null for a pause without a transfer.
  static void Wait(void* context, HANDLE network, DWORD timeoutMs) {
    static_cast<CPagePump*>(context)->WaitOnce(network, timeoutMs);
  }

  void WaitOnce(HANDLE network, DWORD longestMs);
  // Closes the page's handles, which ends its transfer.
  void End() {
    ending = true;
    job->stop.store(true);
    job->Cancel();
  }
  // True when an abort message was among the messages run.
  bool RunMessages();
};

void CPagePump::WaitOnce(HANDLE network, DWORD longestMs) {
  if (ending) return;
  DWORD elapsed = clock->Elapsed();
  // A look between the reads of a page that keeps arriving (no wait, nothing to wait on) is
  // taken a few times a second, not at every read.
  if (!network && longestMs == 0 && elapsed - lastLook < kLookEvery) return;
  lastLook = elapsed;
  // The deadline is seen when it passes, not at the end of a slice after it.
  DWORD left = job->deadline.Passed() ? 0 : job->deadline.RemainingMs() + 1;
  DWORD slice = longestMs < left ? longestMs : left;
  DWORD count = network ? 1 : 0;
  DWORD wait = MsgWaitForMultipleObjectsEx(count, network ? &network : nullptr, slice, QS_ALLINPUT, 0);
  if (wait == WAIT_OBJECT_0 + count) {
    if (RunMessages()) {
      HandleAbortMessage(false);
      abortMessage = true;
      job->aborted.store(true);
      job->DetachCaller();
      End();
      return;
    }
  } else if (wait == WAIT_FAILED) {
    waitFailed = true;
    End();
    return;
  }

  if (job->IsDownloadAborted()) {
    // A blocked call would not see the flag before its own time-out: it is cut short.
    job->aborted.store(true);
    End();
    return;
  }
  if (!job->deadline.Passed()) return;
  elapsed = clock->Elapsed();
  job->timedOut.store(true);
  LogMessage(u"DownloadPage - Timeout after %lds  - Signalled download to stop now", (LONG)(elapsed / 1000));
  End();
}

bool CPagePump::RunMessages() {
  // A message run here may end the page (its handles closed from the handler).
  static const CEndingMessageLines kLines = {
      u"CDownloadHandler::DownloadPage::WM_QUIT message received",
      u"DownloadPage::WM_HIBERNATE message received",
      u"CDownloadHandler::DownloadPage::m_NV_Msg_ShutdownNow or m_NV_Msg_AbortDownload message received",
  };
  return RunMessagesUntilEnding(kLines);
}

// ---- CDownloadHandler ----

CDownloadHandler::CDownloadHandler()
    : m_TimeoutMs(60000),
      m_Clock(TickStepBack::RestartCount, 0),
      m_Elapsed(0),
      m_Result(0),
      m_Job(nullptr) {}

void CDownloadHandler::CloseInternetHandles() {
  CDownloadJob* job;
  {
    std::lock_guard<std::mutex> lock(m_JobLock);
    job = m_Job;
    if (job) job->AddRef();
  }
  if (!job) return;
  // As the message wait ends a page on an abort: the transfer counts as aborted, and a handle
  // opened after this is closed at once.
  job->aborted.store(true);
  job->stop.store(true);
  job->Cancel();
  job->Release();
}

CDownloadHandler::~CDownloadHandler() {
  if (m_Job) {
    m_Job->DetachCaller();
    m_Job->Release();
  }
}

bool CDownloadHandler::DownloadPage(const CDownloadPageRequest& request) {
  LPCWSTR url = request.url;
  const SYSTEMTIME* newerThan = request.newerThan;
  BYTE* notNewer = request.notNewer;
  const CStopFlag* abortFlag = request.abortFlag;
  WCHAR** data = request.data;
  DWORD* length = request.length;
  DWORD* status = request.status;
  int* elapsedMs = request.elapsedMs;
  if (status) *status = 0;
  if (data) *data = nullptr;
  if (length) *length = 0;
  m_Result = 0;
  m_ErrorBody.clear();
  m_ContentType.clear();
  m_FailureReason.clear();

  if (IsDownloadAborted() || IsFlagSet(abortFlag)) {
    if (status) *status = NV_DOWNLOAD_STATUS_ABORTED;
    m_FailureReason = kStoppedReason;
    return false;
  }

  // The abort messages are known by their registered numbers.
  RegisterWindowMessages();

  m_TimeoutMs = request.timeoutMs < kMinimumTimeout ? kMinimumTimeout : request.timeoutMs;
  m_URL.Set(url ? url : u"");
  OptimiseURL(&m_URL);

  // The page ends by the run's deadline and by its own time-out, whichever comes first.
  CDownloadJob* job = new CDownloadJob(request.deadline.Within(m_TimeoutMs));
  {
    std::lock_guard<std::mutex> lock(m_JobLock);
    m_Job = job;
  }
  job->url = m_URL;
  job->haveNewerThan = newerThan != nullptr;
  if (newerThan) job->newerThan = *newerThan;
  job->haveNotNewer = notNewer != nullptr;
  if (notNewer) job->notNewer = *notNewer;
  job->accessType = request.accessType;
  job->proxy.Set(request.proxy ? request.proxy : u"");
  job->proxyUser.Set(request.proxyUser ? request.proxyUser : u"");
  job->proxyPassword.Set(request.proxyPassword ? request.proxyPassword : u"");
  job->post = request.post;
  job->postData.Set(request.postData ? request.postData : u"");
  job->timeout = m_TimeoutMs;
  job->closeSocket = request.closeSocket;
  job->callerAbort = abortFlag;
  m_Clock.Restart();
  job->startTick = m_Clock.StartTick();

  if (request.userAgent && request.userAgent[0]) {
    job->userAgent.Set(request.userAgent);
  } else {
    job->userAgent = GetBrowserName(DownloadOptions().GetCurrentBrowserNameIndex());
  }

  // Hands the finished transfer's results to the caller.
  auto finish = [&](bool takeResults, DWORD failureStatus) -> bool {
    m_Elapsed = m_Clock.Elapsed();
    if (elapsedMs) *elapsedMs = (int)m_Elapsed;
    bool ok = false;
    if (takeResults) {
      ok = job->result;
      m_ErrorBody = job->errorBody;
      m_ContentType = job->contentType;
      m_FailureReason = job->failure;
      if (status) *status = job->status;
      if (length) *length = job->length;
      if (data && job->havePage) {
        // One character per byte, as received; the buffer ends with a zero character.
        // The page is within NV_DOWNLOAD_PAGE_LIMIT, which the transfer enforces.
        *data = job->page.Release();
      }
      if (notNewer) *notNewer = job->notNewer;
    } else {
      if (status) *status = failureStatus;
      m_FailureReason = failureStatus == NV_DOWNLOAD_STATUS_ABORTED ? kStoppedReason : u"the wait for the page failed";
    }
    m_Result = ok;
    job->DetachCaller();
    job->CloseInternetHandles();
    {
      std::lock_guard<std::mutex> lock(m_JobLock);
      m_Job = nullptr;
    }
    job->Release();
    return ok;
  };

  if (request.runInline) {
    job->Run();
    return finish(true, 0);
  }

  // The transfer runs on this thread, which sleeps for the network and for its messages in one
  // wait (the wait hook below): a page costs no hand-over to another thread and back.
  CPagePump pump;
  pump.job = job;
  pump.clock = &m_Clock;
  job->pump = InternetWaitHook{&CPagePump::Wait, &pump};
  InternetWaitHook before = InternetSetThreadWaitHook(job->pump);
  job->Run();
  InternetSetThreadWaitHook(before);
  job->pump = InternetWaitHook{};
  if (pump.abortMessage) return finish(false, NV_DOWNLOAD_STATUS_ABORTED);
  if (pump.waitFailed) return finish(false, 0);
  return finish(true, 0);
}

SharedString CDownloadHandler::GetBrowserName(int kind) {
  if (kind == 3) {
    std::u16string custom;
    if (RegReadString(HKEY_LOCAL_MACHINE, u"Security\\Internet Explorer\\User Agent", u"Custom",
                      &custom)) {
      return SharedString(custom.c_str());
    }
    kind = 2;
  }
  if (kind == 2) return SharedString(u"Browser");
  return SharedString(NV_SUITE_USER_AGENT);
}
