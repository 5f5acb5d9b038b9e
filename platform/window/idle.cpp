// Waiting for a thread of the program to be idle: the tap/key driver and the host window hand
// input over and must know when it has been handled, without guessing with clocks.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/window/input.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// An event both the waiter and the idle thread hold; the last of them closes it.
struct SharedEvent {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~SharedEvent() {
    if (event) CloseHandle(event);
  }
};

}  // namespace

void WhenThreadIdle(DWORD threadId, std::function<void()> done) {
  if (!done) return;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    MsgQueue* q = QueueOfThreadLocked(threadId);
    if (q && !(q->waitingIdle && IdleLocked(q))) {
      q->whenIdle.push_back(std::move(done));
      return;
    }
  }
  done();
}

bool WaitThreadIdle(DWORD threadId, DWORD timeoutMs) {
  if (threadId == GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a thread never sees itself idle while it waits
    return false;
  }
  auto shared = std::make_shared<SharedEvent>();
  if (!shared->event) return false;
  WhenThreadIdle(threadId, [shared] { SetEvent(shared->event); });
  DWORD r = WaitForSingleObject(shared->event, timeoutMs);
  if (r == WAIT_TIMEOUT) SetLastError(ERROR_TIMEOUT);
  return r == WAIT_OBJECT_0;
}

bool WaitProgramIdle(DWORD timeoutMs) {
  std::vector<DWORD> threads;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    for (auto& [id, w] : G().windows) {
      if (w->threadId != GetCurrentThreadId()) threads.push_back(w->threadId);
    }
  }
  std::sort(threads.begin(), threads.end());
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
  for (DWORD t : threads) {
    if (!WaitThreadIdle(t, timeoutMs)) return false;
  }
  return true;
}

}  // namespace nvwin
