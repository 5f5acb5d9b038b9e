// Per-thread message queues: posted and sent messages, the quit request, WM_PAINT for invalid
// windows, timers, and the waits that also run the messages sent to the waiting thread.
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/window/bus.h"
#include "platform/window/bus_watch.h"
#include "platform/window/scrollbar.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// How often a thread waiting for the answer of another program asks whether that program still
// runs.
constexpr DWORD kAliveCheckMs = 100;

const HWND kThreadOnly = (HWND)(intptr_t)-1;

// Moves kept posts of other programs into the room that has appeared.
void RefillLocked(MsgQueue* q) {
  int moved = 0;
  while (q->posted.size() < kMaxPostedPerQueue && !q->overflow.empty()) {
    q->posted.push_back(q->overflow.front());
    q->overflow.pop_front();
    ++moved;
  }
  if (moved > 0) BusHeldPosts(-moved);
}

// The calling thread's queue. Its end (the thread's end) takes the thread's windows with it and
// fails the messages still waiting to be answered.
struct QueueHolder {
  MsgQueue* q = nullptr;
  ~QueueHolder();
};
thread_local QueueHolder t_queue;

thread_local int t_inSend = 0;
thread_local DWORD t_lastMsgTime = 0;

bool RangeMatch(const Filter& f, UINT msg) {
  if (f.min == 0 && f.max == 0) return true;
  return msg >= f.min && msg <= f.max;
}

bool WindowMatchLocked(const Filter& f, HWND hwnd) {
  if (!f.hwnd) return true;
  if (f.hwnd == kThreadOnly) return hwnd == nullptr;
  if (hwnd == f.hwnd) return true;
  return hwnd && IsDescendantLocked(HandleToWindowId(hwnd), HandleToWindowId(f.hwnd));
}

