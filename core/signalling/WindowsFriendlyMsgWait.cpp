/*
 * Waits in rounds: WaitIsOver tests the flags and works out the time left, the thread sleeps for
 * at most that long, the tests run again, and only then is the queue emptied. An ending message
 * met there sets the stop flag, so the caller can tell it from a signalled event.
 */
#include "core/signalling/WindowsFriendlyMsgWait.h"

#include "core/base/LogSink.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/StopFlag.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

namespace {

// Whether the caller asked us to stop waiting, or the time is up. A tick count below the one
// noted means it wrapped: start counting again from here.
bool WaitIsOver(const CStopFlag* stopFlag, const CStopFlag* runFlag, DWORD& start, DWORD timeoutMs,
                DWORD& remaining) {
  if (IsFlagSet(stopFlag)) return true;
  if (runFlag && !IsFlagSet(runFlag)) return true;
  DWORD now = GetTickCount();
  DWORD elapsed;
  // After a wrap the full time is granted again: with start 4294967000 and now 500, start becomes
  // 500 and remaining is the whole timeoutMs.
  if (now < start) {
    start = now;
    elapsed = 0;
  } else {
    elapsed = now - start;
  }
  if (elapsed >= timeoutMs) return true;
  remaining = timeoutMs - elapsed;
  return false;
}

bool IsEndingMessage(UINT message, const CEndingMessageLines& lines) {
  if (message == WM_QUIT) {
    LogMessage(u"%s", lines.quit);
    return true;
  }
  if (message == WM_HIBERNATE) {
    LogMessage(u"%s", lines.hibernate);
    return true;
  }
  if (m_NV_Msg_ShutdownNow.Is(message) || m_NV_Msg_AbortDownload.Is(message)) {
    LogMessage(u"%s", lines.abort);
    return true;
  }
  return false;
}

const CEndingMessageLines kWaitLines = {
    u"WindowsFriendlyMsgWait::WM_QUIT message received",
    u"WindowsFriendlyMsgWait::WM_HIBERNATE message received",
    u"WindowsFriendlyMsgWait::m_NV_Msg_ShutdownNow or m_NV_Msg_AbortDownload message received",
};

}  // namespace

void WindowsFriendlyMsgWait(CStopFlag* stopFlag, const CStopFlag* runFlag, HANDLE event,
                            DWORD timeoutMs) {
  // The ending messages are recognised by their registered numbers.
  RegisterWindowMessages();
  DWORD start = GetTickCount();
  DWORD remaining = 0;
  for (;;) {
    if (WaitIsOver(stopFlag, runFlag, start, timeoutMs, remaining)) return;
    DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, remaining, QS_ALLINPUT);
    if (WaitIsOver(stopFlag, runFlag, start, timeoutMs, remaining)) return;
    // The tick count decides when time is up, not this result; an early timeout sleeps again for
    // the rest.
    if (result == WAIT_TIMEOUT) continue;
    // With one handle, WAIT_OBJECT_0 + 1 means that messages are waiting.
    if (result != WAIT_OBJECT_0 + 1) return;  // signalled, abandoned or failed
    // The queue must be emptied before the next sleep, because messages already seen but left
    // there would not wake it.
    if (RunMessagesUntilEnding(kWaitLines)) {
      SetFlag(stopFlag);
      return;
    }
  }
}

bool RunMessagesUntilEnding(const CEndingMessageLines& lines) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (IsEndingMessage(msg.message, lines)) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return false;
}
