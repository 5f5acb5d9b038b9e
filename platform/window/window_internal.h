// Inside the windows-and-messages area: the per-thread queues, the window table and the pieces
// that the area's sources share. Not for the suite.
//
// One lock guards everything here: the kernel objects' state lock. A thread's queue is a kernel
// object (waitable next to events), and a wait tests the queue under that lock, so keeping the
// window table under the same lock lets the test look at windows (filters on a window and its
// children, invalid windows) without a second lock and without an ordering problem. Window
// procedures, file and socket work never run with the lock held (a call into a window procedure
// checks that its thread does not hold it).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kobject.h"
#include "platform/window/window.h"

namespace nvwin {

uint64_t NowMs();  // monotonic milliseconds, for timers and time-outs

inline nvk::OwnedMutex& Lock() { return nvk::StateLock(); }

class MsgQueue;

// What a message sent between programs carries besides its two numbers.
enum class Payload : uint8_t { None = 0, CopyData = 1, Text = 2 };

// A message sent to a thread and answered once (by its window procedure, or with a failure when
// the window or its thread is gone).
struct SentItem {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // From another program: the memory the message points to, copied.
  Payload kind = Payload::None;
  ULONG_PTR copyDataTag = 0;
  std::vector<uint8_t> bytes;
  // The answer (under Lock()).
  bool done = false;
  bool ok = false;
  LRESULT result = 0;
  // The sending thread's queue, woken when the answer is in; cleared (under Lock()) when the
  // sender stops waiting, so it is never used after the sender's thread has ended.
  MsgQueue* sender = nullptr;
  // From another program the answer goes back over the bus.
  bool remote = false;
  uint32_t replyPid = 0;
  uint64_t replyStart = 0;
  uint64_t callId = 0;
  // A send to another program: the receiving program, the only one whose answer counts.
  uint32_t targetPid = 0;
};

struct PostedMsg {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;
};

// What a wait on a queue is interested in.
struct Filter {
  HWND hwnd = nullptr;  // null: everything; (HWND)-1: thread messages only
  UINT min = 0;
  UINT max = 0;
  DWORD mask = QS_ALLINPUT;
  bool ignoreSent = false;  // a wait for all objects wakes for input only
};

// Like the handheld, a queue holds a bounded number of posted messages, so that a flood of
// posts to a program that does not read its queue cannot use up the memory.
constexpr size_t kMaxPostedPerQueue = 10000;

class MsgQueue : public nvk::KObject {
 public:
  explicit MsgQueue(DWORD tid) : threadId(tid) {}
  bool IsSignalled() override;
  void Consume() override { wake = false; }
  int WaitDescriptor() override { return watchFd; }
  void DescriptorReady() override;

  const DWORD threadId;
  // The bus's wait socket while the queue's thread waits with a watch on the bus (bus_watch.h),
  // else -1. Only the queue's thread uses it.
  int watchFd = -1;
  // All below under Lock().
  std::deque<PostedMsg> posted;
  // Posts from other programs that came while posted was full: they were accepted, so they are
  // kept, and move into posted, in order, as room appears.
  std::deque<PostedMsg> overflow;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::vector<DWORD> dirty;  // windows waiting for WM_PAINT, in the order they became invalid
  Filter filter;
  bool wake = false;  // a one-shot wake-up: an answer arrived, the timers changed
  bool dead = false;  // the thread has ended
  UINT_PTR nextThreadTimer = 1;
  // Idle: the thread waits in a message loop with nothing it waits for. Set while it does.
  bool waitingIdle = false;
  std::vector<std::function<void()>> whenIdle;  // run on the thread when it is idle next
};

struct WndClass {
  std::u16string name;
  std::u16string folded;
  HINSTANCE instance = nullptr;
  WNDCLASSW wc{};
  ATOM atom = 0;
  int windows = 0;
};

// A window's own scroll bar (WS_HSCROLL, WS_VSCROLL): what SetScrollInfo gave it, and where the
// thumb is while the stylus drags it.
struct ScrollBarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;
};