// A posted message counts for a wait by its kind: stylus and keys are input of their own, so a
// wait for QS_MOUSE wakes at a stylus-up even while it ignores other posts. The device tool's
// input request stands for the stylus or key event it carries.
DWORD KindOfPosted(const PostedMsg& m) {
  if (m.msg == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if ((m.msg > WM_MOUSEFIRST && m.msg <= WM_MOUSELAST) || m.msg == WM_NCLBUTTONDOWN) return QS_MOUSEBUTTON;
  if (m.msg >= WM_KEYFIRST && m.msg <= WM_KEYLAST) return QS_KEY;
  if (m.msg == WM_HOTKEY) return QS_HOTKEY;
  if (m.msg >= 0xC000) {
    if (DWORD kind = InputRequestKind(m.msg, m.lParam)) return kind;
  }
  return QS_POSTMESSAGE;
}

int FindPostedLocked(MsgQueue* q, const Filter& f) {
  for (size_t i = 0; i < q->posted.size(); ++i) {
    const PostedMsg& m = q->posted[i];
    if ((f.mask & KindOfPosted(m)) && RangeMatch(f, m.msg) && WindowMatchLocked(f, m.hwnd)) return (int)i;
  }
  return -1;
}

// The quit request is a message of the thread, not of a window.
bool QuitMatch(MsgQueue* q, const Filter& f) {
  return q->quit && RangeMatch(f, WM_QUIT) && (!f.hwnd || f.hwnd == kThreadOnly);
}

bool HasDirtyAncestorLocked(MsgQueue* q, const Filter& f, DWORD id) {
  Window* w = FindLocked(WindowIdToHandle(id));
  for (int depth = 0; w && w->parent && depth < 256; ++depth) {
    w = FindLocked(WindowIdToHandle(w->parent));
    if (w && w->needsPaint && w->queue == q && WindowMatchLocked(f, WindowIdToHandle(w->id))) return true;
  }
  return false;
}

DWORD FindDirtyLocked(MsgQueue* q, const Filter& f) {
  if (!RangeMatch(f, WM_PAINT)) return 0;
  // Parents before their children: a parent that paints over its children is painted first,
  // so what the children paint stays on top.
  for (DWORD id : q->dirty) {
    if (!WindowMatchLocked(f, WindowIdToHandle(id))) continue;
    if (!HasDirtyAncestorLocked(q, f, id)) return id;
  }
  return 0;
}

Timer* FindDueTimerLocked(MsgQueue* q, const Filter& f, uint64_t now) {
  if (!RangeMatch(f, WM_TIMER)) return nullptr;
  Timer* best = nullptr;
  for (Timer& t : q->timers) {
    if (t.due <= now && WindowMatchLocked(f, t.hwnd) && (!best || t.due < best->due)) best = &t;
  }
  return best;
}

uint64_t NextTimerDueLocked(MsgQueue* q, const Filter& f) {
  uint64_t next = UINT64_MAX;
  if (!(f.mask & QS_TIMER) || !RangeMatch(f, WM_TIMER)) return next;
  for (const Timer& t : q->timers) {
    if (WindowMatchLocked(f, t.hwnd)) next = std::min(next, t.due);
  }
  return next;
}

// Milliseconds until the deadline (0 when passed), bounded by the next timer of interest.
DWORD SliceLocked(MsgQueue* q, const Filter& f, uint64_t now, uint64_t deadline) {
  uint64_t until = std::min(deadline, NextTimerDueLocked(q, f));
  if (until == UINT64_MAX) return INFINITE;
  if (until <= now) return 0;
  return (DWORD)std::min<uint64_t>(until - now, 0x7FFFFFFF);
}

// Takes the next message that passes the filter: posted messages first, then the quit request,
// then WM_PAINT, then WM_TIMER (the two generated ones only when nothing else waits).
bool TakeMessage(MsgQueue* q, const Filter& f, bool remove, MSG* out) {
  ProcessSentMessages(q);
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  uint64_t now = NowMs();
  *out = MSG{};
  {
    int i = FindPostedLocked(q, f);
    if (i >= 0) {
      const PostedMsg& m = q->posted[(size_t)i];
      *out = MSG{m.hwnd, m.msg, m.wParam, m.lParam, m.time, POINT{0, 0}};
      if (remove) {
        q->posted.erase(q->posted.begin() + i);
        RefillLocked(q);
      }
      t_lastMsgTime = out->time;
      return true;
    }
    if ((f.mask & QS_POSTMESSAGE) && QuitMatch(q, f)) {
      *out = MSG{nullptr, WM_QUIT, (WPARAM)q->quitCode, 0, GetTickCount(), POINT{0, 0}};
      if (remove) q->quit = false;
      t_lastMsgTime = out->time;
      return true;
    }
  }
  if (f.mask & QS_PAINT) {
    if (DWORD id = FindDirtyLocked(q, f)) {
      // WM_PAINT stays until the window is validated.
      *out = MSG{WindowIdToHandle(id), WM_PAINT, 0, 0, GetTickCount(), POINT{0, 0}};
      t_lastMsgTime = out->time;
      return true;
    }
  }
  if (f.mask & QS_TIMER) {
    if (Timer* t = FindDueTimerLocked(q, f, now)) {
      *out = MSG{t->hwnd, WM_TIMER, t->id, (LPARAM)t->proc, GetTickCount(), POINT{0, 0}};
      // One WM_TIMER however late the thread is: the next one is due an interval from now.
      if (remove) t->due = now + t->elapse;
      t_lastMsgTime = out->time;
      return true;
    }
  }
  return false;
}

// A message loop about to sleep with nothing it waits for is idle: those waiting for that
// moment are told. True when some were (the caller looks at its queue again before sleeping).
bool RunIdleWaitersBeforeSleep(MsgQueue* q, const Filter& f) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    q->filter = f;
    if (!IdleLocked(q)) return false;
    due.swap(q->whenIdle);
    q->waitingIdle = true;
  }
  for (auto& done : due) done();
  return !due.empty();
}

void LeaveIdle(MsgQueue* q) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  q->waitingIdle = false;
}

DWORD WaitOnQueue(MsgQueue* q, const Filter& f, DWORD timeoutMs) {
  // Only a message loop can be idle; a thread waiting for the answer to its own send is busy.
  if (f.mask != 0) {
    if (RunIdleWaitersBeforeSleep(q, f)) {
      LeaveIdle(q);
      return WAIT_OBJECT_0;
    }
  } else {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    q->filter = f;
  }
  nvk::KObject* obj = q;
  DWORD r;
  {
    BusWatch watch(q);
    r = nvk::WaitObjects(&obj, 1, false, timeoutMs);
  }
  LeaveIdle(q);
  return r;
}

