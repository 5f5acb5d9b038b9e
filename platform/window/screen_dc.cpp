// The device contexts of the screen and of windows: real DCs over the program's screen
// framebuffer (the drawing area), placed at the window's position on the screen and limited to
// the part of the screen the window and its parents cover. Also the program's answer to a
// screenshot request of nvdevice.
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/device/device.h"
#include "platform/draw/gdi_internal.h"
#include "platform/kernel/kernel.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/screen_internal.h"
#include "platform/window/tool_request.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// Where a window of this program lies on the screen: its client area's 0, 0 and the screen
// rectangles where it shows (within update, a client rectangle, when given). False for a window
// that is not this program's.
bool WindowPlace(HWND hwnd, bool clientOnly, const RECT* update, POINT* origin, RECT* bounds,
                 Region* visible) {
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) return false;
  *origin = clientOnly ? ClientOriginLocked(w) : POINT{ScreenRectLocked(w).left, ScreenRectLocked(w).top};
  *visible = VisibleRegionLocked(w, clientOnly);
  if (update) {
    RECT u{update->left + origin->x, update->top + origin->y, update->right + origin->x,
           update->bottom + origin->y};
    Region cut;
    for (const RECT& r : *visible) {
      RECT i;
      if (nvgdi::Intersect(r, u, &i)) cut.push_back(i);
    }
    visible->swap(cut);
  }
  *bounds = RECT{};
  for (const RECT& r : *visible) {
    if (nvgdi::Empty(*bounds)) {
      *bounds = r;
    } else {
      bounds->left = std::min(bounds->left, r.left);
      bounds->top = std::min(bounds->top, r.top);
      bounds->right = std::max(bounds->right, r.right);
      bounds->bottom = std::max(bounds->bottom, r.bottom);
    }
  }
  return true;
}

HDC WindowDc(HWND hwnd, bool clientOnly, const RECT* update) {
  POINT origin{0, 0};
  RECT bounds{};
  Region visible;
  if (!WindowPlace(hwnd, clientOnly, update, &origin, &bounds, &visible)) {
    // A window of another program has no place on this program's screen: its DC is the screen's.
    return nvgdi::CreateScreenDc(ReadScreenSettings(), origin, nullptr);
  }
  HDC dc = nvgdi::CreateScreenDc(ReadScreenSettings(), origin, &bounds);
  if (dc) nvgdi::SetVisibleRegion(dc, visible);
  return dc;
}

}  // namespace

LRESULT DefScreenMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg < 0xC000) return 0;
  static ToolRequest request(u"NvDevice Screenshot");
  if (!request.Is(msg)) return 0;
  if (!request.Take(wParam)) return 1;
  std::string id = std::to_string((unsigned long long)wParam);
  bool ok = nvgdi::WriteScreenPng(nvdev::RunDir() + "/screenshot-" + id + ".png");
  SignalToolDone(request.DoneEventName(wParam));
  return ok ? 1 : 0;
}

HDC PaintDc(HWND hwnd, const RECT& update) { return WindowDc(hwnd, true, &update); }

void DrawFrame(HWND hwnd) {
  RECT insets{};
  RECT whole{};
  bool caption = false;
  std::u16string title;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) return;
    insets = FrameInsetsLocked(w);
    whole = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    caption = (w->style & WS_CAPTION) == WS_CAPTION;
    title = w->title;
  }
  if (insets.left == 0 && insets.top == 0 && insets.right == 0 && insets.bottom == 0) return;
  HDC dc = WindowDc(hwnd, false, nullptr);
  if (!dc) return;
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  RECT client{insets.left, insets.top, whole.right - insets.right, whole.bottom - insets.bottom};
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  FillRect(dc, &whole, frame);
  if (caption) {
    RECT bar{insets.left, insets.left, whole.right - insets.right, insets.top};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    bar.left += 4;
    DrawTextW(dc, title.c_str(), (int)title.size(), &bar, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  DrawScrollBars(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

}  // namespace nvwin

using namespace nvwin;

HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!hwnd) return nvgdi::CreateScreenDc(ReadScreenSettings(), POINT{0, 0}, nullptr);
  return WindowDc(hwnd, true, nullptr);
}

int ReleaseDC(HWND, HDC hdc) {
  // Releasing the DC counts the screen's change, so the host window shows it from its next frame.
  return nvgdi::ReleaseScreenDc(hdc) ? 1 : 0;
}
