// Threads, critical sections, in-process events and mutexes, waits, Sleep and the tick count.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <new>

#include "platform/base/verify.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/kobject.h"
#include "platform/kernel/process.h"
#include "platform/kernel/thread_stacks.h"

namespace nvk {
namespace {

class ThreadObject : public KObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadControl> c) : ctl(std::move(c)) {}
  bool IsSignalled() override { return ended; }

  std::shared_ptr<ThreadControl> ctl;
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  // Guarded by StateLock.
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminateRequested = false;
  DWORD terminateCode = 0;
  // The CREATE_SUSPENDED gate.
  std::mutex gateLock;
  std::condition_variable gate;
  DWORD suspendCount = 0;
};

class EventObject : public EventBase {
 public:
  EventObject(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
  bool IsSignalled() override { return signalled_; }
  void Consume() override {
    if (!manual_) signalled_ = false;
  }
  void Set() override {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    signalled_ = true;
    NotifyLocked();
  }
  void Reset() override {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    signalled_ = false;
  }
  void Pulse() override {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    PulseLocked(manual_);
    signalled_ = false;
  }

 private:
  const bool manual_;
  bool signalled_;
};

class MutexObject : public KObject {
 public:
  bool IsSignalled() override {
    return owner_ == nullptr || owner_ == CurrentThreadControl().get();
  }
  bool IsAbandoned() override { return abandoned_; }
  void Consume() override {
    ThreadControl* me = CurrentThreadControl().get();
    if (owner_ == me) {
      ++count_;
      return;
    }
    owner_ = me;
    count_ = 1;
    abandoned_ = false;
    AddRef();  // the owner's list holds a reference
    me->ownedMutexes.push_back(this);
  }
  // With StateLock held. True when the mutex became free (the owner's reference must then be
  // released by the caller, outside the lock).
  bool ReleaseLocked(bool* notOwner) {
    ThreadControl* me = CurrentThreadControl().get();
    if (owner_ != me) {
      *notOwner = true;
      return false;
    }
    *notOwner = false;
    if (--count_ > 0) return false;
    owner_ = nullptr;
    auto& list = me->ownedMutexes;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == this) {
        list.erase(it);
        break;
      }
    }
    NotifyLocked();
    return true;
  }
  // With StateLock held, when the owner ended without releasing.
  void AbandonLocked() {
    owner_ = nullptr;
    count_ = 0;
    abandoned_ = true;
    NotifyLocked();
  }

 private:
  ThreadControl* owner_ = nullptr;
  DWORD count_ = 0;
  bool abandoned_ = false;
};

struct StartInfo {
  std::shared_ptr<ThreadControl> ctl;
  ThreadObject* obj;  // kept alive by ctl's reference until the thread ends
  LPTHREAD_START_ROUTINE fn;
  LPVOID param;
  ThreadStack stack;  // empty when the C library made the stack
  std::mutex lock;
  std::condition_variable cv;
  bool started = false;
};

thread_local DWORD t_tid = 0;
std::atomic<DWORD> g_tickOffset{0};

// Ends the thread's record however the thread leaves its start routine (return or ExitThread,
// which unwinds through here). A thread on a kept stack is counted as leaving first, so that
// whoever saw its end and then ends the program joins it too.
struct EndOfThread {
  ThreadControl* ctl;
  bool keptStack;
  ~EndOfThread() {
    if (keptStack) ThreadStacks::Instance().Leaving();
    ThreadEnded(ctl, ctl->exitCodeSet ? ctl->exitCode : 0);
  }
};

// Declared first in the start routine, so that it runs after everything else of the thread's own
// (also when ExitThread unwinds): the stack is handed over, to be taken again once the thread
// has been joined.
struct StackAfterThread {
  ThreadStack stack;
  ~StackAfterThread() {
    if (stack.base) ThreadStacks::Instance().Ending(pthread_self(), stack);
  }
};

void* ThreadStart(void* p) {
  StartInfo* si = static_cast<StartInfo*>(p);
  StackAfterThread stackAfter{si->stack};
  std::shared_ptr<ThreadControl> ctl = si->ctl;
  ThreadObject* obj = si->obj;
  LPTHREAD_START_ROUTINE fn = si->fn;
  LPVOID param = si->param;
  ctl->tid = GetCurrentThreadId();
  SetCurrentThreadControl(ctl);
  {
    std::lock_guard<std::mutex> lk(si->lock);
    si->started = true;
    si->cv.notify_one();
  }
  // si belongs to CreateThread from here on.
  {
    std::unique_lock<std::mutex> lk(obj->gateLock);
    obj->gate.wait(lk, [&] { return obj->suspendCount == 0; });
  }
  EndOfThread end{ctl.get(), stackAfter.stack.base != nullptr};
  // A thread terminated before it ever ran does not run at all.
  if (!ctl->stop.load(std::memory_order_acquire)) {
    DWORD rc = fn(param);
    ctl->exitCode = rc;
    ctl->exitCodeSet = true;
  }
  return nullptr;
}