bool ValidFilterWindow(MsgQueue* q, HWND hwnd) {
  if (!hwnd || hwnd == kThreadOnly) return true;
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  return w && w->queue == q;
}

QueueHolder::~QueueHolder() {
  if (!q) return;
  ThreadWindowsEnded(q);
  std::deque<std::shared_ptr<SentItem>> unanswered;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    q->dead = true;
    unanswered.swap(q->sent);
    q->posted.clear();
    BusHeldPosts(-(int)q->overflow.size());
    q->overflow.clear();
    q->timers.clear();
    q->dirty.clear();
    auto it = G().queues.find(q->threadId);
    if (it != G().queues.end() && it->second == q) G().queues.erase(it);
  }
  for (auto& item : unanswered) Complete(item, false, 0);
  // Whoever waits for this thread to be idle waits no longer.
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    waiting.swap(q->whenIdle);
  }
  for (auto& done : waiting) done();
  q->Release();
  q = nullptr;
}

}  // namespace

uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

Globals& G() {
  static Globals* g = new Globals;  // never destroyed: threads may run during exit
  return *g;
}

void MsgQueue::DescriptorReady() { BusPump(); }

bool MsgQueue::IsSignalled() {
  // A wait for all objects counts real input only.
  if (!filter.ignoreSent && (wake || !sent.empty())) return true;
  return HasInputLocked(this, filter, NowMs());
}

bool IdleLocked(MsgQueue* q) {
  return q->sent.empty() && !q->wake && !HasInputLocked(q, q->filter, NowMs());
}

bool HasInputLocked(MsgQueue* q, const Filter& f, uint64_t now) {
  if (FindPostedLocked(q, f) >= 0) return true;
  if ((f.mask & QS_POSTMESSAGE) && QuitMatch(q, f)) return true;
  if ((f.mask & QS_PAINT) && FindDirtyLocked(q, f)) return true;
  if ((f.mask & QS_TIMER) && FindDueTimerLocked(q, f, now)) return true;
  return false;
}

