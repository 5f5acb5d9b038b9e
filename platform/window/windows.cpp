// Window classes and windows: creation and destruction, window procedures and subclassing,
// window data, titles, visibility, invalidation, the foreground window, and finding windows of
// every program of the device through their records.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/base/verify.h"
#include "platform/draw/gdi.h"
#include "platform/draw/gdi_internal.h"
#include "platform/window/bus.h"
#include "platform/window/device_screen.h"
#include "platform/window/input.h"
#include "platform/window/records.h"
#include "platform/window/screen.h"
#include "platform/window/screen_internal.h"
#include "platform/window/standard_classes.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

std::atomic<void (*)()> g_standardClasses{nullptr};

constexpr size_t kMaxClassName = 256;

bool IsAtom(LPCWSTR name) { return (uintptr_t)name < 0x10000; }

size_t Length(LPCWSTR text) {
  size_t n = 0;
  if (text) {
    while (text[n]) ++n;
  }
  return n;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return Fold(a.data(), a.size()) == Fold(b.data(), b.size());
}

WindowRecord RecordOfLocked(const Window* w) {
  WindowRecord rec;
  rec.id = w->id;
  rec.parent = w->parent;
  rec.pid = (uint32_t)getpid();
  rec.start = SelfStartTime();
  rec.threadId = w->threadId;
  rec.topLevel = !(w->style & WS_CHILD);
  rec.visible = (w->style & WS_VISIBLE) != 0;
  rec.seq = w->seq;
  rec.className = w->cls ? w->cls->name : std::u16string();
  rec.title = w->title;
  return rec;
}

// Record writes of one window must not overtake one another.
std::mutex& RecordMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Cuts a window, already out of the table, loose from its parent, its children and its class.
void UnlinkLocked(Window* w) {
  if (w->parent) {
    auto p = G().windows.find(w->parent);
    if (p != G().windows.end()) std::erase(p->second->children, w->id);
  }
  for (DWORD c : w->children) {
    auto ch = G().windows.find(c);
    if (ch != G().windows.end()) ch->second->parent = 0;
  }
  ForgetWindowLocked(w);
  RemoveFromZOrderLocked(w->id);
  if (G().focus == w->id) G().focus = 0;
  if (G().capture == w->id) G().capture = 0;
  if (G().active == w->id) G().active = 0;
  ForgetHotKeysLocked(w->id);
  if (w->cls) --w->cls->windows;
}

// Takes a window out of the table (its procedure has had its last message).
void RemoveWindow(DWORD id) {
  Window* w = nullptr;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    auto it = G().windows.find(id);
    if (it == G().windows.end()) return;
    w = it->second;
    G().windows.erase(it);
    UnlinkLocked(w);
  }
  {
    std::lock_guard<std::mutex> rm(RecordMutex());
    RemoveRecord(id);
  }
  if (ForegroundId() == id) SetForegroundId(0);
  delete w;
  PublishWindowOrder();
}

// A window already collected by a tree whose destruction is under way is collected again as
// long as it has not had its WM_DESTROY: a parent's handler may destroy its children itself.
void CollectTreeLocked(Window* w, std::vector<DWORD>* out) {
  if (w->destroySent) return;
  w->destroying = true;
  out->push_back(w->id);
  for (DWORD c : w->children) {
    auto it = G().windows.find(c);
    if (it != G().windows.end()) CollectTreeLocked(it->second, out);
  }
}

// False when the window is gone or already had its WM_DESTROY; else notes that it gets it now.
bool MarkDestroySent(DWORD id) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  auto it = G().windows.find(id);
  if (it == G().windows.end() || it->second->destroySent) return false;
  it->second->destroySent = true;
  return true;
}

