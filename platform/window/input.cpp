// Stylus and keys: device input turned into the messages a program reads (routed by hit test,
// capture and focus), key state, hot keys, the characters TranslateMessage makes, and the
// default procedure's part of the tap/key driver of nvdevice.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/window/input.h"
#include "platform/window/records.h"
#include "platform/window/tool_request.h"
#include "platform/window/screen.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// A second tap this soon and this near on a CS_DBLCLKS window is a double tap.
constexpr DWORD kDoubleTapMs = 500;

struct HotKey {
  DWORD window;
  int id;
  UINT modifiers;
  UINT key;
};

std::vector<HotKey>& HotKeysLocked() {
  static auto* keys = new std::vector<HotKey>;
  return *keys;
}

Window* ById(DWORD id) { return FindLocked(WindowIdToHandle(id)); }

// A disabled window, or one inside a disabled window, takes no input.
bool TakesInputLocked(Window* w) {
  for (int depth = 0; w && depth < 256; ++depth) {
    if (w->style & WS_DISABLED) return false;
    if (!(w->style & WS_CHILD)) return true;
    w = ById(w->parent);
  }
  return w != nullptr;
}

UINT ModifiersLocked() {
  const uint8_t* k = G().keys;
  return (k[VK_MENU] ? MOD_ALT : 0) | (k[VK_CONTROL] ? MOD_CONTROL : 0) |
         (k[VK_SHIFT] ? MOD_SHIFT : 0) | (k[VK_LWIN] ? MOD_WIN : 0);
}

bool Post(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostLocked(w->queue, PostedMsg{WindowIdToHandle(w->id), msg, wParam, lParam, GetTickCount()});
}

// The character a key types, 0 for none.
WCHAR CharOfKey(UINT key, bool shift) {
  if (key >= 'A' && key <= 'Z') return (WCHAR)(shift ? key : key + ('a' - 'A'));
  if (key >= '0' && key <= '9') return (WCHAR)key;
  switch (key) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return u'\b';
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
  }
}

// Packing of the driver's request: the action in bits 32-39, x and y in 16 bits each (a key's
// code or a character in the low 16 bits; x 1 for a key whose character follows on its own).
enum DriverAction : uint8_t {
  kDown = 1, kMove = 2, kUp = 3, kKeyDown = 4, kKeyUp = 5, kTap = 6, kChar = 7
};

// The request's number, known to the queues' waits once it was registered (they run under the
// windows' lock, where registering cannot be done).
std::atomic<UINT> g_inputRequestMessage{0};

ToolRequest& InputRequest() {
  static ToolRequest* request = [] {
    auto* r = new ToolRequest(u"NvDevice Input");
    g_inputRequestMessage = RegisterWindowMessageW(u"NvDevice Input");
    return r;
  }();
  return *request;
}

}  // namespace

void KnowInputRequest() { (void)InputRequest(); }

DWORD InputRequestKind(UINT msg, LPARAM lParam) {
  const UINT request = g_inputRequestMessage.load(std::memory_order_relaxed);
  if (request == 0 || msg != request) return 0;
  switch ((uint8_t)(((uint64_t)lParam >> 32) & 0xFF)) {
    case kMove: return QS_MOUSEMOVE;
    case kDown:
    case kUp:
    case kTap: return QS_MOUSEBUTTON;
    case kKeyDown:
    case kKeyUp:
    case kChar: return QS_KEY;
    default: return 0;
  }
}

bool RunInputRequest(UINT filterKinds) {
  KnowInputRequest();
  const UINT request = g_inputRequestMessage.load();
  if (request == 0) return false;
  MSG m;
  if (!PeekMessageW(&m, nullptr, request, request, PM_NOREMOVE)) return false;
  if (!(InputRequestKind(m.message, m.lParam) & filterKinds)) return false;
  if (!PeekMessageW(&m, m.hwnd, request, request, PM_REMOVE)) return false;
  // Every top-level window of the program got the request: the first copy does what it carries,
  // the others pass.
  (void)DefInputMessage(m.hwnd, m.message, m.wParam, m.lParam);
  return true;
}