size_t StackSizeFor(DWORD requested) {
  size_t size = requested ? requested : 1024 * 1024;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  size = (size + page - 1) / page * page;
  if (size < (size_t)PTHREAD_STACK_MIN) size = PTHREAD_STACK_MIN;
  return size;
}

}  // namespace

KObject* CurrentThreadObjectRef() {
  std::shared_ptr<ThreadControl> ctl = CurrentThreadControl();
  std::lock_guard<nvk::OwnedMutex> lk(StateLock());
  if (!ctl->object) {
    ThreadObject* obj = new ThreadObject(ctl);
    if (ctl->ended) {
      obj->ended = true;
      obj->exitCode = ctl->exitCode;
      return obj;
    }
    ctl->object = obj;  // the thread's own reference, dropped when it ends
  }
  ctl->object->AddRef();
  return ctl->object;
}

void ThreadEnded(ThreadControl* ctl, DWORD exitCode) {
  KObject* obj = nullptr;
  std::vector<KObject*> abandoned;
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    if (ctl->ended) return;
    ctl->ended = true;
    ctl->exitCode = exitCode;
    ctl->exitCodeSet = true;
    if (ThreadObject* t = static_cast<ThreadObject*>(ctl->object)) {
      t->ended = true;
      t->exitCode = t->terminateRequested ? t->terminateCode : exitCode;
      t->NotifyLocked();
    }
    for (KObject* m : ctl->ownedMutexes) static_cast<MutexObject*>(m)->AbandonLocked();
    abandoned.swap(ctl->ownedMutexes);
    obj = ctl->object;
    ctl->object = nullptr;
  }
  for (KObject* m : abandoned) m->Release();
  if (obj) obj->Release();
}

void SetTickCountOffsetForTests(DWORD offset) { g_tickOffset.store(offset); }

}  // namespace nvk

using namespace nvk;

// ---- Threads --------------------------------------------------------------------------------

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto ctl = std::make_shared<ThreadControl>();
  ThreadObject* obj = new ThreadObject(ctl);  // the handle's reference
  obj->AddRef();                              // the thread's own reference
  ctl->object = obj;
  obj->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

  StartInfo si;
  si.ctl = ctl;
  si.obj = obj;
  si.fn = lpStartAddress;
  si.param = lpParameter;

  // A kept stack when one can be had (the thread is then joined by whoever takes its stack
  // next); otherwise the C library's, with a thread that cleans up after itself.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  const size_t stackSize = StackSizeFor(dwStackSize);
  if (ThreadStacks::Instance().Take(stackSize, &si.stack)) {
    pthread_attr_setstack(&attr, si.stack.base, si.stack.size);
  } else {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, stackSize);
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &ThreadStart, &si);
  pthread_attr_destroy(&attr);
  if (rc != 0 && si.stack.base) ThreadStacks::Instance().Give(si.stack);
  if (rc != 0) {
    ctl->object = nullptr;
    obj->Release();
    obj->Release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lk(si.lock);
    si.cv.wait(lk, [&] { return si.started; });
  }
  if (lpThreadId) *lpThreadId = ctl->tid;
  return NewHandle(obj);
}

DWORD ResumeThread(HANDLE hThread) {
  ThreadObject* t = RefHandleAs<ThreadObject>(hThread);
  if (!t) return 0xFFFFFFFFu;
  DWORD previous;
  {
    std::lock_guard<std::mutex> lk(t->gateLock);
    previous = t->suspendCount;
    if (t->suspendCount > 0 && --t->suspendCount == 0) t->gate.notify_all();
  }
  t->Release();
  return previous;
}

DWORD GetCurrentThreadId() {
  if (!t_tid) t_tid = (DWORD)syscall(SYS_gettid);
  return t_tid;
}

DWORD GetCurrentProcessId() { return (DWORD)getpid(); }

void GetCurrentThreadStackLimits(ULONG_PTR* lowLimit, ULONG_PTR* highLimit) {
  // Asked once per thread: for the main thread the C library reads the process's memory map.
  thread_local ULONG_PTR low = 0, high = 0;
  thread_local bool known = false;
  if (!known) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* address = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &address, &size) == 0 && address && size) {
        low = (ULONG_PTR)address;
        high = low + size;
      }
      pthread_attr_destroy(&attr);
    }
    known = true;
  }
  if (lowLimit) *lowLimit = low;
  if (highLimit) *highLimit = high;
}