// The window's procedure gets WM_DESTROY, parent before children; then WM_NCDESTROY, children
// before parent, and each window goes once it had its WM_NCDESTROY.
void DestroyTree(HWND hwnd, bool sendDestroy) {
  // The windows it owns go first.
  std::vector<DWORD> owned;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    DWORD id = HandleToWindowId(hwnd);
    for (auto& [oid, o] : G().windows) {
      if (o->parent == id && !(o->style & WS_CHILD) && !o->destroying) owned.push_back(oid);
    }
  }
  for (DWORD id : owned) DestroyTree(WindowIdToHandle(id), sendDestroy);
  std::vector<DWORD> order;
  std::vector<RECT> bare;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w || w->destroySent) return;
    // What it covered shows again: the windows under it repaint, and it leaves the screen now.
    if (ReallyVisibleLocked(w)) {
      RECT was = ScreenRectLocked(w);
      w->style &= ~(DWORD)WS_VISIBLE;
      ExposeLocked(was, &bare);
      w->style |= WS_VISIBLE;
    }
    CollectTreeLocked(w, &order);
  }
  ClearBare(bare);
  WindowLeaving(HandleToWindowId(hwnd));
  // A window that a handler before it destroyed (with its tree) is gone and gets nothing more.
  for (DWORD id : order) {
    if (MarkDestroySent(id) && sendDestroy) SendMessageW(WindowIdToHandle(id), WM_DESTROY, 0, 0);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      if (!G().windows.count(*it)) continue;
    }
    SendMessageW(WindowIdToHandle(*it), WM_NCDESTROY, 0, 0);
    RemoveWindow(*it);
  }
}

// The class brush paints the background; a brush value of COLOR_... + 1 names a system colour.
LRESULT EraseWithClassBrush(HWND hwnd, HDC hdc) {
  HBRUSH brush = nullptr;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w || !w->cls) return 0;
    brush = w->cls->wc.hbrBackground;
  }
  if (!brush || !hdc) return 0;
  if ((uintptr_t)brush <= 64) brush = GetSysColorBrush((int)(uintptr_t)brush - 1);
  RECT box{};
  if (GetClipBox(hdc, &box) == NULLREGION) return 1;
  FillRect(hdc, &box, brush);
  return 1;
}

void TellMoveAndSize(HWND hwnd, const WINDOWPOS* wp) {
  if (!wp) return;
  if (!(wp->flags & SWP_NOMOVE)) {
    POINT at{0, 0};
    HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
    MapWindowPoints(hwnd, parent, &at, 1);
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(at.x, at.y));
  }
  if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
    RECT c{};
    GetClientRect(hwnd, &c);
    WPARAM kind = (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
  }
}

int CopyText(const std::u16string& text, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  int n = (int)std::min<size_t>(text.size(), (size_t)maxCount - 1);
  if (n > 0) memcpy(buffer, text.data(), (size_t)n * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

}  // namespace

std::shared_ptr<WndClass> FindClassLocked(LPCWSTR name, HINSTANCE instance, bool exact) {
  auto& classes = G().classes;
  if (IsAtom(name)) {
    for (auto& c : classes) {
      if (c->atom == (ATOM)(uintptr_t)name && (!exact || c->instance == instance)) return c;
    }
    return nullptr;
  }
  std::u16string folded = Fold(name, Length(name));
  for (auto& c : classes) {
    if (c->folded == folded && c->instance == instance) return c;
  }
  if (exact) return nullptr;
  // A program-wide class serves every instance; and since the suite's programs have one
  // instance each, a class of the name is used whatever instance the creator names.
  for (auto& c : classes) {
    if (c->folded == folded && (c->wc.style & CS_GLOBALCLASS)) return c;
  }
  for (auto& c : classes) {
    if (c->folded == folded) return c;
  }
  return nullptr;
}

std::u16string Fold(const char16_t* text, size_t length) {
  std::u16string out(length * 3 + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), (int32_t)out.size(),
                            reinterpret_cast<const UChar*>(text), (int32_t)length,
                            U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err)) return std::u16string(text, length);
  out.resize((size_t)n);
  return out;
}

bool CarriesPointer(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_COPYDATA:
    case WM_NOTIFY:
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case 0x0083:  // WM_NCCALCSIZE
      return true;
    default:
      return false;
  }
}

Window* FindLocked(HWND hwnd) {
  uintptr_t v = (uintptr_t)hwnd;
  if (v == 0 || v > 0xFFFFFFFFu) return nullptr;
  auto it = G().windows.find((DWORD)v);
  return it == G().windows.end() ? nullptr : it->second;
}

bool IsDescendantLocked(DWORD child, DWORD ancestor) {
  for (int depth = 0; depth < 256; ++depth) {
    auto it = G().windows.find(child);
    if (it == G().windows.end()) return false;
    Window* w = it->second;
    if (!(w->style & WS_CHILD) || !w->parent) return false;
    if (w->parent == ancestor) return true;
    child = w->parent;
  }
  return false;
}

