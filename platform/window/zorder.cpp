// The order of the program's top-level windows on its screen, and who has the program's
// attention: the active window, the focus (where keys go) and the capture (where the stylus
// goes). Owned windows stay above their owner; topmost windows above all others.
//
// Activation, focus and capture messages reach a window of another thread as sent messages
// the sender does not wait for, so a thread that is busy elsewhere never holds up another one.
#include <algorithm>
#include <mutex>

#include "platform/window/device_screen.h"
#include "platform/window/records.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

Window* ById(DWORD id) { return FindLocked(WindowIdToHandle(id)); }

bool Topmost(const Window* w) {
  for (int depth = 0; w && depth < 256; ++depth) {
    if (w->exStyle & WS_EX_TOPMOST) return true;
    if (!w->parent || (w->style & WS_CHILD)) return false;
    w = ById(w->parent);  // an owned window shares its owner's band
  }
  return false;
}

bool InTreeLocked(DWORD id, DWORD root) {
  return id && (id == root || IsDescendantLocked(id, root));
}

// The windows w owns, directly or through windows it owns, in their z-order.
void OwnedLocked(DWORD owner, std::vector<DWORD>* out) {
  for (DWORD id : G().zorder) {
    Window* o = ById(id);
    if (o && o->parent == owner && !(o->style & WS_CHILD) &&
        std::find(out->begin(), out->end(), id) == out->end()) {
      out->push_back(id);
      OwnedLocked(id, out);
    }
  }
}

void InsertAtTopOfBand(DWORD id, bool topmost) {
  auto& z = G().zorder;
  if (topmost) {
    z.push_back(id);
    return;
  }
  auto firstTopmost = std::find_if(z.begin(), z.end(), [](DWORD other) {
    Window* o = ById(other);
    return o && Topmost(o);
  });
  z.insert(firstTopmost, id);
}

bool CanActivate(const Window* w) {
  return w && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE) &&
         !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE) && !w->destroying;
}

}  // namespace

void AddToZOrderLocked(Window* w) {
  if (w->style & WS_CHILD) return;
  RaiseLocked(w);
}

void RemoveFromZOrderLocked(DWORD id) { std::erase(G().zorder, id); }

void RaiseLocked(Window* w) {
  if (w->style & WS_CHILD) {
    // A child rises among its siblings.
    Window* p = ById(w->parent);
    if (p) {
      std::erase(p->children, w->id);
      p->children.push_back(w->id);
    }
    return;
  }
  NoteWindowRaised();
  std::vector<DWORD> owned;
  OwnedLocked(w->id, &owned);
  std::erase(G().zorder, w->id);
  for (DWORD id : owned) std::erase(G().zorder, id);
  InsertAtTopOfBand(w->id, Topmost(w));
  for (DWORD id : owned) {
    Window* o = ById(id);
    InsertAtTopOfBand(id, o && Topmost(o));
  }
}

void NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) return;
    if (w->threadId != GetCurrentThreadId()) {
      auto item = std::make_shared<SentItem>();
      item->hwnd = hwnd;
      item->msg = msg;
      item->wParam = wParam;
      item->lParam = lParam;
      QueueSentLocked(w->queue, item);
      return;
    }
  }
  CallProc(hwnd, msg, wParam, lParam, nullptr);
}

void Activate(HWND hwnd, WORD how, bool tellOthers) {
  DWORD id = HandleToWindowId(hwnd);
  DWORD old;
  DWORD lostFocus = 0;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = id ? ById(id) : nullptr;
    if (id && !w) return;
    old = G().active;
    if (w) RaiseLocked(w);
    if (old != id) {
      G().active = id;
      // The focus leaves with the window that had it.
      if (old && InTreeLocked(G().focus, old)) {
        lostFocus = G().focus;
        G().focus = 0;
      }
    }
  }
  if (old == id) {
    PublishWindowOrder();  // it may have risen all the same
    return;
  }
  if (old) NotifyWindow(WindowIdToHandle(old), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hwnd);
  if (lostFocus) NotifyWindow(WindowIdToHandle(lostFocus), WM_KILLFOCUS, 0, 0);
  if (id) NotifyWindow(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), (LPARAM)WindowIdToHandle(old));
  // A program without an active window comes to the front of the device: the program that was
  // there is told it was left.
  if (id && !old && tellOthers) TellForegroundTaken(hwnd);
  PublishWindowOrder();
}

