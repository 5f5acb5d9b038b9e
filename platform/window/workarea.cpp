// The work area (the screen less the strips the shell reserves: the menu bar, the input panel,
// a top bar), the system metrics and parameters that depend on the screen, and the cursor, kept
// as the program's state for the host window to show.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/registry/registry.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/screen_internal.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

struct Strip {
  ScreenEdge edge;
  int height;
};

std::map<std::string, Strip>& StripsLocked() {
  static auto* strips = new std::map<std::string, Strip>;
  return *strips;
}

RECT WorkAreaLocked(const ScreenSettings& s) {
  RECT r{0, 0, s.width, s.height};
  for (const auto& [owner, strip] : StripsLocked()) {
    if (strip.edge == ScreenEdge::Top) {
      r.top += strip.height;
    } else {
      r.bottom -= strip.height;
    }
  }
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Sizes at 96 DPI, scaled to the screen's resolution.
int Scaled(int value, int dpi) { return value * dpi / 96; }

std::atomic<uintptr_t> g_cursor{0};

constexpr uintptr_t kArrow = 32512;
constexpr uintptr_t kWait = 32514;

}  // namespace

RECT WorkArea() {
  ScreenSettings s = ReadScreenSettings();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return WorkAreaLocked(s);
}

void ReserveStrip(const char* owner, ScreenEdge edge, int height, UINT settingChange) {
  if (!owner) return;
  ScreenSettings s = ReadScreenSettings();
  RECT before;
  RECT after;
  std::vector<HWND> follow;
  std::vector<HWND> tops;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    before = WorkAreaLocked(s);
    if (height <= 0) {
      StripsLocked().erase(owner);
    } else {
      StripsLocked()[owner] = Strip{edge, height};
    }
    after = WorkAreaLocked(s);
    if (Same(before, after)) return;
    for (DWORD id : G().zorder) {
      Window* w = FindLocked(WindowIdToHandle(id));
      if (!w || (w->style & WS_CHILD)) continue;
      tops.push_back(WindowIdToHandle(id));
      // Maximised windows, and those that filled the work area, keep filling it.
      if ((w->style & WS_MAXIMIZE) || Same(w->rect, before)) follow.push_back(WindowIdToHandle(id));
    }
  }
  for (HWND h : follow) {
    SetWindowPos(h, nullptr, after.left, after.top, after.right - after.left,
                 after.bottom - after.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (HWND h : tops) NotifyWindow(h, WM_SETTINGCHANGE, settingChange, 0);
}

HCURSOR CurrentCursor() { return (HCURSOR)g_cursor.load(); }

}  // namespace nvwin

using namespace nvwin;

int GetSystemMetrics(int index) {
  ScreenSettings s = ReadScreenSettings();
  switch (index) {
    case SM_CXSCREEN: return s.width;
    case SM_CYSCREEN: return s.height;
    case SM_CXVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXHTHUMB: return Scaled(13, s.dpiX);
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CYVTHUMB: return Scaled(13, s.dpiY);
    case SM_CYCAPTION:
    case SM_CYMENU: return Scaled(26, s.dpiY);
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CXCURSOR: return Scaled(32, s.dpiX);
    case SM_CYICON:
    case SM_CYCURSOR: return Scaled(32, s.dpiY);
    case SM_CXSMICON: return Scaled(16, s.dpiX);
    case SM_CYSMICON: return Scaled(16, s.dpiY);
    case SM_CXICONSPACING: return Scaled(75, s.dpiX);
    case SM_CYICONSPACING: return Scaled(75, s.dpiY);
    case SM_CXDOUBLECLK: return Scaled(8, s.dpiX);
    case SM_CYDOUBLECLK: return Scaled(8, s.dpiY);
    case SM_CXFULLSCREEN: {
      RECT w = WorkArea();
      return w.right - w.left;
    }
    case SM_CYFULLSCREEN: {
      RECT w = WorkArea();
      return w.bottom - w.top;
    }
    case SM_DEBUG: return 0;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID param, UINT) {
  if (!param) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(param) = WorkArea();
      return TRUE;
    case SPI_GETPLATFORMTYPE: {
      // The device setting "PlatformType" names another platform, for trying the suite's checks.
      WCHAR name[64] = u"PocketPC";
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        WCHAR value[64] = {};
        DWORD type = 0;
        DWORD size = sizeof value - sizeof(WCHAR);
        if (RegQueryValueExW(key, u"PlatformType", nullptr, &type, reinterpret_cast<LPBYTE>(value),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ && value[0]) {
          std::copy(std::begin(value), std::end(value), std::begin(name));
        }
        RegCloseKey(key);
      }
      size_t n = 0;
      while (name[n]) ++n;
      if ((n + 1) * sizeof(WCHAR) > uiParam) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::copy(name, name + n + 1, static_cast<WCHAR*>(param));
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  uintptr_t n = (uintptr_t)name;
  if (n == kArrow || n == kWait) return (HCURSOR)n;
  SetLastError(1814L);  // ERROR_RESOURCE_NAME_NOT_FOUND
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  uintptr_t v = (uintptr_t)cursor;
  if (v == kArrow) v = 0;  // the arrow is no cursor at all on a touch screen
  uintptr_t old = g_cursor.exchange(v);
  return (HCURSOR)(old ? old : kArrow);
}

HCURSOR GetCursor() {
  uintptr_t v = g_cursor.load();
  return (HCURSOR)(v ? v : kArrow);
}