// A window procedure may wait on kernel objects, send messages or end its window: run under the
// state lock it would stop every other thread of the program (or deadlock on its own thread).
bool CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  NV_VERIFY(!Lock().HeldByThisThread());
  WNDPROC proc;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    proc = w->proc;
  }
  LRESULT r = proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
  if (result) *result = r;
  return true;
}

void UpdateRecord(DWORD id) {
  std::lock_guard<std::mutex> rm(RecordMutex());
  WindowRecord rec;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    auto it = G().windows.find(id);
    if (it == G().windows.end()) return;
    rec = RecordOfLocked(it->second);
  }
  WriteRecord(rec);
}

void ThreadWindowsEnded(MsgQueue* q) {
  std::vector<Window*> gone;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    for (auto it = G().windows.begin(); it != G().windows.end();) {
      if (it->second->queue == q) {
        gone.push_back(it->second);
        it = G().windows.erase(it);
      } else {
        ++it;
      }
    }
    for (Window* w : gone) UnlinkLocked(w);
  }
  {
    std::lock_guard<std::mutex> rm(RecordMutex());
    for (Window* w : gone) {
      RemoveRecord(w->id);
      delete w;
    }
  }
  if (!gone.empty()) PublishWindowOrder();
}

void SetStandardClassRegistration(void (*registerClasses)()) {
  g_standardClasses.store(registerClasses);
}

// Another program's request to bring a window of this one to the front, and another program's
// word that it took the front (below).
LRESULT DefForegroundMessage(HWND hwnd, UINT msg, LPARAM lParam);

}  // namespace nvwin

using namespace nvwin;

