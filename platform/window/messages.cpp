// Posting and sending: to a window of the calling thread, of another thread of this program, or
// of another program of the device (through the bus), and to every top-level window of the
// device (HWND_BROADCAST).
#include <unistd.h>

#include "platform/window/bus.h"
#include "platform/window/records.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// A send to every top-level window waits this long at most for each of them, so that one
// program that does not answer cannot hold the sender.
constexpr DWORD kBroadcastSendMs = 1000;

bool IsOwn(const WindowRecord& rec) {
  return rec.pid == SelfPid() && rec.start == SelfStartTime();
}

bool SendOne(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
             LRESULT* result) {
  if (result) *result = 0;
  MsgQueue* self = CurrentQueue();
  std::shared_ptr<SentItem> item;
  bool local = false;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) {
      local = true;
      if (w->queue != self) {
        // Another thread of this program runs it in its own message wait while this one waits.
        item = std::make_shared<SentItem>();
        item->hwnd = hwnd;
        item->msg = msg;
        item->wParam = wParam;
        item->lParam = lParam;
        item->sender = self;
        if (!QueueSentLocked(w->queue, item)) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
          return false;
        }
      }
    }
  }
  if (local && !item) return CallProc(hwnd, msg, wParam, lParam, result);
  if (item) return AnswerOf(WaitForAnswer(self, item, timeoutMs, nullptr, nullptr), item, result);
  WindowRecord rec;
  if (!ReadRemoteRecord(hwnd, &rec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return BusSend(rec, hwnd, msg, wParam, lParam, timeoutMs, result);
}

void BroadcastSend(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  DWORD each = timeoutMs < kBroadcastSendMs ? timeoutMs : kBroadcastSendMs;
  for (const WindowRecord& rec : LiveRecords()) {
    if (!rec.topLevel) continue;
    LRESULT ignored;
    SendOne(WindowIdToHandle(rec.id), msg, wParam, lParam, each, &ignored);
  }
}

}  // namespace
}  // namespace nvwin

using namespace nvwin;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!hwnd) {
    // A message for the calling thread itself.
    MsgQueue* q = CurrentQueue();
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    return PostLocked(q, PostedMsg{nullptr, msg, wParam, lParam, GetTickCount()}) ? TRUE : FALSE;
  }
  if (hwnd == HWND_BROADCAST) {
    // Every top-level window of every program of the device, this program's own included.
    bool someGone = false;
    for (const WindowRecord& rec : RecordsToPost()) {
      if (!rec.topLevel) continue;
      HWND target = WindowIdToHandle(rec.id);
      if (IsOwn(rec)) {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        Window* w = FindLocked(target);
        if (w && !(w->style & WS_CHILD)) {
          PostLocked(w->queue, PostedMsg{target, msg, wParam, lParam, GetTickCount()});
        }
      } else if (!BusPost(rec, target, msg, wParam, lParam) && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
        someGone = true;
      }
    }
    if (someGone) ForgetEndedPrograms();
    return TRUE;
  }
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) {
      return PostLocked(w->queue, PostedMsg{hwnd, msg, wParam, lParam, GetTickCount()}) ? TRUE
                                                                                         : FALSE;
    }
  }
  WindowRecord rec;
  if (!ReadRemoteRecordToPost(hwnd, &rec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (BusPost(rec, hwnd, msg, wParam, lParam)) return TRUE;
  if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
    ForgetEndedPrograms();  // the program has ended since it was last looked at
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
  return FALSE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    BroadcastSend(msg, wParam, lParam, INFINITE);
    return TRUE;
  }
  LRESULT result = 0;
  SendOne(hwnd, msg, wParam, lParam, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT,
                            UINT timeoutMs, PDWORD_PTR result) {
  if (result) *result = 0;
  if (hwnd == HWND_BROADCAST) {
    BroadcastSend(msg, wParam, lParam, timeoutMs);
    return TRUE;
  }
  LRESULT r = 0;
  if (!SendOne(hwnd, msg, wParam, lParam, timeoutMs, &r)) return 0;
  if (result) *result = (DWORD_PTR)r;
  return TRUE;
}
