// Pieces shared by the kernel area's sources only (threads, waits, named events, processes).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kobject.h"

namespace nvk {

// What the layer knows of one thread, whoever created it. Created when the thread first needs
// it (for threads started by CreateThread, before the thread runs, so a stop request made at
// once is not lost).
struct ThreadControl {
  std::atomic<bool> stop{false};
  DWORD tid = 0;
  // Guarded by StateLock.
  Waiter* waiting = nullptr;
  KObject* object = nullptr;          // the thread's own object (one reference), null once ended
  std::vector<KObject*> ownedMutexes;  // mutexes this thread owns (no references held)
  bool ended = false;
  bool exitCodeSet = false;            // ExitThread gave the code
  DWORD exitCode = 0;
  // Guarded by callbackLock.
  std::mutex callbackLock;
  std::vector<StopSlot*> callbacks;
};

// The calling thread's control block (made on first use).
std::shared_ptr<ThreadControl> CurrentThreadControl();
// Installs the control block made by CreateThread in the new thread.
void SetCurrentThreadControl(std::shared_ptr<ThreadControl> ctl);
// Asks a thread to stop: marks it, wakes its wait and runs its stop callbacks.
void RequestStop(ThreadControl* ctl);

// Provided by thread.cpp: a new reference to the calling thread's object, and the end of a
// thread (signals its object, abandons its mutexes). ThreadEnded runs once per thread.
KObject* CurrentThreadObjectRef();
void ThreadEnded(ThreadControl* ctl, DWORD exitCode);

// Provided by process.cpp: a new reference to the object of the calling process.
KObject* CurrentProcessObjectRef();

// Provided by named_event.cpp: the device-wide lock over which named events exist. Never taken
// with StateLock held (another program holding it would stop this one from answering its
// messages); re-entrant within the thread that holds it.
class DeviceEventLock {
 public:
  DeviceEventLock();
  ~DeviceEventLock();
  DeviceEventLock(const DeviceEventLock&) = delete;
  DeviceEventLock& operator=(const DeviceEventLock&) = delete;

 private:
  int fd_ = -1;
};

// Reads a whole small file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string* out);
// Writes a file through a temporary name and rename, so readers see the old or the new whole.
bool WriteFileAtomically(const std::string& path, const std::string& data);

}  // namespace nvk

namespace nvk {

// Every kind of event (in-process and named) answers SetEvent, ResetEvent and PulseEvent.
class EventBase : public KObject {
 public:
  virtual void Set() = 0;
  virtual void Reset() = 0;
  virtual void Pulse() = 0;
};

// Provided by named_event.cpp: CreateEventW and OpenEventW of a name (last error set).
HANDLE CreateNamedEvent(LPCWSTR name, bool manualReset, bool initialState);
HANDLE OpenNamedEvent(LPCWSTR name);

}  // namespace nvk