// ---- classes --------------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || IsAtom(wc->lpszClassName) || !wc->lpszClassName[0] ||
      Length(wc->lpszClassName) > kMaxClassName || wc->cbWndExtra < 0 || wc->cbWndExtra > 40960) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  if (FindClassLocked(wc->lpszClassName, wc->hInstance, true)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WndClass>();
  cls->name.assign(wc->lpszClassName, Length(wc->lpszClassName));
  cls->folded = Fold(cls->name.data(), cls->name.size());
  cls->instance = wc->hInstance;
  cls->wc = *wc;
  cls->wc.lpszClassName = cls->name.c_str();
  // Atoms of the classes of this program, from 0xC000 up, never two alike.
  ATOM atom = 0;
  for (int tries = 0; tries < 0x4000 && !atom; ++tries) {
    ATOM candidate = G().nextAtom;
    G().nextAtom = candidate == 0xFFFF ? 0xC000 : (ATOM)(candidate + 1);
    bool used = std::any_of(G().classes.begin(), G().classes.end(),
                            [candidate](const auto& c) { return c->atom == candidate; });
    if (!used) atom = candidate;
  }
  if (!atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  cls->atom = atom;
  G().classes.push_back(cls);
  return atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  auto cls = FindClassLocked(className, instance, true);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::erase(G().classes, cls);
  return TRUE;
}

// ---- creation and destruction ---------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (!className) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // The standard controls are there before a program's first window, as the system's are.
  if (void (*registerClasses)() = nvwin::g_standardClasses.load()) registerClasses();
  MsgQueue* q = CurrentQueue();
  std::shared_ptr<WndClass> cls;
  DWORD parentId = 0;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    cls = FindClassLocked(className, instance, false);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent) {
      Window* p = FindLocked(parent);
      if (!p || p->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      parentId = p->id;
    } else if (style & WS_CHILD) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
  }
  // Other programs reach the window through this program's bus: it runs before the window
  // can be found.
  if (!EnsureBus()) return nullptr;

  const bool child = (style & WS_CHILD) != 0;
  if (!child) NoteScreenKnown();
  // A top-level window's default place is the work area.
  const RECT work = child ? RECT{} : WorkArea();
  if (x == CW_USEDEFAULT) {
    x = work.left;
    y = work.top;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : (int)(work.right - work.left);
    height = child ? 0 : (int)(work.bottom - work.top);
  }
  auto* w = new Window;
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  w->style = style;
  w->exStyle = exStyle;
  w->ctrlId = child ? (LONG_PTR)(uintptr_t)menu : 0;
  w->instance = instance;
  w->parent = parentId;
  w->title.assign(windowName ? windowName : u"", Length(windowName));
  w->queue = q;
  w->threadId = q->threadId;
  w->extra.assign((size_t)cls->wc.cbWndExtra, 0);
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};

  WindowRecord rec;
  bool parentGone = false;
  {
    // Other programs find the window once its record is written, and may send to it at once:
    // it joins this program's table within the same hold of the lock, so that the bus, which
    // takes the lock to look a window up, never finds the record without the window.
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    rec = RecordOfLocked(w);
    if (!AllocateWindow(&rec)) {
      delete w;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    w->id = rec.id;
    w->seq = rec.seq;
    Window* p = parentId ? FindLocked(WindowIdToHandle(parentId)) : nullptr;
    if (parentId && (!p || p->destroying)) {
      parentGone = true;  // the parent went while this window was being made
    } else {
      G().windows[w->id] = w;
      // A child lies in its parent; any other window with a parent is owned by it. A new child
      // goes below its siblings, so that the order of creation is the order of tabbing and
      // GW_CHILD finds the first child made.
      if (p && child) p->children.insert(p->children.begin(), w->id);
      AddToZOrderLocked(w);
      ++cls->windows;
    }
  }
  if (parentGone) {
    {
      std::lock_guard<std::mutex> rm(RecordMutex());
      RemoveRecord(w->id);
    }
    delete w;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND hwnd = WindowIdToHandle(w->id);

  CREATESTRUCTW cs{param, instance, menu,        parent,     height,    width,
                   y,     x,        (LONG)style, windowName, className, exStyle};
  LRESULT r = 0;
  if (!CallProc(hwnd, WM_NCCREATE, 0, (LPARAM)&cs, &r) || !r) {
    DestroyTree(hwnd, false);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  if (!CallProc(hwnd, WM_CREATE, 0, (LPARAM)&cs, &r) || r == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  bool activate = false;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* made = FindLocked(hwnd);
    if (!made) {
      SetLastError(ERROR_CANCELLED);
      return nullptr;
    }
    if (ReallyVisibleLocked(made)) ExposeLocked(ScreenRectLocked(made), nullptr);
    activate = !child && ReallyVisibleLocked(made) && !(made->exStyle & WS_EX_NOACTIVATE) &&
               !(made->style & WS_DISABLED);
  }
  // Like a window that is moved into place: it learns its size and position.
  RECT c{};
  GetClientRect(hwnd, &c);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
  POINT at{0, 0};
  if (child) {
    MapWindowPoints(hwnd, parent, &at, 1);
  } else {
    ClientToScreen(hwnd, &at);
  }
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(at.x, at.y));
  if (activate && IsWindow(hwnd)) Activate(hwnd, WA_ACTIVE);
  if (!child) PublishWindowOrder();
  SetLastError(ERROR_SUCCESS);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Called again from its own WM_DESTROY or later; a window whose parent is being destroyed
    // but that has not had its WM_DESTROY yet goes now, with its children.
    if (w->destroySent) return TRUE;
  }
  DestroyTree(hwnd, true);
  return TRUE;
}

// ---- procedures ----------------------------------------------------------------------------

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      LPCWSTR text = (LPCWSTR)lParam;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        Window* w = FindLocked(hwnd);
        if (!w) return FALSE;
        w->title.assign(text ? text : u"", Length(text));
      }
      UpdateRecord(HandleToWindowId(hwnd));
      return TRUE;
    }
    case WM_GETTEXT: {
      std::u16string title;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        Window* w = FindLocked(hwnd);
        if (!w) return 0;
        title = w->title;
      }
      return CopyText(title, (LPWSTR)lParam, (int)std::min<WPARAM>(wParam, 0x7FFFFFFF));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      Window* w = FindLocked(hwnd);
      return w ? (LRESULT)w->title.size() : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return EraseWithClassBrush(hwnd, (HDC)wParam);
    case WM_WINDOWPOSCHANGED:
      TellMoveAndSize(hwnd, (const WINDOWPOS*)lParam);
      return 0;
    case 0x00A1:  // WM_NCLBUTTONDOWN: a tap on the window's scroll bar
      TrackScrollBar(hwnd, (int)wParam, POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return 0;
    case WM_ACTIVATE:
      // An activated window takes the focus unless one of its own windows has it.
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    default:
      if (LRESULT r = DefInputMessage(hwnd, msg, wParam, lParam)) return r;
      if (LRESULT r = DefCloseMessage(hwnd, msg, wParam, lParam)) return r;
      if (LRESULT r = DefForegroundMessage(hwnd, msg, lParam)) return r;
      if (LRESULT r = DefScreenSettingsMessage(hwnd, msg, wParam, lParam)) return r;
      return DefScreenMessage(hwnd, msg, wParam, lParam);
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  NV_VERIFY(!Lock().HeldByThisThread());
  return proc(hwnd, msg, wParam, lParam);
}

