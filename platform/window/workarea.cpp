// The work area (the screen less the strips the shell reserves: the menu bar, the input panel,
// a top bar), the system metrics and parameters that depend on the screen, and the cursor, kept
// as the program's state for the host window to show.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/screen_internal.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// Works out what is left of the screen once the shell's reserved strips are taken off, and moves
// windows that filled the old area when a strip or the screen itself changes. The strips and the
// last known screen are shared state under Lock(); both change paths gather window handles under
// that lock, then move and notify the windows after releasing it. Metrics are computed from the
// current screen settings at each call, while the cursor's shape and position live in two atomics
// that need no lock.
struct Strip {
  ScreenEdge edge;
  int height;
};

// Keyed by owner, so an owner has at most one strip and a new reservation replaces its old one.
// The map is never freed, so it stays usable while the program shuts down.
std::map<std::string, Strip>& StripsLocked() {
  static auto* strips = new std::map<std::string, Strip>;
  return *strips;
}

// Strips at the same edge add up. On a 240 by 320 screen, a 26 high top strip and a 26 high one at
// another edge leave top 26 and bottom 294.
RECT WorkAreaLocked(const ScreenSettings& s) {
  RECT r{0, 0, s.width, s.height};
  for (const auto& [owner, strip] : StripsLocked()) {
    if (strip.edge == ScreenEdge::Top) {
      r.top += strip.height;
    } else {
      r.bottom -= strip.height;
    }
  }
  // Strips taller than the screen leave an empty area, not one of negative height.
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Sizes at 96 DPI, scaled to the screen's resolution.
int Scaled(int value, int dpi) { return value * dpi / 96; }

// The screen as this program last laid out its windows for it; unset until it makes its first
// top-level window. Under Lock().
bool& ScreenKnownLocked() {
  static bool known = false;
  return known;
}
// Means something only once ScreenKnownLocked() is true.
ScreenSettings& KnownScreenLocked() {
  static ScreenSettings s;
  return s;
}

bool SameScreen(const ScreenSettings& a, const ScreenSettings& b) {
  return a.width == b.width && a.height == b.height && a.dpiX == b.dpiX && a.dpiY == b.dpiY;
}

const char16_t kScreenSettingsMessage[] = u"NvDevice Screen Settings";

// Zero stands for the arrow; SetCursor and GetCursor translate it for callers.
std::atomic<uintptr_t> g_cursor{0};
// x in the high and y in the low 32 bits, so that a reader never sees half a move.
std::atomic<uint64_t> g_cursorPos{0};

constexpr uintptr_t kArrow = 32512;
constexpr uintptr_t kWait = 32514;

}  // namespace

RECT WorkArea() {
  ScreenSettings s = ReadScreenSettings();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  return WorkAreaLocked(s);
}

// A height of zero or less gives the owner's strip back.
void ReserveStrip(const char* owner, ScreenEdge edge, int height, UINT settingChange) {
  if (!owner) return;
  ScreenSettings s = ReadScreenSettings();
  RECT before;
  RECT after;
  std::vector<HWND> follow;
  std::vector<HWND> tops;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    // Both areas are computed from the same settings, so they can differ only through this owner's
    // strip.
    before = WorkAreaLocked(s);
    if (height <= 0) {
      StripsLocked().erase(owner);
    } else {
      StripsLocked()[owner] = Strip{edge, height};
    }
    after = WorkAreaLocked(s);
    // An unchanged area moves no window and sends no message.
    if (Same(before, after)) return;
    for (DWORD id : G().zorder) {
      Window* w = FindLocked(WindowIdToHandle(id));
      if (!w || (w->style & WS_CHILD)) continue;
      tops.push_back(WindowIdToHandle(id));
      // Maximised windows, and those that filled the work area, keep filling it.
      if ((w->style & WS_MAXIMIZE) || Same(w->rect, before)) follow.push_back(WindowIdToHandle(id));
    }
  }
  // Done outside the lock, since NotifyWindow takes Lock() itself and may run a window procedure.
  // It ignores a window that has gone in the meantime.
  for (HWND h : follow) {
    SetWindowPos(h, nullptr, after.left, after.top, after.right - after.left,
                 after.bottom - after.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (HWND h : tops) NotifyWindow(h, WM_SETTINGCHANGE, settingChange, 0);
}

void NoteScreenKnown() {
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    if (ScreenKnownLocked()) return;
  }
  ScreenSettings s = ReadScreenSettings();
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  // Checked again because another thread may have recorded a screen while the lock was free for
  // the read.
  if (ScreenKnownLocked()) return;
  KnownScreenLocked() = s;
  ScreenKnownLocked() = true;
}

