// The child lists' shared subclass procedure (see the header).
#include "console/views/lists/NVListSubclass.h"

#include "console/views/NVConsoleView.h"
#include "core/signalling/Verify.h"

namespace {

bool IsStylusMessage(UINT message) {
  return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
}

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_HOTKEY;
}

// The message point of a stylus message on the screen (signed: a captured stylus can be left of
// or above the list).
POINT ScreenPoint(HWND window, LPARAM lParam) {
  POINT p{(LONG)(short)LOWORD(lParam), (LONG)(short)HIWORD(lParam)};
  ClientToScreen(window, &p);
  return p;
}

bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The stylus message goes to the list's parent at the same screen point, in the parent's own
// client coordinates, so that the main window's hit tests see where the stylus really is.
void PostToParent(HWND list, UINT message, WPARAM wParam, POINT screen) {
  HWND parent = GetParent(list);
  if (!parent) return;
  ScreenToClient(parent, &screen);
  PostMessageW(parent, message, wParam, MAKELPARAM((WORD)(short)screen.x, (WORD)(short)screen.y));
}

}  // namespace

void CNVListSubclass::Attach(HWND list, CNVConsoleView* view, AfterPaint afterPaint) {
  NV_VERIFY(list != nullptr);
  m_hList = list;
  m_pView = view;
  m_AfterPaint = std::move(afterPaint);
  SetWindowLongW(list, GWL_USERDATA, (LONG_PTR)this);
  m_pfnListProc = (WNDPROC)SetWindowLongW(list, GWL_WNDPROC, (LONG_PTR)&Proc);
}

void CNVListSubclass::Detach() {
  if (m_hList && IsWindow(m_hList)) SetWindowLongW(m_hList, GWL_USERDATA, 0);
  m_hList = nullptr;
  m_pfnListProc = nullptr;
}

void CNVListSubclass::PressListKey(int key) const {
  // The list's own procedure directly: the shared procedure would hand the key back to the
  // main window.
  if (!m_hList || !m_pfnListProc) return;
  CallWindowProcW(m_pfnListProc, m_hList, WM_KEYDOWN, (WPARAM)key, 0);
  CallWindowProcW(m_pfnListProc, m_hList, WM_KEYUP, (WPARAM)key, 0);
}

LRESULT CALLBACK CNVListSubclass::Proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = (CNVListSubclass*)GetWindowLongW(list, GWL_USERDATA);
  if (IsKeyMessage(message)) {
    HWND parent = GetParent(list);
    if (parent) PostMessageW(parent, message, wParam, lParam);
    return 0;
  }
  if (IsStylusMessage(message)) {
    if (self && self->m_pView) return self->OnStylus(list, message, wParam, lParam);
    PostToParent(list, message, wParam, ScreenPoint(list, lParam));
    return 0;
  }
  WNDPROC own = self ? self->m_pfnListProc : nullptr;
  const LRESULT result = own ? CallWindowProcW(own, list, message, wParam, lParam) : 0;
  if (message == WM_PAINT && self && self->m_AfterPaint) self->m_AfterPaint(list);
  return result;
}

LRESULT CNVListSubclass::OnStylus(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) {
    m_pView->OnMouseMoveMessage(list, wParam, lParam);
  } else if (message == WM_LBUTTONDOWN) {
    m_pView->OnLButtonDownMessage(list, wParam, lParam);
  } else {
    int dx = 0, dy = 0;
    if (m_pView->OnFlickMessage(list, wParam, lParam, &dx, &dy, 0)) m_pView->HandleFlick(list, dx, dy);
    m_pView->OnLButtonUpMessage(list, wParam, lParam);
  }
  const POINT screen = ScreenPoint(list, lParam);
  RECT bounds{};
  GetWindowRect(list, &bounds);
  if (Inside(bounds, screen) && m_pfnListProc) {
    return CallWindowProcW(m_pfnListProc, list, message, wParam, lParam);
  }
  // A stylus lifted outside the list still ends the list's own hold on it, or the list would
  // keep every later stylus event to itself.
  if (message == WM_LBUTTONUP && GetCapture() == list) ReleaseCapture();
  PostToParent(list, message, wParam, screen);
  return 0;
}