DWORD InjectStylus(StylusAction action, POINT screen) {
  HWND activate = nullptr;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    G().stylus = screen;
    Window* w = G().capture ? ById(G().capture) : HitTestLocked(screen);
    if (action == StylusAction::Down && w && TakesInputLocked(w)) {
      Window* top = TopLevelOfLocked(w);
      if (top && G().active != top->id && !(top->exStyle & WS_EX_NOACTIVATE)) {
        activate = WindowIdToHandle(top->id);
      }
    }
  }
  // A tap on another top-level window activates it before the window hears of the tap.
  if (activate) Activate(activate, WA_CLICKACTIVE);
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = G().capture ? ById(G().capture) : HitTestLocked(screen);
  if (action == StylusAction::Down) G().stylusDown = true;
  const bool wasDown = G().stylusDown;
  if (action == StylusAction::Up) G().stylusDown = false;
  if (!w || !TakesInputLocked(w)) return 0;
  // A stylus-down on a scroll bar is the bar's: the window's default handling follows it. The
  // capture window's own bar is too (a dropped list holds the stylus and scrolls by its bar).
  if (action == StylusAction::Down) {
    if (int hit = ScrollBarHitLocked(w, screen)) {
      if (!Post(w, 0x00A1 /* WM_NCLBUTTONDOWN */, (WPARAM)hit, MAKELPARAM(screen.x, screen.y))) return 0;
      return w->threadId;
    }
  }
  POINT o = ClientOriginLocked(w);
  LPARAM at = MAKELPARAM(screen.x - o.x, screen.y - o.y);
  UINT msg = WM_MOUSEMOVE;
  WPARAM keys = wasDown ? MK_LBUTTON : 0;
  if (action == StylusAction::Down) {
    msg = WM_LBUTTONDOWN;
    const DWORD now = GetTickCount();
    const int slackX = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const int slackY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (w->cls && (w->cls->wc.style & CS_DBLCLKS) && G().lastDownWindow == w->id &&
        now - G().lastDownTime <= kDoubleTapMs &&
        std::abs(screen.x - G().lastDownPoint.x) <= slackX &&
        std::abs(screen.y - G().lastDownPoint.y) <= slackY) {
      msg = WM_LBUTTONDBLCLK;
      G().lastDownWindow = 0;  // a third tap starts again
    } else {
      G().lastDownWindow = w->id;
      G().lastDownTime = now;
      G().lastDownPoint = screen;
    }
  } else if (action == StylusAction::Up) {
    msg = WM_LBUTTONUP;
    keys = 0;
  }
  if (!Post(w, msg, keys, at)) return 0;
  return w->threadId;
}

DWORD InjectKey(UINT key, bool down, bool charFollows) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  key &= 0xFF;
  G().keys[key] = down ? 1 : 0;
  const UINT mods = ModifiersLocked();
  for (const HotKey& h : HotKeysLocked()) {
    if (h.key != key || (h.modifiers & ~(UINT)MOD_KEYUP) != mods) continue;
    Window* w = ById(h.window);
    if (!w) continue;
    // A release is told only to those who asked for it.
    if (!down && !(h.modifiers & MOD_KEYUP)) return w->threadId;
    WORD m = (WORD)(mods | (down ? 0 : MOD_KEYUP));
    if (!Post(w, WM_HOTKEY, (WPARAM)h.id, MAKELPARAM(m, key))) return 0;
    return w->threadId;
  }
  Window* w = G().focus ? ById(G().focus) : nullptr;
  if (!w && G().active) w = ById(G().active);
  if (!w || !TakesInputLocked(w)) return 0;
  // Repeat count 1; a release carries the previous-state and transition bits.
  LPARAM info = (down ? 1 : (LPARAM)0xC0000001u) | (charFollows ? kKeyCharFollows : 0);
  if (!Post(w, down ? WM_KEYDOWN : WM_KEYUP, key, info)) return 0;
  return w->threadId;
}

DWORD InjectChar(WCHAR ch) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = G().focus ? ById(G().focus) : nullptr;
  if (!w && G().active) w = ById(G().active);
  if (!w || !TakesInputLocked(w)) return 0;
  if (!Post(w, WM_CHAR, (WPARAM)ch, 1)) return 0;
  return w->threadId;
}

void ForgetHotKeysLocked(DWORD window) {
  std::erase_if(HotKeysLocked(), [window](const HotKey& h) { return h.window == window; });
}

namespace {

bool SendToProgram(uint32_t pid, uint8_t action, POINT at) {
  static std::atomic<uint32_t> requests{0};
  static const UINT message = RegisterWindowMessageW(u"NvDevice Input");
  // Numbers of the device tool are odd; these are even and differ from the one before.
  const WPARAM number = (WPARAM)(((SelfPid() & 0x7FFFu) << 16) | ((++requests & 0x7FFFu) << 1));
  const uint64_t packed = ((uint64_t)action << 32) | ((uint64_t)(uint16_t)at.x << 16) |
                          (uint16_t)at.y;
  bool posted = false;
  for (const WindowRecord& rec : LiveRecords()) {
    if (rec.pid != pid || !rec.topLevel) continue;
    posted = PostMessageW(WindowIdToHandle(rec.id), message, number, (LPARAM)packed) || posted;
  }
  return posted;
}

}  // namespace

