#include "fetch/download/DownloadWorkers.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/signalling/Verify.h"
#include "fetch/download/DownloadJob.h"
#include "platform/kernel/kernel.h"

namespace {

const DWORD kWorkerStack = 393216;
// A worker without a page for this long ends, so an idle program keeps no threads for long; a
// download run hands out pages about once a second.
const DWORD kIdleEnd = 2000;

struct Worker {
  HANDLE wake = nullptr;  // auto-reset: a job was handed over
  CDownloadJob* job = nullptr;
};

std::mutex g_lock;
std::vector<Worker*> g_idle;

// The worker is idle again, for the next Start to find. A worker tells its caller that the page
// is done only after this, so that a caller fetching pages one after another hands its next page
// to the same thread instead of starting a new one while the last worker is still on its way back.
void BecomeIdle(Worker* w) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_idle.push_back(w);
}

// The worker's next job, or null once it waited kIdleEnd for one (it is then no longer idle).
CDownloadJob* NextJob(Worker* w) {
  for (;;) {
    DWORD waited = WaitForSingleObject(w->wake, kIdleEnd);
    std::lock_guard<std::mutex> lock(g_lock);
    if (w->job) {
      CDownloadJob* job = w->job;
      w->job = nullptr;
      return job;
    }
    // A wake left over from a job taken after a time-out is no job.
    if (waited == WAIT_OBJECT_0) continue;
    g_idle.erase(std::remove(g_idle.begin(), g_idle.end(), w), g_idle.end());
    return nullptr;
  }
}

DWORD WorkerProc(LPVOID parameter) {
  Worker* w = static_cast<Worker*>(parameter);
  CDownloadJob* job;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    job = w->job;
    w->job = nullptr;
  }
  while (job) {
    job->Run(true);
    BecomeIdle(w);
    SetEvent(job->done);
    job->Release();
    job = NextJob(w);
  }
  CloseHandle(w->wake);
  delete w;
  return 0;
}

}  // namespace

bool CDownloadWorkers::Start(CDownloadJob* job) {
  NV_VERIFY(job && job->done);
  Worker* idle = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_idle.empty()) {
      idle = g_idle.back();
      g_idle.pop_back();
      idle->job = job;
    }
  }
  if (idle) {
    SetEvent(idle->wake);
    return true;
  }
  Worker* w = new Worker;
  w->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  w->job = job;
  HANDLE thread = w->wake ? CreateThread(nullptr, kWorkerStack, WorkerProc, w,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                          : nullptr;
  if (!thread) {
    if (w->wake) CloseHandle(w->wake);
    delete w;
    return false;
  }
  CloseHandle(thread);
  return true;
}