HANDLE GetCurrentThread() { return (HANDLE)(intptr_t)-2; }
HANDLE GetCurrentProcess() { return (HANDLE)(intptr_t)-1; }

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadObject* t = RefHandleAs<ThreadObject>(hThread);
  if (!t) return FALSE;
  t->priority.store(nPriority);
  t->Release();
  return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
  ThreadObject* t = RefHandleAs<ThreadObject>(hThread);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  int p = t->priority.load();
  t->Release();
  return p;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
  ThreadObject* t = RefHandleAs<ThreadObject>(hThread);
  if (!t) return FALSE;
  std::shared_ptr<ThreadControl> ctl = t->ctl;
  if (ctl == CurrentThreadControl()) {
    t->Release();
    ExitThread(dwExitCode);
  }
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    if (!t->ended && !t->terminateRequested) {
      t->terminateRequested = true;
      t->terminateCode = dwExitCode;
    }
  }
  RequestStop(ctl.get());
  {
    // A thread held by CREATE_SUSPENDED is let go so that it can end (without running).
    std::lock_guard<std::mutex> lk(t->gateLock);
    t->suspendCount = 0;
    t->gate.notify_all();
  }
  t->Release();
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KObject* o = RefHandle(hThread);
  if (!o) return FALSE;
  ThreadObject* t = dynamic_cast<ThreadObject*>(o);
  if (!t) {
    o->Release();
    // The primary thread of a started process ends with the process.
    return GetExitCodeProcess(hThread, lpExitCode);
  }
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    *lpExitCode = t->ended ? t->exitCode : STILL_ACTIVE;
  }
  t->Release();
  return TRUE;
}

void ExitThread(DWORD dwExitCode) {
  std::shared_ptr<ThreadControl> ctl = CurrentThreadControl();
  ctl->exitCode = dwExitCode;
  ctl->exitCodeSet = true;
  ctl.reset();
  pthread_exit(nullptr);
}

// ---- Critical sections ----------------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque),
              "CRITICAL_SECTION too small for a pthread mutex");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION),
              "CRITICAL_SECTION not aligned for a pthread mutex");

static pthread_mutex_t* MutexOf(LPCRITICAL_SECTION cs) {
  return reinterpret_cast<pthread_mutex_t*>(cs->opaque);
}

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (lpCriticalSection->opaque) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_lock(MutexOf(lpCriticalSection));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return pthread_mutex_trylock(MutexOf(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // A recursive mutex refuses (EPERM) to be unlocked by a thread that does not hold it.
  [[maybe_unused]] const int rc = pthread_mutex_unlock(MutexOf(lpCriticalSection));
  NV_VERIFY(rc == 0);
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // EBUSY: a thread still holds the section.
  [[maybe_unused]] const int rc = pthread_mutex_destroy(MutexOf(lpCriticalSection));
  NV_VERIFY(rc == 0);
}

// ---- Events and mutexes ---------------------------------------------------------------------

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  if (lpName && *lpName)
    return CreateNamedEvent(lpName, bManualReset != FALSE, bInitialState != FALSE);
  HANDLE h = NewHandle(new EventObject(bManualReset != FALSE, bInitialState != FALSE));
  SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenNamedEvent(lpName);
}

template <class F>
static BOOL WithEvent(HANDLE h, F f) {
  EventBase* e = RefHandleAs<EventBase>(h);
  if (!e) return FALSE;
  f(e);
  e->Release();
  return TRUE;
}

BOOL SetEvent(HANDLE hEvent) {
  return WithEvent(hEvent, [](EventBase* e) { e->Set(); });
}

BOOL ResetEvent(HANDLE hEvent) {
  return WithEvent(hEvent, [](EventBase* e) { e->Reset(); });
}

BOOL PulseEvent(HANDLE hEvent) {
  return WithEvent(hEvent, [](EventBase* e) { e->Pulse(); });
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (lpName && *lpName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  MutexObject* m = new MutexObject;
  if (bInitialOwner) {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    m->Consume();
  }
  HANDLE h = NewHandle(m);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  MutexObject* m = RefHandleAs<MutexObject>(hMutex);
  if (!m) return FALSE;
  bool notOwner = false;
  bool freed;
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    freed = m->ReleaseLocked(&notOwner);
  }
  if (freed) m->Release();  // the owner's reference
  m->Release();
  if (notOwner) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

// ---- Waits ----------------------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  KObject* objs[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; ++i) {
    objs[i] = RefHandle(lpHandles[i]);
    if (!objs[i]) {
      for (DWORD j = 0; j < i; ++j) objs[j]->Release();
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  DWORD rc = WaitObjects(objs, nCount, bWaitAll != FALSE, dwMilliseconds);
  DWORD err = GetLastError();
  for (DWORD i = 0; i < nCount; ++i) objs[i]->Release();
  SetLastError(err);
  return rc;
}

// ---- Sleep and the tick count ---------------------------------------------------------------

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    if (!CurrentThreadStopRequested()) sched_yield();
    return;
  }
  DWORD err = GetLastError();
  WaitObjects(nullptr, 0, false, dwMilliseconds);
  SetLastError(err);
}

DWORD GetTickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
  return (DWORD)ms + g_tickOffset.load(std::memory_order_relaxed);
}