void ScreenSettingsChanged() {
  ScreenSettings now = ReadScreenSettings();
  std::vector<std::pair<HWND, RECT>> fits;
  std::vector<HWND> tops;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    // With no earlier screen there is nothing to compare window sizes with, so it is just
    // recorded. A repeated announcement of the same screen also ends here.
    if (!ScreenKnownLocked() || SameScreen(KnownScreenLocked(), now)) {
      KnownScreenLocked() = now;
      ScreenKnownLocked() = true;
      return;
    }
    const ScreenSettings old = KnownScreenLocked();
    // Recorded before any window moves, so a further announcement arriving during the moves finds
    // the screen already known.
    KnownScreenLocked() = now;
    const RECT oldScreen{0, 0, old.width, old.height}, newScreen{0, 0, now.width, now.height};
    const RECT oldWork = WorkAreaLocked(old), newWork = WorkAreaLocked(now);
    for (DWORD id : G().zorder) {
      Window* w = FindLocked(WindowIdToHandle(id));
      if (!w || (w->style & WS_CHILD) || w->destroying) continue;
      HWND h = WindowIdToHandle(id);
      tops.push_back(h);
      // With a 26 high top strip, turning 240 by 320 into 320 by 240 takes a window from (0, 26,
      // 240, 320) to (0, 26, 320, 240). Windows matching neither old rectangle keep theirs and are
      // only notified.
      if ((w->style & WS_MAXIMIZE) || Same(w->rect, oldWork)) {
        fits.emplace_back(h, newWork);
      } else if (Same(w->rect, oldScreen)) {
        fits.emplace_back(h, newScreen);
      }
    }
  }
  for (const auto& [h, r] : fits) {
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // From the top down: the shell's bars and panels lie above the windows they serve.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    NotifyWindow(*it, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
  }
}

void AnnounceScreenSettings() {
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(kScreenSettingsMessage), 0, 0);
}

LRESULT DefScreenSettingsMessage(HWND, UINT msg, WPARAM, LPARAM) {
  // Registered messages start at 0xC000, so ordinary ones leave before the name is looked up.
  if (msg < 0xC000) return 0;
  static const UINT message = RegisterWindowMessageW(kScreenSettingsMessage);
  if (msg != message) return 0;
  ScreenSettingsChanged();
  return 1;
}

// Gives null for the arrow, where GetCursor gives the arrow's handle.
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
    // Integer division rounds down: 13 at 128 DPI gives 17.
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
        // Holds back one character, so the zero-filled buffer stays terminated whatever the
        // registry returns.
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
      // uiParam counts bytes, terminator included: "PocketPC" needs 18.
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
  // The name is taken as a number and never dereferenced; the number itself serves as the handle.
  uintptr_t n = (uintptr_t)name;
  if (n == kArrow || n == kWait) return (HCURSOR)n;
  SetLastError(1814L);  // ERROR_RESOURCE_NAME_NOT_FOUND
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  uintptr_t v = (uintptr_t)cursor;
  if (v == kArrow) v = 0;  // the arrow is no cursor at all on a touch screen
  // Swapping in one step gives each of two racing callers the cursor it really replaced.
  uintptr_t old = g_cursor.exchange(v);
  return (HCURSOR)(old ? old : kArrow);
}

HCURSOR GetCursor() {
  uintptr_t v = g_cursor.load();
  return (HCURSOR)(v ? v : kArrow);
}

BOOL SetCursorPos(int x, int y) {
  // The cast of y to 32 unsigned bits keeps a negative y from spreading its sign over x: (5, -1)
  // is stored as 0x00000005FFFFFFFF.
  g_cursorPos.store(((uint64_t)(uint32_t)x << 32) | (uint32_t)y);
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  const uint64_t v = g_cursorPos.load();
  // Going back through int32_t restores negative coordinates.
  point->x = (int32_t)(uint32_t)(v >> 32);
  point->y = (int32_t)(uint32_t)v;
  return TRUE;
}