MsgQueue* CurrentQueue() {
  if (!t_queue.q) {
    MsgQueue* q = new MsgQueue(GetCurrentThreadId());
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    G().queues[q->threadId] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

MsgQueue* QueueOfThreadLocked(DWORD threadId) {
  auto it = G().queues.find(threadId);
  if (it == G().queues.end() || it->second->dead) return nullptr;
  return it->second;
}

bool PostLocked(MsgQueue* q, const PostedMsg& m) {
  if (!q || q->dead) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (q->posted.size() >= kMaxPostedPerQueue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  q->posted.push_back(m);
  q->NotifyLocked();
  return true;
}

void KeepPostLocked(MsgQueue* q, const PostedMsg& m) {
  if (!q || q->dead) return;  // the window's thread has ended: nobody to keep it for
  if (q->posted.size() < kMaxPostedPerQueue && q->overflow.empty()) {
    q->posted.push_back(m);
  } else {
    q->overflow.push_back(m);
    BusHeldPosts(1);
  }
  q->NotifyLocked();
}

bool QueueSentLocked(MsgQueue* q, const std::shared_ptr<SentItem>& item) {
  if (!q || q->dead) return false;
  q->sent.push_back(item);
  q->NotifyLocked();
  return true;
}

void Complete(const std::shared_ptr<SentItem>& item, bool ok, LRESULT result) {
  if (item->remote) {
    BusReply(*item, ok, result);
    return;
  }
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  if (item->done) return;
  item->done = true;
  item->ok = ok;
  item->result = ok ? result : 0;
  if (item->sender) {
    item->sender->wake = true;
    item->sender->NotifyLocked();
  }
}

void ProcessSentMessages(MsgQueue* q) {
  for (;;) {
    std::shared_ptr<SentItem> item;
    bool mine = false;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      if (q->sent.empty()) return;
      item = q->sent.front();
      q->sent.pop_front();
      Window* w = FindLocked(item->hwnd);
      mine = w && w->queue == q;
    }
    if (!mine) {
      Complete(item, false, 0);
      continue;
    }
    LPARAM lParam = item->lParam;
    COPYDATASTRUCT cds{};
    std::u16string text;
    if (item->kind == Payload::CopyData) {
      cds.dwData = item->copyDataTag;
      cds.cbData = (DWORD)item->bytes.size();
      cds.lpData = item->bytes.empty() ? nullptr : item->bytes.data();
      lParam = (LPARAM)&cds;
    } else if (item->kind == Payload::Text) {
      text.assign(item->bytes.size() / 2, u'\0');
      if (!text.empty()) memcpy(text.data(), item->bytes.data(), text.size() * 2);
      lParam = (LPARAM)text.c_str();
    }
    LRESULT result = 0;
    ++t_inSend;
    bool ok = CallProc(item->hwnd, item->msg, item->wParam, lParam, &result);
    --t_inSend;
    Complete(item, ok, result);
  }
}

int WaitForAnswer(MsgQueue* q, const std::shared_ptr<SentItem>& item, DWORD timeoutMs,
                  bool (*alive)(void*), void* arg) {
  const uint64_t start = NowMs();
  uint64_t lastCheck = start;
  Filter f;
  f.mask = 0;  // only messages sent to this thread and the answer wake this wait
  int outcome = 0;
  for (;;) {
    ProcessSentMessages(q);
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      if (item->done) {
        item->sender = nullptr;
        return 1;
      }
    }
    uint64_t now = NowMs();
    DWORD slice = INFINITE;
    if (timeoutMs != INFINITE) {
      if (now - start >= timeoutMs) {
        outcome = 0;
        break;
      }
      slice = (DWORD)(timeoutMs - (now - start));
    }
    if (alive) slice = std::min(slice, kAliveCheckMs);
    if (WaitOnQueue(q, f, slice) == WAIT_FAILED) {
      outcome = -1;
      break;
    }
    if (alive && NowMs() - lastCheck >= kAliveCheckMs) {
      lastCheck = NowMs();
      if (!alive(arg)) {
        outcome = -2;
        break;
      }
    }
  }
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  item->sender = nullptr;
  if (item->done) return 1;  // answered at the last moment
  return outcome;
}

bool AnswerOf(int waited, const std::shared_ptr<SentItem>& item, LRESULT* result) {
  if (result) *result = 0;
  switch (waited) {
    case 1: {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      if (!item->ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // the window went before it could answer
        return false;
      }
      if (result) *result = item->result;
      return true;
    }
    case 0:
      SetLastError(ERROR_TIMEOUT);
      return false;
    case -1:
      SetLastError(ERROR_OPERATION_ABORTED);
      return false;
    default:
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
  }
}

void ForgetWindowLocked(Window* w) {
  MsgQueue* q = w->queue;
  if (!q) return;
  HWND h = WindowIdToHandle(w->id);
  std::erase_if(q->posted, [h](const PostedMsg& m) { return m.hwnd == h; });
  const size_t dropped = std::erase_if(q->overflow, [h](const PostedMsg& m) { return m.hwnd == h; });
  if (dropped > 0) BusHeldPosts(-(int)dropped);
  RefillLocked(q);
  std::erase_if(q->timers, [h](const Timer& t) { return t.hwnd == h; });
  std::erase(q->dirty, w->id);
  w->needsPaint = false;
}

void MarkDirtyLocked(Window* w, const RECT* r, bool erase) {
  RECT in = FrameInsetsLocked(w);
  RECT client{0, 0, w->rect.right - w->rect.left - in.left - in.right,
              w->rect.bottom - w->rect.top - in.top - in.bottom};
  RECT add = client;
  if (r) {
    add = RECT{std::max(r->left, client.left), std::max(r->top, client.top),
               std::min(r->right, client.right), std::min(r->bottom, client.bottom)};
    if (add.right <= add.left || add.bottom <= add.top) {
      // Only the frame: it is drawn again with the next paint.
      if (!in.left && !in.top) return;
      add = RECT{0, 0, 1, 1};
    }
  }
  if (!w->needsPaint) {
    w->invalid = add;
    w->needsPaint = true;
    w->erase = erase;
    if (w->queue) {
      w->queue->dirty.push_back(w->id);
      w->queue->NotifyLocked();
    }
    return;
  }
  w->invalid.left = std::min(w->invalid.left, add.left);
  w->invalid.top = std::min(w->invalid.top, add.top);
  w->invalid.right = std::max(w->invalid.right, add.right);
  w->invalid.bottom = std::max(w->invalid.bottom, add.bottom);
  w->erase = w->erase || erase;
}

void ValidateLocked(Window* w, const RECT* r) {
  if (!w->needsPaint) return;
  // The update area is kept as one rectangle: it is validated when the given one covers it.
  if (r && !(r->left <= w->invalid.left && r->top <= w->invalid.top &&
             r->right >= w->invalid.right && r->bottom >= w->invalid.bottom)) {
    return;
  }
  w->needsPaint = false;
  w->erase = false;
  w->invalid = RECT{};
  if (w->queue) std::erase(w->queue->dirty, w->id);
}

}  // namespace nvwin