void DeactivateForOtherProgram(HWND hwnd, HWND other) {
  const DWORD id = HandleToWindowId(hwnd);
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (!id || G().active != id) return;
    // The focus stays where it was: the program finds it there when it is activated again.
    G().active = 0;
  }
  // Posted, not called from within the broadcast's handling: the window answers it at the top of
  // its message loop, as it would a click elsewhere, not nested in another message.
  PostMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)other);
}

HWND NextToActivate(DWORD leaving) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* l = ById(leaving);
  if (l && l->parent && !(l->style & WS_CHILD)) {
    Window* owner = ById(l->parent);
    if (CanActivate(owner)) return WindowIdToHandle(owner->id);
  }
  auto& z = G().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    if (*it == leaving) continue;
    Window* w = ById(*it);
    if (CanActivate(w) && !(w->parent == leaving)) return WindowIdToHandle(w->id);
  }
  return nullptr;
}

void WindowLeaving(DWORD id) {
  DWORD lostCapture = 0;
  bool wasActive = false;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (InTreeLocked(G().capture, id)) {
      lostCapture = G().capture;
      G().capture = 0;
      G().stylusDown = false;
    }
    if (InTreeLocked(G().focus, id)) G().focus = 0;
    if (G().active == id) {
      G().active = 0;
      wasActive = true;
    }
  }
  if (lostCapture) NotifyWindow(WindowIdToHandle(lostCapture), WM_CAPTURECHANGED, 0, 0);
  if (wasActive) {
    HWND next = NextToActivate(id);
    if (next) Activate(next, WA_ACTIVE, false);
  }
}

}  // namespace nvwin

using namespace nvwin;

HWND SetActiveWindow(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    old = WindowIdToHandle(G().active);
    Window* w = FindLocked(hwnd);
    if (hwnd && (!w || (w->style & WS_CHILD))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  Activate(hwnd, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return WindowIdToHandle(G().active);
}

HWND SetFocus(HWND hwnd) {
  DWORD id = HandleToWindowId(hwnd);
  // The answer is the focus as the caller knew it, before any activation this call causes.
  DWORD before;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    before = G().focus;
  }
  if (hwnd) {
    HWND top = nullptr;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      Window* w = FindLocked(hwnd);
      if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      Window* t = TopLevelOfLocked(w);
      if (t && G().active != t->id) top = WindowIdToHandle(t->id);
    }
    if (top) Activate(top, WA_ACTIVE);
  }
  DWORD old;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    old = G().focus;
    if (old == id) return WindowIdToHandle(before);
    G().focus = id;
  }
  if (old) NotifyWindow(WindowIdToHandle(old), WM_KILLFOCUS, (WPARAM)hwnd, 0);
  if (id) NotifyWindow(hwnd, WM_SETFOCUS, (WPARAM)WindowIdToHandle(old), 0);
  return WindowIdToHandle(before);
}

HWND GetFocus() {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return WindowIdToHandle(G().focus);
}

HWND SetCapture(HWND hwnd) {
  DWORD old;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = G().capture;
    G().capture = w->id;
  }
  if (old && old != HandleToWindowId(hwnd)) {
    NotifyWindow(WindowIdToHandle(old), WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  }
  return WindowIdToHandle(old);
}

BOOL ReleaseCapture() {
  DWORD old;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    old = G().capture;
    G().capture = 0;
  }
  if (old) NotifyWindow(WindowIdToHandle(old), WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return WindowIdToHandle(G().capture);
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_OWNER) {
    return (w->style & WS_CHILD) ? nullptr : WindowIdToHandle(w->parent);
  }
  if (relation == GW_CHILD) {
    return w->children.empty() ? nullptr : WindowIdToHandle(w->children.back());
  }
  // Siblings from the top of the z-order down.
  const std::vector<DWORD>* list = &G().zorder;
  if (w->style & WS_CHILD) {
    Window* p = ById(w->parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  if (list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), w->id);
  switch (relation) {
    case GW_HWNDFIRST:
      return WindowIdToHandle(list->back());
    case GW_HWNDLAST:
      return WindowIdToHandle(list->front());
    case GW_HWNDNEXT:
      return (it == list->end() || it == list->begin()) ? nullptr : WindowIdToHandle(*(it - 1));
    case GW_HWNDPREV:
      return (it == list->end() || it + 1 == list->end()) ? nullptr : WindowIdToHandle(*(it + 1));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return hwnd && parent && IsDescendantLocked(HandleToWindowId(hwnd), HandleToWindowId(parent))
             ? TRUE
             : FALSE;
}
