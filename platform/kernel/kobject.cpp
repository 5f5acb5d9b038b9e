#include "platform/kernel/kobject.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "platform/base/verify.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/thread_wake.h"

namespace nvk {

// One blocked wait. Lives on the waiting thread's stack while it is attached to its objects.
struct Waiter {
  std::condition_variable_any cv;
  // The thread's wake-up descriptor when it sleeps in poll (some object gave a descriptor); -1
  // when it sleeps on cv.
  int fd = -1;
  bool woken = false;
  KObject* const* objs = nullptr;
  DWORD count = 0;
  bool waitAll = false;
  // Set by PulseLocked: the wait was satisfied on the waiter's behalf.
  bool done = false;
  DWORD result = WAIT_TIMEOUT;
};

OwnedMutex& StateLock() {
  static OwnedMutex* lock = new OwnedMutex;
  return *lock;
}

namespace {

// The wait the calling thread sleeps in poll for: what it does between its polls (an object's
// descriptor work) may change the state it waits for, and it tests its wait again after that
// anyway, so waking it through its descriptor would only cost a system call.
thread_local const Waiter* t_polling = nullptr;

// With StateLock held.
void Wake(Waiter* w) {
  w->woken = true;
  if (w->fd < 0) {
    w->cv.notify_one();
  } else if (w != t_polling) {
    SignalWakeFd(w->fd);
  }
}

}  // namespace

// ---- KObject --------------------------------------------------------------------------------

KObject::KObject() = default;
KObject::~KObject() = default;

void KObject::NotifyLocked() {
  for (Waiter* w : waiters_) Wake(w);
}

void KObject::PulseLocked(bool all) {
  std::vector<Waiter*> snapshot = waiters_;
  for (Waiter* w : snapshot) {
    if (w->done) continue;
    DWORD index = 0;
    while (index < w->count && w->objs[index] != this) ++index;
    if (index == w->count) continue;
    if (w->waitAll) {
      bool others = true;
      for (DWORD i = 0; i < w->count && others; ++i) {
        if (w->objs[i] != this && !w->objs[i]->IsSignalled()) others = false;
      }
      if (!others) continue;
      for (DWORD i = 0; i < w->count; ++i) {
        if (w->objs[i] != this) w->objs[i]->Consume();
      }
      w->result = WAIT_OBJECT_0;
    } else {
      w->result = WAIT_OBJECT_0 + index;
    }
    w->done = true;
    Wake(w);
    if (!all) break;
  }
}

void KObject::AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

void KObject::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void KObject::AttachWaiterLocked(Waiter* w) { waiters_.push_back(w); }

void KObject::DetachWaiterLocked(Waiter* w) {
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) waiters_.erase(it);
}

// ---- Handles --------------------------------------------------------------------------------

