// Waiting for an event on a thread that must stay responsive.
//
// A thread that owns windows (or may be told to quit) must not block its message queue while it
// waits for a worker: WindowsFriendlyMsgWait waits for one event and meanwhile dispatches the
// thread's window messages. WM_QUIT, WM_HIBERNATE, "Nimbova Shutdown Now" and "Nimbova Abort
// Download" end the wait at once: the message is taken off the queue and the caller learns of
// it through the stop flag.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"

// Returns when the stop flag is set or the run flag is clear (either may be null; both are
// tested before the first wait and after every wake-up), when the event is signalled or
// abandoned or the wait fails, when timeoutMs has passed, or when one of the ending messages
// arrives (then the stop flag is set when given). Another thread may set or clear the flags.
// A tick count that wraps during the wait restarts the elapsed time rather than ending the wait.
void WindowsFriendlyMsgWait(CStopFlag* stopFlag, const CStopFlag* runFlag, HANDLE event, DWORD timeoutMs);

// What a waiting caller logs as it takes each kind of ending message: its own texts, so that the
// log tells which wait ended.
struct CEndingMessageLines {
  LPCWSTR quit;       // WM_QUIT
  LPCWSTR hibernate;  // WM_HIBERNATE
  LPCWSTR abort;      // "Nimbova Shutdown Now" or "Nimbova Abort Download"
};

// Runs the calling thread's queued messages (translated and dispatched) until one of the ending
// messages comes: that one is taken off the queue, its line logged, and the result is true.
// False once the queue is empty. The ending messages must be registered (RegisterWindowMessages).
bool RunMessagesUntilEnding(const CEndingMessageLines& lines);