using namespace nvwin;

// ---- the public calls -----------------------------------------------------------------------

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  MsgQueue* q = CurrentQueue();
  Filter f;
  f.hwnd = hwnd;
  f.min = filterMin;
  f.max = filterMax;
  for (;;) {
    if (!ValidFilterWindow(q, hwnd)) {
      *msg = MSG{};
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    // A thread asked to stop leaves its message loop even when messages keep coming.
    if (nvk::CurrentThreadStopRequested()) {
      *msg = MSG{};
      SetLastError(ERROR_OPERATION_ABORTED);
      return -1;
    }
    if (TakeMessage(q, f, true, msg)) return msg->message != WM_QUIT;
    DWORD slice;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      slice = SliceLocked(q, f, NowMs(), UINT64_MAX);
    }
    if (WaitOnQueue(q, f, slice) == WAIT_FAILED) {
      *msg = MSG{};
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_OPERATION_ABORTED);
      return -1;
    }
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MsgQueue* q = CurrentQueue();
  if (!ValidFilterWindow(q, hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Filter f;
  f.hwnd = hwnd;
  f.min = filterMin;
  f.max = filterMax;
  return TakeMessage(q, f, (removeFlags & PM_REMOVE) != 0, msg) ? TRUE : FALSE;
}


LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a timer procedure that this thread set is called: a WM_TIMER posted by someone else
    // must not make the thread jump to an address of the sender's choosing.
    TIMERPROC proc = (TIMERPROC)msg->lParam;
    MsgQueue* q = CurrentQueue();
    bool known = false;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      for (const Timer& t : q->timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) known = true;
      }
    }
    if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
  }
  LRESULT result = 0;
  CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam, &result);
  return result;
}

