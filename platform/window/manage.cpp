// Moving, sizing, showing, stacking and enabling windows, and the coordinate calls: what a
// program does to arrange its windows on its screen. Every change repaints what it uncovers
// and tells the window (WM_WINDOWPOSCHANGED, whose default handling sends WM_MOVE and WM_SIZE).
#include <algorithm>
#include <mutex>

#include "platform/draw/gdi_internal.h"
#include "platform/window/device_screen.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

Window* ById(DWORD id) { return FindLocked(WindowIdToHandle(id)); }

// The z-order change SetWindowPos asks for; false when insertAfter names no usable window.
bool Restack(Window* w, HWND insertAfter) {
  // These two are marker values, not windows. The topmost bit is changed first, so RaiseLocked
  // below already finds the new one.
  if (insertAfter == HWND_TOPMOST) {
    w->exStyle |= WS_EX_TOPMOST;
  } else if (insertAfter == HWND_NOTOPMOST) {
    w->exStyle &= ~(DWORD)WS_EX_TOPMOST;
  }
  // HWND_TOP is the null handle, so a null insertAfter means raise.
  if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    RaiseLocked(w);
    return true;
  }
  // Children are ordered in their parent's list, top-level windows in the global one; both run
  // from bottom to top.
  std::vector<DWORD>* list = &G().zorder;
  if (w->style & WS_CHILD) {
    Window* p = ById(w->parent);
    if (!p) return false;
    list = &p->children;
  }
  if (insertAfter == HWND_BOTTOM) {
    std::erase(*list, w->id);
    list->insert(list->begin(), w->id);
    return true;
  }
  // Placing a window below itself changes nothing. The named window is looked for before anything
  // is erased, so a failure leaves the order as it was.
  DWORD after = HandleToWindowId(insertAfter);
  if (after == w->id) return true;
  if (std::find(list->begin(), list->end(), after) == list->end()) return false;
  // Erasing shifts the entries, so the position is searched again afterwards. With 1, 2, 3 from
  // bottom to top, putting 3 below 2 gives 1, 2 and then 1, 3, 2.
  std::erase(*list, w->id);
  // Below the named window: just before it in the bottom-to-top list.
  list->insert(std::find(list->begin(), list->end(), after), w->id);
  return true;
}

// Same insets as ClientScreenRectLocked, but with the origin at 0, 0, so no parent is needed. A
// width of 100 with a border of 1 gives 98; a window smaller than its frame gives 0.
RECT ClientRectOf(const Window* w) {
  RECT in = FrameInsetsLocked(w);
  int cx = (int)(w->rect.right - w->rect.left) - in.left - in.right;
  int cy = (int)(w->rect.bottom - w->rect.top) - in.top - in.bottom;
  return RECT{0, 0, std::max(cx, 0), std::max(cy, 0)};
}

}  // namespace
}  // namespace nvwin

using namespace nvwin;

