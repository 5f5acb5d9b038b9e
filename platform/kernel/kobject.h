// Kernel objects inside the platform layer: the one mechanism behind every waitable handle
// (events, threads, processes, named events, a thread's message queue). Internal to platform/:
// the suite never includes this header.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/base/types.h"

namespace nvk {

// One process-wide lock guards the signal state of every kernel object, so that a wait on
// several objects sees one consistent picture and WaitForMultipleObjects(waitAll) is atomic.
std::mutex& StateLock();

struct Waiter;

class KObject {
 public:
  KObject();
  virtual ~KObject();
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;

  // Called with StateLock held: whether a wait on this object is satisfied now.
  virtual bool IsSignalled() = 0;
  // Called with StateLock held when a wait is satisfied by this object; an auto-reset event
  // resets itself here, a mutex takes its owner.
  virtual void Consume() {}
  // Called once, when the last handle to the object is closed (before the last reference goes).
  virtual void OnLastHandleClosed() {}

  // Called with StateLock held after the object's state changed: wakes every thread waiting on
  // it so that it re-tests its wait.
  void NotifyLocked();

  void AddRef();
  void Release();

  // Waiters currently blocked on this object (managed by WaitObjects).
  void AttachWaiterLocked(Waiter* w);
  void DetachWaiterLocked(Waiter* w);

 private:
  std::atomic<int> refs_{1};
  Waiter** waiters_ = nullptr;
  int waiterCount_ = 0;
  int waiterCapacity_ = 0;
};

// Handles. A handle holds one reference to its object; CloseHandle drops it.
HANDLE NewHandle(KObject* obj);           // takes over the caller's reference
KObject* RefHandle(HANDLE h);             // a new reference, or null with ERROR_INVALID_HANDLE
bool CloseKernelHandle(HANDLE h);         // false with ERROR_INVALID_HANDLE for an unknown handle

template <class T>
T* RefHandleAs(HANDLE h) {
  KObject* o = RefHandle(h);
  if (!o) return nullptr;
  T* t = dynamic_cast<T*>(o);
  if (!t) {
    o->Release();
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return t;
}

// Waits until one object (or, with waitAll, every object) is signalled, the time-out passes,
// or the calling thread is asked to stop. Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, or WAIT_FAILED (last error ERROR_OPERATION_ABORTED when the thread was asked
// to stop). A null entry is not allowed.
DWORD WaitObjects(KObject* const* objs, DWORD count, bool waitAll, DWORD timeoutMs);

// The stop-a-thread rule: a request to terminate a thread only asks it to stop. Every blocking
// call of the layer tests this and returns early with a failure.
bool CurrentThreadStopRequested();

// A blocking call that waits on something other than kernel objects (a socket, a transfer)
// registers a callback that runs (on the requesting thread) when the thread is asked to stop,
// so the call can be cut short at once. The guard removes the callback again.
class StopCallbackGuard {
 public:
  StopCallbackGuard(void (*fn)(void*), void* arg);
  ~StopCallbackGuard();
  StopCallbackGuard(const StopCallbackGuard&) = delete;
  StopCallbackGuard& operator=(const StopCallbackGuard&) = delete;

 private:
  void* slot_;
};

}  // namespace nvk

#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_FAILED 0xFFFFFFFFu
#endif