struct Window {
  DWORD id = 0;
  uint64_t seq = 0;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR ctrlId = 0;
  HINSTANCE instance = nullptr;
  DWORD parent = 0;
  std::vector<DWORD> children;
  std::u16string title;
  MsgQueue* queue = nullptr;  // its thread's queue; the thread's windows go before the queue
  DWORD threadId = 0;
  std::vector<uint8_t> extra;
  RECT rect{};  // the window's rectangle: screen coordinates, or its parent's client ones
  RECT restored{};  // where a maximised window goes back to
  RECT invalid{};
  bool needsPaint = false;
  bool erase = false;
  bool destroying = false;
  // Its WM_DESTROY has gone out (or a failed creation skips it): destroying it again does nothing.
  bool destroySent = false;
  ScrollBarState bars[2];  // SB_HORZ, SB_VERT
};

struct Globals {
  std::unordered_map<DWORD, Window*> windows;
  std::unordered_map<DWORD, MsgQueue*> queues;  // by thread id; the thread owns its queue
  std::vector<std::shared_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  std::unordered_map<uint64_t, std::shared_ptr<SentItem>> pendingRemote;  // by call id
  uint64_t nextCallId = 1;
  // The program's screen: its top-level windows bottom to top, the active one, the focus and
  // capture windows, the stylus.
  std::vector<DWORD> zorder;
  DWORD active = 0;
  DWORD focus = 0;
  DWORD capture = 0;
  POINT stylus{};
  bool stylusDown = false;
  DWORD lastDownWindow = 0;  // for double taps
  DWORD lastDownTime = 0;
  POINT lastDownPoint{};
  uint8_t keys[256] = {};  // 1 while the key is down
};
Globals& G();  // under Lock()

// ---- the device tool's input request (input.cpp)
// Registers the request's message so that the waits below can tell it (call without the lock).
void KnowInputRequest();
// The input kind (QS_MOUSEBUTTON, QS_MOUSEMOVE, QS_KEY) of a posted input request, 0 for any
// other message.
DWORD InputRequestKind(UINT msg, LPARAM lParam);

// ---- queues (queue.cpp)
MsgQueue* CurrentQueue();  // the calling thread's queue, made on first use
MsgQueue* QueueOfThreadLocked(DWORD threadId);
bool HasInputLocked(MsgQueue* q, const Filter& f, uint64_t now);
// False (last error set) when the thread is gone or its queue is full.
bool PostLocked(MsgQueue* q, const PostedMsg& m);
// A post from another program, already accepted: kept beyond the bound when the queue is full.
void KeepPostLocked(MsgQueue* q, const PostedMsg& m);
// Hands a sent message to the queue of the window's thread; false when that thread is gone.
bool QueueSentLocked(MsgQueue* q, const std::shared_ptr<SentItem>& item);
// Answers a sent message (over the bus when it came from another program).
void Complete(const std::shared_ptr<SentItem>& item, bool ok, LRESULT result);
// Runs the messages sent to the calling thread.
void ProcessSentMessages(MsgQueue* q);
// Waits for the answer to a message this thread sent, running messages sent to this thread
// meanwhile. alive (when given) is asked every so often whether the receiver still exists.
// Returns 1 answered, 0 time-out, -1 stopped (ERROR_OPERATION_ABORTED), -2 receiver gone.
int WaitForAnswer(MsgQueue* q, const std::shared_ptr<SentItem>& item, DWORD timeoutMs,
                  bool (*alive)(void*), void* arg);
// The outcome of WaitForAnswer as a send's result (false with the last error set).
bool AnswerOf(int waited, const std::shared_ptr<SentItem>& item, LRESULT* result);
// Drops what the queue holds for a window that is going away.
void ForgetWindowLocked(Window* w);
void MarkDirtyLocked(Window* w, const RECT* r, bool erase);
void ValidateLocked(Window* w, const RECT* r);

// ---- idle (queue.cpp)
// Nothing the thread's current wait waits for is there, and nothing is sent to it.
bool IdleLocked(MsgQueue* q);