bool SendStylusToProgram(uint32_t pid, StylusAction action, POINT at) {
  const uint8_t step = action == StylusAction::Down ? kDown : action == StylusAction::Move ? kMove : kUp;
  return SendToProgram(pid, step, at);
}

bool SendKeyToProgram(uint32_t pid, UINT key, bool down, bool charFollows) {
  return SendToProgram(pid, down ? kKeyDown : kKeyUp,
                       POINT{charFollows ? 1 : 0, (LONG)(key & 0xFFFF)});
}

bool SendCharToProgram(uint32_t pid, WCHAR ch) {
  return SendToProgram(pid, kChar, POINT{0, (LONG)ch});
}

LRESULT DefInputMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg < 0xC000) return 0;
  ToolRequest& request = InputRequest();
  if (!request.Is(msg)) return 0;
  if (!request.Take(wParam)) return 1;
  const uint64_t packed = (uint64_t)lParam;
  const auto action = (uint8_t)((packed >> 32) & 0xFF);
  const POINT at{(SHORT)(WORD)((packed >> 16) & 0xFFFF), (SHORT)(WORD)(packed & 0xFFFF)};
  DWORD thread = 0;
  switch (action) {
    case kDown: thread = InjectStylus(StylusAction::Down, at); break;
    case kMove: thread = InjectStylus(StylusAction::Move, at); break;
    case kUp: thread = InjectStylus(StylusAction::Up, at); break;
    case kTap:
      // Down and up at once, as a tap is: whoever looks for a hold finds the release queued.
      (void)InjectStylus(StylusAction::Down, at);
      thread = InjectStylus(StylusAction::Up, at);
      break;
    case kKeyDown: thread = InjectKey((UINT)(packed & 0xFFFF), true, at.x == 1); break;
    case kKeyUp: thread = InjectKey((UINT)(packed & 0xFFFF), false, at.x == 1); break;
    case kChar: thread = InjectChar((WCHAR)(packed & 0xFFFF)); break;
    default: return 1;
  }
  std::u16string name = request.DoneEventName(wParam);
  // Input that reached no window was handled at once; this thread answers when it is idle.
  WhenThreadIdle(thread ? thread : GetCurrentThreadId(), [name] { SignalToolDone(name); });
  return 1;
}

}  // namespace nvwin

using namespace nvwin;

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN || (msg->lParam & kKeyCharFollows)) return FALSE;
  MsgQueue* q = CurrentQueue();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  WCHAR ch = CharOfKey((UINT)msg->wParam, G().keys[VK_SHIFT] != 0);
  if (!ch) return FALSE;
  // The character is the next message the thread reads.
  q->posted.push_front(PostedMsg{msg->hwnd, WM_CHAR, (WPARAM)ch, msg->lParam, msg->time});
  q->NotifyLocked();
  return TRUE;
}

DWORD GetMessagePos() {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return (DWORD)MAKELONG((WORD)(SHORT)G().stylus.x, (WORD)(SHORT)G().stylus.y);
}

SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  bool down = key == VK_LBUTTON ? G().stylusDown : G().keys[key] != 0;
  return down ? (SHORT)0x8000 : 0;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT key) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (HotKey& h : HotKeysLocked()) {
    if (h.window == w->id && h.id == id) {
      h.modifiers = modifiers;
      h.key = key & 0xFF;
      return TRUE;
    }
    if (h.key == (key & 0xFF) && (h.modifiers & ~(UINT)MOD_KEYUP) == (modifiers & ~(UINT)MOD_KEYUP)) {
      SetLastError(1409L);  // ERROR_HOTKEY_ALREADY_REGISTERED
      return FALSE;
    }
  }
  HotKeysLocked().push_back(HotKey{w->id, id, modifiers, key & 0xFF});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  DWORD wid = HandleToWindowId(hwnd);
  size_t n = std::erase_if(HotKeysLocked(), [&](const HotKey& h) { return h.window == wid && h.id == id; });
  if (n == 0) {
    SetLastError(1419L);  // ERROR_HOTKEY_NOT_REGISTERED
    return FALSE;
  }
  return TRUE;
}