// Works in two locked stages with WM_WINDOWPOSCHANGING between them, because messages are sent
// without the lock. The first fills in the request, the second applies it; activation, records and
// WM_WINDOWPOSCHANGED follow once the lock is left.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The present position replaces the ignored arguments, so the window's procedure sees real
    // numbers and the later comparison finds no move. The size is treated alike.
    if (flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  // The procedure may alter the position and size in wp, which are read back below. It may also
  // destroy the window, hence the second lookup.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
  // A negative size would put right before left in the stored rect.
  wp.cx = std::max(wp.cx, 0);
  wp.cy = std::max(wp.cy, 0);
  std::vector<RECT> bare;
  bool visibilityChanged = false;
  bool shownNow = false;
  bool topLevel = false;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    topLevel = !(w->style & WS_CHILD);
    // Visibility and place are taken before the rect and style change; afterwards nothing would
    // tell what the window used to cover.
    const bool wasShown = ReallyVisibleLocked(w);
    const RECT before = ScreenRectLocked(w);
    const bool moved = wp.x != w->rect.left || wp.y != w->rect.top;
    const bool sized = wp.cx != w->rect.right - w->rect.left || wp.cy != w->rect.bottom - w->rect.top;
    // The flags tell the receiver of WM_WINDOWPOSCHANGED what really changed: a move to the place
    // the window already has is reported as SWP_NOMOVE.
    if (!moved) wp.flags |= SWP_NOMOVE;
    if (!sized) wp.flags |= SWP_NOSIZE;
    w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    if (!(flags & SWP_NOZORDER) && !Restack(w, insertAfter)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~(DWORD)WS_VISIBLE;
    // What counts is whether the window can be seen, not its own bit: showing a child of a hidden
    // parent is no change here.
    visibilityChanged = ((flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0) &&
                        wasShown != ReallyVisibleLocked(w);
    shownNow = ReallyVisibleLocked(w);
    const bool changed = moved || sized || visibilityChanged || !(flags & SWP_NOZORDER) ||
                         (flags & SWP_FRAMECHANGED);
    if (changed && !(flags & SWP_NOREDRAW)) {
      // The window already has its new rect, so it no longer covers its old place. Moved from
      // 0-100 to 50-150, it may leave 0-50 bare. The new place needs no bare list, since the
      // window and its ancestors cover what can be seen there.
      if (wasShown) ExposeLocked(before, &bare);
      if (shownNow) ExposeLocked(ScreenRectLocked(w), nullptr);
    }
    // A window that cannot be seen must not keep a repaint pending.
    if (!shownNow) ValidateLocked(w, nullptr);
  }
  ClearBare(bare);
  if (visibilityChanged) UpdateRecord(HandleToWindowId(hwnd));
  // Runs for a window that was hidden before as well as for one hidden now. Children are never
  // activated from here.
  if (!shownNow) {
    WindowLeaving(HandleToWindowId(hwnd));
  } else if (topLevel && !(flags & SWP_NOACTIVATE)) {
    Activate(hwnd, WA_ACTIVE);
  }
  if (topLevel) PublishWindowOrder();
  // Sent last, when order, activation and records are settled, and even if nothing changed.
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  return TRUE;
}

// The null insertAfter would raise the window if SWP_NOZORDER were not set.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Returns whether the window was visible before, not whether the call worked. The state is copied
// once under the lock, and the cases below decide by that copy, although the messages they send
// may change the window.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
  bool wasVisible;
  bool minimised;
  bool maximised;
  bool child;
  RECT restored{};
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = (w->style & WS_VISIBLE) != 0;
    minimised = (w->style & WS_MINIMIZE) != 0;
    maximised = (w->style & WS_MAXIMIZE) != 0;
    child = (w->style & WS_CHILD) != 0;
    restored = w->restored;
  }
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  const UINT noActivate = child ? SWP_NOACTIVATE : 0;
  // Looks the window up again, since a message handler may have destroyed it. A bit given in both
  // masks ends up cleared.
  auto setStyle = [hwnd](DWORD add, DWORD remove) {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (Window* w = FindLocked(hwnd)) w->style = (w->style | add) & ~remove;
  };
  switch (cmdShow) {
    case SW_HIDE:
      // Hiding a hidden window sends no messages at all.
      if (!wasVisible) return FALSE;
      SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      if (minimised) break;
      {
        std::vector<RECT> bare;
        {
          std::lock_guard<nvk::OwnedMutex> lk(Lock());
          Window* w = FindLocked(hwnd);
          if (!w) return FALSE;
          if (ReallyVisibleLocked(w)) ExposeLocked(ScreenRectLocked(w), &bare);
          // The rect stays as it is, so restoring needs no saved position. SW_MINIMIZE leaves
          // WS_VISIBLE alone; the other two commands set it.
          w->style |= WS_MINIMIZE | (cmdShow == SW_MINIMIZE ? 0 : WS_VISIBLE);
          ValidateLocked(w, nullptr);
        }
        ClearBare(bare);
      }
      WindowLeaving(HandleToWindowId(hwnd));
      // This path does not go through SetWindowPos, so the size message is sent by hand.
      SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      UpdateRecord(HandleToWindowId(hwnd));
      break;
    }
    case SW_MAXIMIZE: {
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      RECT work = WorkArea();
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        Window* w = FindLocked(hwnd);
        if (!w) return FALSE;
        // A window maximised already keeps its saved rect; otherwise a second SW_MAXIMIZE would
        // store the work area as the place to return to.
        if (!(w->style & WS_MAXIMIZE)) w->restored = w->rect;
        w->style = (w->style | WS_MAXIMIZE) & ~(DWORD)WS_MINIMIZE;
      }
      SetWindowPos(hwnd, HWND_TOP, work.left, work.top, work.right - work.left,
                   work.bottom - work.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED | noActivate);
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      // WS_MAXIMIZE survives minimising, so such a window comes back maximised and a further
      // restore gives it its old rect. SetWindowPos sees no change of size here, so WM_SIZE is
      // sent separately; the client rect starts at 0, so right and bottom are its width and
      // height.
      if (minimised) {
        setStyle(WS_VISIBLE, WS_MINIMIZE);
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED |
                                                     SWP_SHOWWINDOW | noActivate);
        RECT c{};
        GetClientRect(hwnd, &c);
        SendMessageW(hwnd, WM_SIZE, maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(c.right, c.bottom));
      } else if (maximised) {
        setStyle(0, WS_MAXIMIZE);
        SetWindowPos(hwnd, HWND_TOP, restored.left, restored.top, restored.right - restored.left,
                     restored.bottom - restored.top, SWP_SHOWWINDOW | noActivate);
      } else {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | noActivate);
      }
      break;
    // Shows the window where it stands in the z-order, without activating it.
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, keep | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      break;
    // Raises the window, and activates it if it is top-level, but leaves the minimised and
    // maximised bits alone. Unlisted commands are treated the same.
    case SW_SHOW:
    default:
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | noActivate);
      break;
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w || !rect) {
    // When both arguments are bad, the window handle is the error reported.
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ScreenRectLocked(w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(w);
  return TRUE;
}

// Null stands for the screen, whose origin is 0, 0. One offset serves all points: from a client
// origin of (10, 20) to one of (4, 5), each moves by (6, 15). The result packs that offset, x in
// the low word and y in the high.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0};
  POINT b{0, 0};
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* f = from ? FindLocked(from) : nullptr;
    Window* t = to ? FindLocked(to) : nullptr;
    if ((from && !f) || (to && !t)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (f) a = ClientOriginLocked(f);
    if (t) b = ClientOriginLocked(t);
  }
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);  // a result of 0 can be a real answer
  return (int)MAKELONG((WORD)(SHORT)dx, (WORD)(SHORT)dy);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!hwnd || !point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A client area at the screen's origin gives an offset of 0, which looks like failure; the last
  // error, cleared by MapWindowPoints on success, tells them apart.
  return MapWindowPoints(hwnd, nullptr, point, 1) || GetLastError() == ERROR_SUCCESS;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!hwnd || !point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return MapWindowPoints(nullptr, hwnd, point, 1) || GetLastError() == ERROR_SUCCESS;
}