void PostQuitMessage(int exitCode) {
  MsgQueue* q = CurrentQueue();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  q->quit = true;
  q->quitCode = exitCode;
  q->NotifyLocked();
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  MsgQueue* q = QueueOfThreadLocked(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostLocked(q, PostedMsg{nullptr, msg, wParam, lParam, GetTickCount()}) ? TRUE : FALSE;
}


LONG GetMessageTime() { return (LONG)t_lastMsgTime; }

BOOL InSendMessage() { return t_inSend > 0 ? TRUE : FALSE; }

DWORD GetQueueStatus(UINT flags) {
  MsgQueue* q = CurrentQueue();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Filter all;
  DWORD bits = 0;
  for (const PostedMsg& m : q->posted) bits |= KindOfPosted(m);
  if (q->quit) bits |= QS_POSTMESSAGE;
  if (!q->dirty.empty()) bits |= QS_PAINT;
  if (FindDueTimerLocked(q, all, NowMs())) bits |= QS_TIMER;
  if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
  bits &= flags;
  return (bits << 16) | bits;
}

BOOL WaitMessage() {
  MsgQueue* q = CurrentQueue();
  Filter f;
  for (;;) {
    ProcessSentMessages(q);
    DWORD slice;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      uint64_t now = NowMs();
      if (HasInputLocked(q, f, now)) return TRUE;
      slice = SliceLocked(q, f, now, UINT64_MAX);
    }
    if (WaitOnQueue(q, f, slice) == WAIT_FAILED) return FALSE;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD timeoutMs, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask,
                                     waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs,
                                  DWORD wakeMask, DWORD flags) {
  if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  MsgQueue* q = CurrentQueue();
  KnowInputRequest();
  std::vector<nvk::KObject*> objs;
  objs.reserve(count + 1);
  for (DWORD i = 0; i < count; ++i) {
    nvk::KObject* o = nvk::RefHandle(handles[i]);
    if (!o) {
      for (nvk::KObject* held : objs) held->Release();
      return WAIT_FAILED;  // last error set by RefHandle
    }
    objs.push_back(o);
  }
  objs.push_back(q);

  // A wait for all objects can only be satisfied by real input next to the handles; the other
  // waits also run the messages sent to this thread while they wait.
  const bool waitAll = (flags & MWMO_WAITALL) != 0;
  Filter f;
  f.mask = wakeMask & QS_ALLINPUT;
  f.ignoreSent = waitAll;
  const uint64_t start = NowMs();
  const uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : start + timeoutMs;
  DWORD result = WAIT_FAILED;
  for (;;) {
    if (!waitAll) ProcessSentMessages(q);
    DWORD slice;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      q->filter = f;
      uint64_t now = NowMs();
      slice = waitAll ? (deadline == UINT64_MAX ? INFINITE
                                                : (DWORD)(deadline > now ? deadline - now : 0))
                      : SliceLocked(q, f, now, deadline);
    }
    if (!waitAll && f.mask != 0 && RunIdleWaitersBeforeSleep(q, f)) {
      LeaveIdle(q);
      continue;
    }
    DWORD r;
    {
      BusWatch watch(q);
      r = nvk::WaitObjects(objs.data(), count + 1, waitAll, slice);
    }
    LeaveIdle(q);
    if (r == WAIT_FAILED) {
      result = r;
      break;
    }
    if (r == WAIT_TIMEOUT) {
      bool input;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        input = !waitAll && HasInputLocked(q, f, NowMs());
      }
      if (input) {
        result = WAIT_OBJECT_0 + count;
        break;
      }
      if (NowMs() >= deadline) {
        result = WAIT_TIMEOUT;
        break;
      }
      continue;
    }
    if (r == WAIT_OBJECT_0 + count && !waitAll) {
      // Woken for the queue: sent messages are run here; only input of the kinds asked for
      // ends the wait.
      ProcessSentMessages(q);
      bool input;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        input = HasInputLocked(q, f, NowMs());
      }
      if (input) {
        result = r;
        break;
      }
      if (NowMs() >= deadline) {
        result = WAIT_TIMEOUT;
        break;
      }
      continue;
    }
    result = r;
    break;
  }
  for (DWORD i = 0; i < count; ++i) objs[i]->Release();
  return result;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  UINT elapse = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  MsgQueue* own = hwnd ? nullptr : CurrentQueue();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  MsgQueue* q = own;
  if (hwnd) {
    Window* w = FindLocked(hwnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = w->queue;
  }
  const uint64_t due = NowMs() + elapse;
  UINT_PTR result = id;
  Timer* existing = nullptr;
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) existing = &t;
  }
  if (!hwnd && !existing) {
    // A thread timer gets a number of its own unless it replaces one of this thread's.
    auto used = [q](UINT_PTR n) {
      return std::any_of(q->timers.begin(), q->timers.end(),
                         [n](const Timer& t) { return !t.hwnd && t.id == n; });
    };
    do {
      result = q->nextThreadTimer++;
      if (q->nextThreadTimer == 0) q->nextThreadTimer = 1;
    } while (result == 0 || used(result));
  }
  if (existing) {
    existing->elapse = elapse;
    existing->proc = proc;
    existing->due = due;
  } else {
    q->timers.push_back(Timer{hwnd, result, elapse, proc, due});
  }
  // The queue's owner recomputes how long it may sleep.
  q->wake = true;
  q->NotifyLocked();
  return result != 0 ? result : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  MsgQueue* own = hwnd ? nullptr : CurrentQueue();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  MsgQueue* q = own;
  if (hwnd) {
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  }
  size_t before = q->timers.size();
  std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (q->timers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
