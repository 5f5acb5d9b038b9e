/*
 * Counts abort requests and ends the run by steps, from a flag that polling loops read to a forced
 * process exit.
 */
#include "fetch/abort/UpdaterAbort.h"

#include <atomic>

#include "core/log/DebugLog.h"
#include "platform/base/device_reset.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/window/window.h"

CStopFlag g_bAbortDownload;

namespace {

std::atomic<LONG> g_abortRequests{0};

// Abort requests end the run of one device; a new device starts with none.
void ForgetAbortRequests() {
  g_bAbortDownload.Clear();
  g_abortRequests.store(0);
}

const bool kForgetsAbortRequests = nvbase::AddDeviceReset(&ForgetAbortRequests);

}  // namespace

void HandleAbortMessage(bool allowTerminate) {
  g_bAbortDownload.Set();
  // fetch_add returns the count before the addition, so the + 1 gives each caller its own number
  // even when threads collide. The third request gets 3 and posts the quit; a fifth gets 5, but
  // without allowTerminate it still only posts the quit.
  LONG count = g_abortRequests.fetch_add(1) + 1;
  if (allowTerminate && count > 4) {
    LogMessage(u"HandleAbortMessage - terminate requested");
    Sleep(100);
    TerminateProcess(GetCurrentProcess(), NV_UPDATER_EXIT_TERMINATE);
  } else if (count > 2) {
    LogMessage(u"HandleAbortMessage - Quit requested");
    Sleep(100);
    PostQuitMessage(NV_UPDATER_EXIT_QUIT);
  } else {
    LogMessage(u"HandleAbortMessage - signally exit");
  }
}

LONG GetAbortRequestCount() { return g_abortRequests.load(); }