namespace {

const uintptr_t kPseudoProcess = (uintptr_t)-1;
const uintptr_t kPseudoThread = (uintptr_t)-2;

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, KObject*> map;
  uintptr_t next = 0x1000;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE NewHandle(KObject* obj) {
  if (!obj) return nullptr;
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lk(t.lock);
  uintptr_t h = t.next;
  t.next += 4;
  t.map[h] = obj;
  ++obj->handles_;
  return (HANDLE)h;
}

KObject* RefHandle(HANDLE h) {
  uintptr_t v = (uintptr_t)h;
  if (v == kPseudoThread) return CurrentThreadObjectRef();
  if (v == kPseudoProcess) return CurrentProcessObjectRef();
  HandleTable& t = Handles();
  {
    std::lock_guard<std::mutex> lk(t.lock);
    auto it = t.map.find(v);
    if (it != t.map.end()) {
      it->second->AddRef();
      return it->second;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool CloseKernelHandle(HANDLE h) {
  uintptr_t v = (uintptr_t)h;
  if (v == kPseudoThread || v == kPseudoProcess) return true;
  HandleTable& t = Handles();
  KObject* obj = nullptr;
  bool last = false;
  {
    std::lock_guard<std::mutex> lk(t.lock);
    auto it = t.map.find(v);
    if (it == t.map.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    obj = it->second;
    t.map.erase(it);
    last = --obj->handles_ == 0;
  }
  if (last) obj->OnLastHandleClosed();
  obj->Release();
  return true;
}

// ---- Threads' stop state --------------------------------------------------------------------

namespace {

// Ends the layer's record of a thread that was not started by CreateThread (the main thread,
// std::thread) when it exits; for CreateThread's threads ThreadEnded has already run.
// Static destructors run after the main thread's thread_local objects are gone, and they may
// still wait (a global log stopping its writer): once the slot is destroyed, such late calls get
// a control record of their own that is never stored in the dead slot.
thread_local bool t_slotGone = false;

struct ThreadSlot {
  std::shared_ptr<ThreadControl> ctl;
  ~ThreadSlot() {
    std::shared_ptr<ThreadControl> last = std::move(ctl);
    t_slotGone = true;
    if (last) ThreadEnded(last.get(), last->exitCodeSet ? last->exitCode : 0);
  }
};

thread_local ThreadSlot t_slot;

}  // namespace

std::shared_ptr<ThreadControl> CurrentThreadControl() {
  if (t_slotGone) {
    auto ctl = std::make_shared<ThreadControl>();
    ctl->tid = GetCurrentThreadId();
    return ctl;
  }
  if (!t_slot.ctl) {
    auto ctl = std::make_shared<ThreadControl>();
    ctl->tid = GetCurrentThreadId();
    t_slot.ctl = ctl;
  }
  return t_slot.ctl;
}

void SetCurrentThreadControl(std::shared_ptr<ThreadControl> ctl) {
  if (!t_slotGone) t_slot.ctl = std::move(ctl);
}

bool CurrentThreadStopRequested() {
  if (t_slotGone) return false;
  return t_slot.ctl && t_slot.ctl->stop.load(std::memory_order_acquire);
}

void RequestStop(ThreadControl* ctl) {
  ctl->stop.store(true, std::memory_order_release);
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    if (ctl->waiting) Wake(ctl->waiting);
  }
  std::lock_guard<std::mutex> lk(ctl->callbackLock);
  for (StopSlot* s : ctl->callbacks) s->fn(s->arg);
}

StopCallbackGuard::StopCallbackGuard(void (*fn)(void*), void* arg) : slot_{fn, arg}, ctl_(CurrentThreadControl()) {
  std::lock_guard<std::mutex> lk(ctl_->callbackLock);
  if (ctl_->stop.load(std::memory_order_acquire)) {
    fn(arg);
    ctl_.reset();
    return;
  }
  ctl_->callbacks.push_back(&slot_);
}

StopCallbackGuard::~StopCallbackGuard() {
  if (!ctl_) return;
  std::lock_guard<std::mutex> lk(ctl_->callbackLock);
  auto it = std::find(ctl_->callbacks.begin(), ctl_->callbacks.end(), &slot_);
  if (it != ctl_->callbacks.end()) ctl_->callbacks.erase(it);
}

// ---- Waits ----------------------------------------------------------------------------------

namespace {

// With StateLock held: whether the wait is satisfied now; takes what it satisfies.
bool TestWait(KObject* const* objs, DWORD count, bool waitAll, DWORD* result) {
  if (count == 0) return false;
  if (!waitAll) {
    for (DWORD i = 0; i < count; ++i) {
      if (!objs[i]->IsSignalled()) continue;
      bool abandoned = objs[i]->IsAbandoned();
      if (objs[i]->TryConsume()) {
        *result = static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
        return true;
      }
    }
    return false;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!objs[i]->IsSignalled()) return false;
  }
  // Never a device-wide lock here: this program's state lock is held. Objects whose state lives
  // in other programs too are taken first, since only they can have been taken elsewhere since
  // the test; the wait goes on if one was.
  for (DWORD i = 0; i < count; ++i) {
    if (objs[i]->IsCrossProcess() && !objs[i]->TryConsume()) return false;
  }
  DWORD abandonedIndex = count;
  for (DWORD i = 0; i < count; ++i) {
    if (abandonedIndex == count && objs[i]->IsAbandoned()) abandonedIndex = i;
    if (!objs[i]->IsCrossProcess()) objs[i]->Consume();
  }
  *result = abandonedIndex == count ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandonedIndex;
  return true;
}

// The descriptors a wait polls: the thread's wake-up descriptor first, then those the objects
// give, with the object of each.
struct PollSet {
  pollfd fds[MAXIMUM_WAIT_OBJECTS + 1];
  KObject* owners[MAXIMUM_WAIT_OBJECTS + 1];
  nfds_t count = 0;

  // False when no object gives a descriptor (or the thread has no wake-up descriptor).
  bool Collect(KObject* const* objs, DWORD n) {
    count = 0;
    for (DWORD i = 0; i < n; ++i) {
      const int fd = objs[i]->WaitDescriptor();
      if (fd < 0) continue;
      if (count == 0) {
        const int wake = ThreadWakeFd();
        if (wake < 0) return false;
        fds[0] = pollfd{wake, POLLIN, 0};
        owners[0] = nullptr;
        count = 1;
      }
      fds[count] = pollfd{fd, POLLIN, 0};
      owners[count] = objs[i];
      ++count;
    }
    return count > 0;
  }

  // Sleeps until a descriptor is readable or the deadline passes, then lets the objects whose
  // descriptors were readable do their work. Called without StateLock.
  void PollOnce(bool infinite, std::chrono::steady_clock::time_point deadline) {
    timespec ts{};
    timespec* limit = nullptr;
    if (!infinite) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left < std::chrono::nanoseconds(0)) left = std::chrono::nanoseconds(0);
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts.tv_sec = (time_t)(ns / 1000000000);
      ts.tv_nsec = (long)(ns % 1000000000);
      limit = &ts;
    }
    if (ppoll(fds, count, limit, nullptr) <= 0) return;  // time-out or a signal: tested again
    if (fds[0].revents) ClearWakeFd(fds[0].fd);
    for (nfds_t i = 1; i < count; ++i) {
      if (fds[i].revents) owners[i]->DescriptorReady();
    }
  }
};

}  // namespace

DWORD WaitObjects(KObject* const* objs, DWORD count, bool waitAll, DWORD timeoutMs) {
  std::shared_ptr<ThreadControl> ctl = CurrentThreadControl();
  if (ctl->stop.load(std::memory_order_acquire)) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return WAIT_FAILED;
  }
  // The callers inside the layer hand objects they hold a reference to, never a null entry.
  NV_VERIFY(count <= MAXIMUM_WAIT_OBJECTS && (count == 0 || objs));
  for (DWORD i = 0; i < count; ++i) {
    NV_VERIFY(objs[i] != nullptr);
    // Waiting for all of a list that names one object twice cannot be satisfied atomically.
    if (waitAll) {
      for (DWORD j = 0; j < i; ++j) {
        if (objs[j] == objs[i]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
  }

  const bool infinite = timeoutMs == INFINITE;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);

  PollSet polled;
  const bool polling = polled.Collect(objs, count);

  Waiter w;
  w.objs = objs;
  w.count = count;
  w.waitAll = waitAll;
  w.fd = polling ? polled.fds[0].fd : -1;
  const Waiter* outerPolling = t_polling;
  if (polling) t_polling = &w;
  bool attached = false;
  bool aborted = false;
  DWORD result = WAIT_TIMEOUT;

  std::unique_lock<nvk::OwnedMutex> lk(StateLock());
  for (DWORD i = 0; i < count; ++i) objs[i]->WaitStartingLocked();
  for (;;) {
    if (w.done) {
      result = w.result;
      break;
    }
    if (ctl->stop.load(std::memory_order_acquire)) {
      aborted = true;
      break;
    }
    if (TestWait(objs, count, waitAll, &result)) break;
    if (timeoutMs == 0 || (polling && !infinite && std::chrono::steady_clock::now() >= deadline)) {
      result = WAIT_TIMEOUT;
      break;
    }
    if (!attached) {
      for (DWORD i = 0; i < count; ++i) objs[i]->AttachWaiterLocked(&w);
      ctl->waiting = &w;
      attached = true;
    }
    w.woken = false;
    if (polling) {
      lk.unlock();
      polled.PollOnce(infinite, deadline);
      lk.lock();
    } else if (infinite) {
      w.cv.wait(lk, [&] { return w.woken; });
    } else if (!w.cv.wait_until(lk, deadline, [&] { return w.woken; })) {
      if (w.done) {
        result = w.result;
      } else if (ctl->stop.load(std::memory_order_acquire)) {
        aborted = true;
      } else {
        result = WAIT_TIMEOUT;
      }
      break;
    }
  }
  if (attached) {
    for (DWORD i = 0; i < count; ++i) objs[i]->DetachWaiterLocked(&w);
    ctl->waiting = nullptr;
  }
  for (DWORD i = 0; i < count; ++i) objs[i]->WaitEndedLocked();
  lk.unlock();
  t_polling = outerPolling;
  if (aborted) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return WAIT_FAILED;
  }
  return result;
}

}  // namespace nvk

BOOL CloseHandle(HANDLE hObject) { return nvk::CloseKernelHandle(hObject) ? TRUE : FALSE; }
