// CDownloadJob: the transfer of one CDownloadHandler::DownloadPage call, run on the calling
// thread. It holds copies of the call's arguments, the WinINet handles of the transfer and its
// results, and is reference counted, so that another thread cutting the transfer short
// (CDownloadHandler::CloseInternetHandles) never works on a job that is gone.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/PageChars.h"
#include "platform/base/types.h"
#include "platform/inet/wininet.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/kernel.h"

// A page is read in pieces of at least this size (the rest of its room when that is more), and
// its room grows by kDownloadGrowth at a time.
const DWORD kDownloadChunk = 1024;
const DWORD kDownloadGrowth = 8192;
// The most of a body a transfer takes, as it comes out of any decoding: one byte beyond the
// largest room a page may reach, so that the reader finds the page too large by itself, and a
// body that decodes into much more is not decoded beyond it.
const DWORD kDownloadBodyLimit = NV_DOWNLOAD_PAGE_LIMIT + kDownloadGrowth + 1;
// How much of an error answer's body is kept: enough for a service's reason, never a whole page.
const size_t kErrorBodyLimit = 1024;
// The reason of a transfer stopped by its caller, the updater or an abort message.
inline constexpr char16_t kStoppedReason[] = u"the download was stopped";

inline LPCWSTR NullIfEmpty(const SharedString& text) {
  return text.IsEmpty() ? nullptr : text.GetText();
}

// ---- The transfer of one call ----
//
// Everything one call works with. The transfer never touches the handler or the caller's
// results; DownloadPage hands those over once it has run.
struct CDownloadJob {
  enum Slot { kSession, kHttpConnection, kFtpConnection, kRequest, kSlotCount };

  // The page's deadline: the run's, or the page's own time-out when that comes first.
  explicit CDownloadJob(Deadline pageDeadline) : deadline(pageDeadline) {}

  std::atomic<int> refs{1};
  const Deadline deadline;

  // The call's arguments.
  SharedString url;
  bool haveNewerThan = false;
  SYSTEMTIME newerThan = {};
  bool haveNotNewer = false;
  SharedString userAgent;
  int accessType = kAccessTypeDevice;
  SharedString proxy, proxyUser, proxyPassword;
  bool post = false;
  SharedString postData;
  DWORD timeout = 60000;
  bool closeSocket = true;
  DWORD startTick = 0;
  CDownloadURLParts parts;

  // Stopping.
  std::mutex abortLock;
  const CStopFlag* callerAbort = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> timedOut{false};
  std::atomic<bool> aborted{false};

  // WinINet handles; closing them from the waiting thread cuts a blocked call short.
  std::mutex handleLock;
  HINTERNET handles[kSlotCount] = {};
  bool handlesCancelled = false;

  // What the transfer moved, for the download counters, and the URL the statistics count it
  // under (its password masked, as the statistics are logged).
  DWORD counted = 0;
  std::u16string statisticsUrl;

  // Results, read by DownloadPage once the transfer has run. The page becomes the caller's
  // buffer as it is.
  CPageChars page;
  bool havePage = false;
  // The start of an error answer's body (at most kErrorBodyLimit bytes).
  std::string errorBody;
  // The answer's Content-Type header (HTTP), as received.
  std::u16string contentType;
  // Why a call that got no status of the server's own failed, in words (DownloadFailureText);
  // empty while nothing failed or when the server's status tells.
  std::u16string failure;
  DWORD capacity = 0;
  DWORD length = 0;
  DWORD status = 0;
  bool result = false;
  BYTE notNewer = 0;
  bool foundNotNewer = false;
  DWORD elapsed = 0;

  // The thread's wait hook while the caller's messages are pumped during the transfer: a pause
  // and the reads of a page that keeps arriving wait through it too, so that the messages keep
  // being run (no hook: a plain sleep).
  InternetWaitHook pump;

  ~CDownloadJob() { CloseInternetHandles(); }

  void AddRef() { refs.fetch_add(1); }
  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  bool IsDownloadAborted() {
    if (stop.load() || ::IsDownloadAborted()) return true;
    std::lock_guard<std::mutex> lock(abortLock);
    return IsFlagSet(callerAbort);
  }

  // The call no longer waits: the caller's flag is not read again, and the transfer stops.
  void DetachCaller() {
    {
      std::lock_guard<std::mutex> lock(abortLock);
      callerAbort = nullptr;
    }
    stop.store(true);
  }

  // Keeps a handle the transfer opened; false (the handle closed) when the handles were already
  // closed by the waiting thread.
  bool Keep(Slot slot, HINTERNET handle) {
    if (!handle) return false;
    {
      std::lock_guard<std::mutex> lock(handleLock);
      if (!handlesCancelled) {
        handles[slot] = handle;
        return true;
      }
    }
    InternetCloseHandle(handle);
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return false;
  }

  void CloseSlot(Slot slot) {
    HINTERNET handle;
    {
      std::lock_guard<std::mutex> lock(handleLock);
      handle = handles[slot];
      handles[slot] = nullptr;
    }
    if (handle) InternetCloseHandle(handle);
  }

  void CloseInternetHandles() {
    CloseSlot(kRequest);
    CloseSlot(kHttpConnection);
    CloseSlot(kFtpConnection);
    CloseSlot(kSession);
  }

  // From the waiting thread: closes the handles so that a blocked call fails, and keeps any
  // handle opened afterwards from being used.
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(handleLock);
      handlesCancelled = true;
    }
    CloseInternetHandles();
  }

  bool SessionOpen() {
    std::lock_guard<std::mutex> lock(handleLock);
    return handles[kSession] != nullptr;
  }

  void Run();
  // Waits ms, or less when the transfer is stopped meanwhile.
  void Pause(DWORD ms);
  bool SendHttpRequest();
  bool DownloadFtpFile();
  HINTERNET OpenSession();
  bool ReadBody(HINTERNET file, DWORD initialCapacity, DWORD chunk);
  // Keeps the start of an error answer's body in errorBody; the rest is not read.
  void ReadErrorBody(HINTERNET file);
  // The thread's last error after a call of the transfer failed, as this page knows it: a call
  // cut short at the page's deadline is its time-out, whether the network layer's clock ended it
  // (ERROR_INTERNET_TIMEOUT) or the waiting thread closed its handles a moment before
  // (ERROR_INTERNET_OPERATION_CANCELLED), so that one overrun is told, and logged, one way.
  [[nodiscard]] DWORD FailedCallError() const;
  // Notes why the transfer failed, from the WinINet error of the call that failed; the first
  // reason noted stays.
  void NoteFailure(DWORD error);
  void NoteFailure(const std::u16string& reason) {
    if (failure.empty()) failure = reason;
  }
  void FreePage() {
    page.Free();
    havePage = false;
    capacity = 0;
    length = 0;
  }
};