// ---- the screen (geometry.cpp)
// A region: disjoint rectangles.
typedef std::vector<RECT> Region;
// Border and caption of a window: how far its client area lies inside its rectangle.
RECT FrameInsetsLocked(const Window* w);
// The client area's top-left corner on the screen.
POINT ClientOriginLocked(const Window* w);
RECT ScreenRectLocked(const Window* w);        // the whole window, on the screen
RECT ClientScreenRectLocked(const Window* w);  // its client area, on the screen
// Shown, with every parent shown, and not minimised.
bool ReallyVisibleLocked(const Window* w);
// Where the window's drawing reaches the screen: its client area (or whole rectangle) inside its
// parents', less the windows above it that cover it.
Region VisibleRegionLocked(const Window* w, bool clientOnly);
Window* TopLevelOfLocked(Window* w);
// The deepest shown window under a screen point, or null.
Window* HitTestLocked(POINT screen);
// Marks for repainting every shown window of the program where it meets a screen rectangle, and
// clears the screen where no window of the program lies.
void ExposeLocked(const RECT& screen, std::vector<RECT>* bare);
// Paints the screen's bare parts (outside the lock).
void ClearBare(const std::vector<RECT>& bare);

// ---- the z-order and activation (zorder.cpp)
void AddToZOrderLocked(Window* w);
void RemoveFromZOrderLocked(DWORD id);
// Raises a top-level window (and the windows it owns) to the top of its band (topmost or not).
void RaiseLocked(Window* w);
// Delivers a message to a window of this program without waiting: called at once on its own
// thread, queued as a sent message for another thread.
void NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Makes a top-level window the program's active one (null: none), with WM_ACTIVATE both ways.
// A program that had no active window comes to the front and tells the other programs so,
// unless tellOthers is false (the program hands activation on from a window that went away: it
// was in front already).
void Activate(HWND hwnd, WORD how, bool tellOthers = true);
// The program's active window, when it is hwnd, is active no more: another program's window
// (other) took the front. WM_ACTIVATE tells it so, naming that window.
void DeactivateForOtherProgram(HWND hwnd, HWND other);
// Tells every other program of the device that front, a window of this program, took the front.
void TellForegroundTaken(HWND front);
// The window to make active after the active one went away or hid.
HWND NextToActivate(DWORD leaving);
// Takes a leaving window (and its children) out of the focus, capture and activation.
void WindowLeaving(DWORD id);

// ---- window DCs (screen_dc.cpp)
// The DC of a paint: the window's client area where it shows, within the update rectangle.
HDC PaintDc(HWND hwnd, const RECT& update);
// Draws a window's border and caption, when it has them.
void DrawFrame(HWND hwnd);

// ---- scroll bars (scrollbar.cpp)
// The hit-test code (HTVSCROLL, HTHSCROLL) of a screen point on the window's scroll bars, else 0.
int ScrollBarHitLocked(const Window* w, POINT screen);
// Draws the window's scroll bars on a DC of its whole window rectangle.
void DrawScrollBars(HWND hwnd, HDC windowDc);
// The default handling of WM_NCLBUTTONDOWN on a bar: follows the stylus until it is lifted.
void TrackScrollBar(HWND hwnd, int hit, POINT screen);

// ---- input (input.cpp)
// The default procedure's answer to the tap/key driver of nvdevice; 0 for other messages.
LRESULT DefInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default procedure's answer to the close request of the device screen (program_close.cpp);
// 0 for other messages.
LRESULT DefCloseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default procedure's answer to the announcement of new screen settings (workarea.cpp); 0
// for other messages.
LRESULT DefScreenSettingsMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Remembers the screen's settings as the program first lays out its windows for them.
void NoteScreenKnown();
// A window going away takes its hot keys along.
void ForgetHotKeysLocked(DWORD window);

// ---- windows (windows.cpp)
// The class a name (or atom) stands for: with exact, only the given instance's own; otherwise
// also a program-wide class, then any class of the name (the suite's programs have one
// instance each).
std::shared_ptr<WndClass> FindClassLocked(LPCWSTR name, HINSTANCE instance, bool exact);
Window* FindLocked(HWND hwnd);
bool IsDescendantLocked(DWORD child, DWORD ancestor);
// Calls the window procedure of a window of this process; false when there is none.
bool CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Rewrites the device-wide record of a window of this process.
void UpdateRecord(DWORD id);
// Called when a thread ends: its windows go (without their procedures being called).
void ThreadWindowsEnded(MsgQueue* q);

// Messages that carry a pointer the receiver would read: they cannot be posted, and between
// programs only WM_COPYDATA and WM_SETTEXT are carried (with their memory copied).
bool CarriesPointer(UINT msg);

// Class names and registered message names compare without regard to case.
std::u16string Fold(const char16_t* text, size_t length);

}  // namespace nvwin
