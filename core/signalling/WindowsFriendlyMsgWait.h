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
