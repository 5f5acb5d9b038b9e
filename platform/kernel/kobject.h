// Kernel objects inside the platform layer: the one mechanism behind every waitable handle
// (events, threads, processes, named events, a thread's message queue) and behind every other
// kernel handle (files), so that CloseHandle works for all of them. Internal to platform/: the
// suite never includes this header.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/owned_mutex.h"

namespace nvk {

// One process-wide lock guards the signal state of every kernel object, so that a wait on
// several objects sees one consistent picture and WaitForMultipleObjects(waitAll) is atomic.
// Never destroyed, so threads still running at process exit may keep using it.
OwnedMutex& StateLock();

struct Waiter;

class KObject {
 public:
  KObject();
  virtual ~KObject();
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;

  // Called with StateLock held: whether a wait on this object is satisfied now. An object that
  // is never waitable (a file) keeps the default and a wait on it simply times out.
  virtual bool IsSignalled() { return false; }
  // Called with StateLock held when a wait is satisfied by this object; an auto-reset event
  // resets itself here, a mutex takes its owner.
  virtual void Consume() {}
  // Called once, when the last handle to the object is closed (before the last reference goes).
  virtual void OnLastHandleClosed() {}

  // Refinements with defaults that suit every in-process object:
  // Called with StateLock held after IsSignalled answered true, for a wait on any one of
  // several objects: takes the object (as Consume) unless someone outside this process took it
  // meanwhile, in which case it returns false and the wait goes on.
  virtual bool TryConsume() {
    Consume();
    return true;
  }
  // Called with StateLock held after IsSignalled answered true: a mutex whose owner ended
  // without releasing it.
  virtual bool IsAbandoned() { return false; }
  // Whether the object's state lives outside this process (a named event): then it can be taken
  // elsewhere between the test of a wait and its taking, so TryConsume must be asked.
  virtual bool IsCrossProcess() const { return false; }
  // Called with StateLock held by the waiting thread when its wait on this object starts and
  // when it ends: an object whose signals may come and go before the waiter looks (a named
  // event pulsed from another program) notes what the waiter has seen.
  virtual void WaitStartingLocked() {}
  virtual void WaitEndedLocked() {}

  // A host descriptor that the waiting thread polls beside its own wake-up descriptor instead of
  // sleeping on a condition variable, so that another program can wake it directly (a thread's
  // message queue gives the program's bus socket while its thread waits on it); -1 for none.
  // Asked without StateLock, by the waiting thread, once per wait.
  virtual int WaitDescriptor() { return -1; }
  // The descriptor was readable: called without StateLock, on the waiting thread, which then
  // tests its wait again.
  virtual void DescriptorReady() {}

  // The family of classes the object belongs to, for families whose calls look a handle up
  // several times an operation (RefHandleAs): a tag of the family's own, or null for none.
  virtual const void* Family() const { return nullptr; }

  // Called with StateLock held after the object's state changed: wakes every thread waiting on
  // it so that it re-tests its wait.
  void NotifyLocked();
  // Called with StateLock held by PulseEvent: satisfies the waits blocked on this object right
  // now (all of them, or only the first that can be satisfied when all is false) as if the
  // object were signalled, without changing its state.
  void PulseLocked(bool all);

  void AddRef();
  void Release();

  // Waiters currently blocked on this object (managed by WaitObjects).
  void AttachWaiterLocked(Waiter* w);
  void DetachWaiterLocked(Waiter* w);

 private:
  friend HANDLE NewHandle(KObject* obj);
  friend bool CloseKernelHandle(HANDLE h);
  std::atomic<int> refs_{1};
  int handles_ = 0;  // guarded by the handle table's lock
  std::vector<Waiter*> waiters_;
};

// Handles. A handle holds one reference to its object; CloseHandle drops it. Handle values are
// never reused within a process, so a closed handle stays invalid.
HANDLE NewHandle(KObject* obj);           // takes over the caller's reference; null if obj is
KObject* RefHandle(HANDLE h);             // a new reference, or null with ERROR_INVALID_HANDLE;
                                          // the pseudo handles give the current thread/process
bool CloseKernelHandle(HANDLE h);         // false with ERROR_INVALID_HANDLE for an unknown handle

// The root of a family of kernel objects: it names itself as FamilyRoot and gives kFamily, the tag
// every class of the family returns from Family(). Its classes below it are not roots.
template <class T>
concept FamilyRootClass = requires { typename T::FamilyRoot; } && std::is_same_v<typename T::FamilyRoot, T>;

// The object of a handle as a T, with a reference; null with ERROR_INVALID_HANDLE when the
// handle is unknown or of another kind. A family's root is told by one virtual call instead of a
// walk of the class tree.
template <class T>
T* RefHandleAs(HANDLE h) {
  KObject* o = RefHandle(h);
  if (!o) return nullptr;
  T* t = nullptr;
  if constexpr (FamilyRootClass<T>) {
    if (o->Family() == &T::kFamily) t = static_cast<T*>(o);
  } else {
    t = dynamic_cast<T*>(o);
  }
  if (!t) {
    o->Release();
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return t;
}

// Waits until one object (or, with waitAll, every object) is signalled, the time-out passes,
// or the calling thread is asked to stop. When an object gives a wait descriptor the thread
// sleeps in poll on it and on its own wake-up descriptor (thread_wake.h), else on a condition
// variable. Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, or WAIT_FAILED (last error ERROR_OPERATION_ABORTED when the thread was asked
// to stop). A null entry is not allowed. With count 0 it only waits for the time-out or the
// stop request (Sleep). The caller keeps a reference to every object for the whole wait.
DWORD WaitObjects(KObject* const* objs, DWORD count, bool waitAll, DWORD timeoutMs);

// The stop-a-thread rule: a request to terminate a thread only asks it to stop. Every blocking
// call of the layer tests this and returns early with a failure. The request stays for the rest
// of the thread's life.
bool CurrentThreadStopRequested();

// A blocking call that waits on something other than kernel objects (a socket, a transfer)
// registers a callback that runs (on the requesting thread) when the thread is asked to stop,
// so the call can be cut short at once. The guard removes the callback again; it waits for a
// callback that is running at that moment, so the callback must not need a lock that the
// blocked thread may hold while its guard ends. When the thread was asked to stop before the
// guard was made, the callback runs at once, on the calling thread, inside the constructor.
struct StopSlot {
  void (*fn)(void*);
  void* arg;
};
struct ThreadControl;

class StopCallbackGuard {
 public:
  StopCallbackGuard(void (*fn)(void*), void* arg);
  ~StopCallbackGuard();
  StopCallbackGuard(const StopCallbackGuard&) = delete;
  StopCallbackGuard& operator=(const StopCallbackGuard&) = delete;

 private:
  // Listed with the thread while the guard lives (a blocking call makes one for each of its
  // waits, so it costs no allocation).
  StopSlot slot_;
  std::shared_ptr<ThreadControl> ctl_;  // none when the callback ran at once
};

}  // namespace nvk