HWND WindowFromPoint(POINT point) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = HitTestLocked(point);
  return w ? WindowIdToHandle(w->id) : nullptr;
}

// The point is in the parent's client coordinates, as the children's rects are, so nothing is
// converted. Unlike HitTestLocked, it looks at direct children only and does not skip hidden ones.
// Outside the client area the result is null; where no child lies, the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* p = FindLocked(parent);
  if (!p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RECT client = ClientRectOf(p);
  if (point.x < client.left || point.x >= client.right || point.y < client.top ||
      point.y >= client.bottom) {
    return nullptr;
  }
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* c = FindLocked(WindowIdToHandle(*it));
    if (!c) continue;
    const RECT& r = c->rect;
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
      return WindowIdToHandle(c->id);
    }
  }
  return parent;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing to do when the state is already the one asked for: enabling an enabled window
    // compares false with false and returns without WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (enable) {
      w->style &= ~(DWORD)WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (!enable) {
    // A disabled window keeps neither the keys nor the stylus.
    DWORD id = HandleToWindowId(hwnd);
    // The focus or capture may belong to a window deeper inside. Both answers are gathered under
    // the lock and acted on after it is left.
    bool focusInside = false;
    bool captureInside = false;
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      focusInside = G().focus && (G().focus == id || IsDescendantLocked(G().focus, id));
      captureInside = G().capture && (G().capture == id || IsDescendantLocked(G().capture, id));
    }
    if (focusInside) SetFocus(nullptr);
    if (captureInside) ReleaseCapture();
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own bit; a disabled parent does not show here, though it keeps input from
// the child.
BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}