// ---- window data ---------------------------------------------------------------------------

LONG_PTR GetWindowLongW(HWND hwnd, int index) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC:
      return (LONG_PTR)w->proc;
    case GWL_STYLE:
      return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE:
      return (LONG_PTR)(LONG)w->exStyle;
    case GWL_USERDATA:
      return w->userData;
    case GWL_ID:
      return w->ctrlId;
    default:
      break;
  }
  // The window's extra bytes hold pointer-sized values where there is room for one.
  if (index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size()) {
    if ((size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
      LONG_PTR v;
      memcpy(&v, w->extra.data() + index, sizeof v);
      return v;
    }
    LONG v;
    memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

int GetDlgCtrlID(HWND control) { return (int)GetWindowLongW(control, GWL_ID); }

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
  std::vector<RECT> bare;
  bool visibilityChanged = false;
  bool shown = false;
  LONG_PTR old = 0;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    switch (index) {
      case GWL_WNDPROC:
        old = (LONG_PTR)w->proc;
        w->proc = (WNDPROC)value;
        return old;
      case GWL_STYLE:
        old = (LONG_PTR)(LONG)w->style;
        visibilityChanged = ((w->style ^ (DWORD)value) & WS_VISIBLE) != 0;
        if (visibilityChanged && ReallyVisibleLocked(w)) ExposeLocked(ScreenRectLocked(w), &bare);
        w->style = (DWORD)value;
        shown = visibilityChanged && (w->style & WS_VISIBLE);
        if (shown && ReallyVisibleLocked(w)) ExposeLocked(ScreenRectLocked(w), nullptr);
        if (visibilityChanged && !shown) ValidateLocked(w, nullptr);
        break;
      case GWL_EXSTYLE:
        old = (LONG_PTR)(LONG)w->exStyle;
        w->exStyle = (DWORD)value;
        return old;
      case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
      case GWL_ID:
        old = w->ctrlId;
        w->ctrlId = value;
        return old;
      default:
        if (index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size()) {
          if ((size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            memcpy(&old, w->extra.data() + index, sizeof old);
            memcpy(w->extra.data() + index, &value, sizeof value);
          } else {
            LONG o;
            LONG v = (LONG)value;
            memcpy(&o, w->extra.data() + index, sizeof o);
            memcpy(w->extra.data() + index, &v, sizeof v);
            old = o;
          }
          return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
  }
  ClearBare(bare);
  if (visibilityChanged) UpdateRecord(HandleToWindowId(hwnd));
  if (visibilityChanged && !shown) WindowLeaving(HandleToWindowId(hwnd));
  return old;
}

// ---- titles and names ----------------------------------------------------------------------

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)text) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  bool local;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) {
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = 0;
    return (int)SendMessageW(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)buffer);
  }
  // Another program's window: its title as its record holds it.
  WindowRecord rec;
  if (!ReadRemoteRecord(hwnd, &rec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CopyText(rec.title, buffer, maxCount);
}

int GetWindowTextLengthW(HWND hwnd) {
  bool local;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) return (int)SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  WindowRecord rec;
  if (!ReadRemoteRecord(hwnd, &rec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return (int)rec.title.size();
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  std::u16string name;
  bool found = false;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) {
      name = w->cls->name;
      found = true;
    }
  }
  if (!found) {
    WindowRecord rec;
    if (!ReadRemoteRecord(hwnd, &rec)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = rec.className;
  }
  if (!buffer || maxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return CopyText(name, buffer, maxCount);
}

// ---- relations and state -------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) {
      // A child's parent, or a pop-up's owner.
      if ((w->style & WS_CHILD) || (w->style & WS_POPUP)) return WindowIdToHandle(w->parent);
      return nullptr;
    }
  }
  WindowRecord rec;
  if (!ReadRemoteRecord(hwnd, &rec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return rec.topLevel ? nullptr : WindowIdToHandle(rec.parent);
}

BOOL IsWindow(HWND hwnd) {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (FindLocked(hwnd)) return TRUE;
  }
  WindowRecord rec;
  return ReadRemoteRecord(hwnd, &rec) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) {
      for (int depth = 0; w && depth < 256; ++depth) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD) || !w->parent) return TRUE;
        w = FindLocked(WindowIdToHandle(w->parent));
      }
      return TRUE;
    }
  }
  WindowRecord rec;
  return ReadRemoteRecord(hwnd, &rec) && rec.visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    paint = w->needsPaint && (w->style & WS_VISIBLE);
  }
  // An invalid window is painted now, without going through the queue.
  if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) {
      if (processId) *processId = GetCurrentProcessId();
      return w->threadId;
    }
  }
  WindowRecord rec;
  if (!ReadRemoteRecord(hwnd, &rec)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = rec.pid;
  return rec.threadId;
}

