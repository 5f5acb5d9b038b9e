// Threads, locks, events, waits, the tick count, the device clock and memory status, with the
// handheld's names and behaviour.
//
// Threads cannot be killed safely on Linux, so TerminateThread only asks a thread to stop: every
// blocking call of the layer (waits, Sleep, network transfers, serial reads, message loops)
// returns early with a failure once its thread has been asked to stop, and the thread then runs
// to its end by itself. Its handle becomes signalled when it really ends; from then on
// GetExitCodeThread reports the exit code given to TerminateThread.
#pragma once

#include "platform/base/types.h"

// ---- Handles --------------------------------------------------------------------------------

// Closes any kernel handle (event, mutex, thread, process, file). The pseudo handles of
// GetCurrentThread and GetCurrentProcess need no closing; closing them succeeds and does nothing.
BOOL CloseHandle(HANDLE hObject);

// ---- Threads --------------------------------------------------------------------------------

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259

// The handheld's priority levels: 0 is the most urgent, 7 the idle level. Priorities are kept
// and reported but not applied to the Linux scheduler: an unprivileged process can lower a
// thread's priority but never raise it back, and the suite lowers and restores priorities freely.
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// The stack size (0 = the default of 1 MiB) is the size of the thread's stack whether or not
// STACK_SIZE_PARAM_IS_A_RESERVATION is given. CREATE_SUSPENDED holds the thread until
// ResumeThread. The thread's id (a 32-bit number unique on the device while it runs) is written
// to *lpThreadId when given.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
// Lets a thread created with CREATE_SUSPENDED run; returns the previous suspend count, or
// 0xFFFFFFFF on failure.
DWORD ResumeThread(HANDLE hThread);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Pseudo handles: valid only in the calling thread (or process), never closed.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

// The lowest and the highest address of the calling thread's stack, which grows down from the
// highest towards the lowest, so that deeply nested code can tell how much stack it has left.
// Both are 0 when they cannot be told.
void GetCurrentThreadStackLimits(ULONG_PTR* lowLimit, ULONG_PTR* highLimit);

BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);

// Asks the thread to stop (see the top of this header) and returns TRUE. On the calling thread
// itself it ends the thread at once, as ExitThread.
BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
[[noreturn]] void ExitThread(DWORD dwExitCode);

// ---- Critical sections ----------------------------------------------------------------------

// Re-entrant: the owning thread may enter again and must leave as often as it entered. Usable as
// a plain global or member once InitializeCriticalSection has run. Only the thread that holds a
// section may leave it, and a section is deleted only while no thread holds it (NV_VERIFY).
typedef struct _CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Interlocked counters (full barriers) ---------------------------------------------------

inline LONG InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
// These return the value before the change.
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}

// ---- Events, mutexes and waits --------------------------------------------------------------

#define SYNCHRONIZE 0x00100000L
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x001F0003
#define MUTEX_ALL_ACCESS 0x001F0001

#define MAXIMUM_WAIT_OBJECTS 64

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_FAILED 0xFFFFFFFFu

// An event with a name is known to every program of the device: a second CreateEventW of the
// name (in any program) opens the same event and sets ERROR_ALREADY_EXISTS (the manual-reset
// and initial-state arguments are then ignored). The name exists while any program holds a
// handle to it and vanishes when the last holder closes it or dies. Names compare without
// regard to case. Setting, resetting and waiting work across programs; PulseEvent releases only
// waiters in the calling program.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
// Opens an existing named event; null with ERROR_FILE_NOT_FOUND when no program holds it.
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting right now (all of them for a manual-reset event, one for an
// auto-reset event) and leaves the event not signalled.
BOOL PulseEvent(HANDLE hEvent);

// Mutexes within one program (a name is refused with ERROR_NOT_SUPPORTED). A mutex whose owner
// thread ends without releasing it is abandoned: the next wait that takes it returns
// WAIT_ABANDONED_0 + index.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);

// Waitable: events, mutexes, threads (signalled once ended) and processes (once ended).
// Returns WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index, WAIT_TIMEOUT or WAIT_FAILED. A wait
// by a thread that has been asked to stop fails at once (ERROR_OPERATION_ABORTED).
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

// ---- Sleep and the tick count ---------------------------------------------------------------

// Returns early when the calling thread is asked to stop. Sleep(0) yields the processor.
void Sleep(DWORD dwMilliseconds);
// Milliseconds since an arbitrary start, 32 bits wide: it wraps to 0 after 49.7 days.
DWORD GetTickCount();

namespace nvk {
// Tests place the tick count near its wrap: the offset is added to every later GetTickCount of
// this process (0 restores the plain count).
void SetTickCountOffsetForTests(DWORD offset);
}  // namespace nvk

// ---- The device clock -----------------------------------------------------------------------
//
// The device's clock is the host clock plus the device's clock offset (HKEY_LOCAL_MACHINE
// "Platform", value "ClockOffsetMs", a REG_SZ count of milliseconds, may be negative, at most
// some three centuries either way: a value beyond, or one that is no number, reads as 0). Setting
// the device clock changes the offset, never the host clock. Local time is in the device's time
// zone (HKEY_LOCAL_MACHINE "Platform", value "TimeZone", an IANA id such as "Europe/Berlin";
// missing means the host's zone).

void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
// Fail with ERROR_INVALID_PARAMETER for a time that is not a valid date and time, or that lies
// farther from the host's clock than the offset may.
BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime);
BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// wDayOfWeek is ignored on input and filled in on output (0 = Sunday).
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// As on the handheld, these apply the zone's offset in effect now (standard or daylight), not
// the one in effect at the converted time.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// ---- Memory status --------------------------------------------------------------------------

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

// Physical memory and page file from the host (each clamped to 32 bits); the virtual figures
// model a 2 GiB program address space less what the program has in use.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