namespace nvwin {
namespace {

// Asks another program to bring one of its windows to the front: only the program that owns a
// window can raise it on the device screen.
constexpr char16_t kForegroundRequest[] = u"NvPlatform Foreground";
// Tells every program that a window (lParam) took the front of the device: a program whose
// window was active is told, as on the handheld, that it no longer is (a program that closes
// when it is left learns so only this way, as each program keeps its own active window).
constexpr char16_t kForegroundTaken[] = u"NvPlatform Foreground Taken";

bool IsOwnWindow(HWND hwnd) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return FindLocked(hwnd) != nullptr;
}

}  // namespace

LRESULT DefForegroundMessage(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg < 0xC000) return 0;
  static const UINT request = RegisterWindowMessageW(kForegroundRequest);
  static const UINT taken = RegisterWindowMessageW(kForegroundTaken);
  if (msg == request) {
    SetForegroundWindow(hwnd);
    return 1;
  }
  if (msg != taken) return 0;
  const HWND front = (HWND)lParam;
  if (!IsOwnWindow(front)) DeactivateForOtherProgram(hwnd, front);
  return 1;
}

void TellForegroundTaken(HWND front) {
  // Every other program's top-level windows: this program's own queue is left as it was.
  struct Word {
    HWND front;
    UINT taken;
  } word{front, RegisterWindowMessageW(kForegroundTaken)};
  EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        const Word* w = reinterpret_cast<const Word*>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid && pid != GetCurrentProcessId()) PostMessageW(hwnd, w->taken, 0, (LPARAM)w->front);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&word));
}

}  // namespace nvwin

BOOL SetForegroundWindow(HWND hwnd) {
  // The low bit asks for the window's owned windows to come along; all windows come along here.
  HWND target = (HWND)((uintptr_t)hwnd & ~(uintptr_t)1);
  if (!IsWindow(target)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SetForegroundId(HandleToWindowId(target));
  // One of this program's windows also becomes its active window.
  bool local;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(target);
    local = w && !(w->style & WS_CHILD);
  }
  if (local) {
    Activate(target, WA_ACTIVE);
  } else {
    // A program started again that hands its request to the running one brings that one up.
    PostMessageW(target, RegisterWindowMessageW(kForegroundRequest), 0, 0);
  }
  return TRUE;
}

HWND GetForegroundWindow() {
  DWORD id = ForegroundId();
  if (!id) return nullptr;
  HWND hwnd = WindowIdToHandle(id);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// ---- every program's windows ---------------------------------------------------------------

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::u16string cls;
  if (className && IsAtom(className)) {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    auto c = FindClassLocked(className, nullptr, false);
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    cls = c->name;
  } else if (className) {
    cls.assign(className, Length(className));
  }
  std::u16string title(windowName ? windowName : u"", Length(windowName));
  for (const WindowRecord& rec : LiveRecords()) {
    if (!rec.topLevel) continue;
    if (className && !SameText(rec.className, cls)) continue;
    if (windowName && !SameText(rec.title, title)) continue;
    return WindowIdToHandle(rec.id);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const WindowRecord& rec : LiveRecords()) {
    if (!rec.topLevel) continue;
    if (!proc(WindowIdToHandle(rec.id), lParam)) return FALSE;
  }
  return TRUE;
}

// ---- invalidation --------------------------------------------------------------------------

namespace {

void InvalidateWithChildrenLocked(Window* w, const RECT* rect, bool erase);

// A window without WS_CLIPCHILDREN paints over its children, so the children it covers are
// invalid with it and are painted again after it.
void InvalidateCoveredChildrenLocked(Window* w, const RECT* rect, bool erase) {
  if (w->style & WS_CLIPCHILDREN) return;
  RECT area = ClientScreenRectLocked(w);
  if (rect) {
    POINT at = ClientOriginLocked(w);
    RECT r{rect->left + at.x, rect->top + at.y, rect->right + at.x, rect->bottom + at.y};
    if (!nvgdi::Intersect(area, r, &area)) return;
  }
  for (DWORD id : w->children) {
    Window* c = FindLocked(WindowIdToHandle(id));
    RECT hit;
    if (!c || !(c->style & WS_VISIBLE) || !nvgdi::Intersect(area, ScreenRectLocked(c), &hit))
      continue;
    POINT at = ClientOriginLocked(c);
    RECT local{hit.left - at.x, hit.top - at.y, hit.right - at.x, hit.bottom - at.y};
    InvalidateWithChildrenLocked(c, &local, erase);
  }
}

void InvalidateWithChildrenLocked(Window* w, const RECT* rect, bool erase) {
  MarkDirtyLocked(w, rect, erase);
  InvalidateCoveredChildrenLocked(w, rect, erase);
}

// A child that does not clip its siblings paints over those that overlap it; the ones above it
// paint again after it, so they stay on top as they lay (a label's lower edge under a drop-down
// list's frame, both uncovered by a popup that closed).
void InvalidateSiblingsAboveLocked(Window* w, const RECT* rect) {
  if (!(w->style & WS_CHILD) || (w->style & WS_CLIPSIBLINGS) || !w->parent) return;
  Window* parent = FindLocked(WindowIdToHandle(w->parent));
  if (!parent) return;
  const POINT at = ClientOriginLocked(w);
  const RECT area{rect->left + at.x, rect->top + at.y, rect->right + at.x, rect->bottom + at.y};
  bool above = false;
  for (DWORD id : parent->children) {
    if (id == w->id) {
      above = true;
      continue;
    }
    Window* s = above ? FindLocked(WindowIdToHandle(id)) : nullptr;
    RECT hit;
    if (!s || !(s->style & WS_VISIBLE) || !nvgdi::Intersect(area, ScreenRectLocked(s), &hit)) continue;
    const POINT so = ClientOriginLocked(s);
    RECT local{hit.left - so.x, hit.top - so.y, hit.right - so.x, hit.bottom - so.y};
    InvalidateWithChildrenLocked(s, &local, true);
  }
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  if (!hwnd) {
    // Every window of this program.
    for (auto& [id, w] : G().windows) {
      if (w->style & WS_VISIBLE) MarkDirtyLocked(w, nullptr, erase != FALSE);
    }
    return TRUE;
  }
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A hidden window is painted whole when it is shown.
  if (w->style & WS_VISIBLE) InvalidateWithChildrenLocked(w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  if (!hwnd) return TRUE;
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ValidateLocked(w, rect);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  bool pendingErase = false;
  RECT r{};
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->needsPaint) r = w->invalid;
    pendingErase = w->needsPaint && w->erase;
    if (erase && pendingErase) w->erase = false;
  }
  if (rect) *rect = r;
  if (erase && pendingErase) {
    HDC dc = GetDC(hwnd);
    if (dc) {
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      SendMessageW(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0);
      ReleaseDC(hwnd, dc);
    }
  }
  return r.right > r.left && r.bottom > r.top ? TRUE : FALSE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  bool erase;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    ps->rcPaint = w->needsPaint ? w->invalid : RECT{};
    erase = w->needsPaint && w->erase;
    ValidateLocked(w, nullptr);
    // A child that painted itself after this window was invalidated (an UpdateWindow of its
    // own) would otherwise stay under what this paint puts over it.
    if (ps->rcPaint.right > ps->rcPaint.left && ps->rcPaint.bottom > ps->rcPaint.top) {
      InvalidateCoveredChildrenLocked(w, &ps->rcPaint, true);
      InvalidateSiblingsAboveLocked(w, &ps->rcPaint);
    }
  }
  DrawFrame(hwnd);
  ps->hdc = PaintDc(hwnd, ps->rcPaint);
  if (!ps->hdc) return nullptr;
  // The background is erased before the paint; fErase tells the program it was not.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, (WPARAM)ps->hdc, 0) ? FALSE : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}
