#include "today/state/TodayItemState.h"

#include <mutex>

HINSTANCE g_hTodayInstance = nullptr;
HWND g_hwndTodayParent = nullptr;
std::atomic<HWND> g_hwndTodayItem{nullptr};
HWND g_hwndTopLevel = nullptr;
std::atomic<int> g_TodayItemHeight{30};
std::atomic<bool> g_ResizePending{false};
std::atomic<bool> g_ItemSelected{false};
CRITICAL_SECTION g_PanelLock;
CRITICAL_SECTION g_TouchLock;
CRITICAL_SECTION g_AlertLock;
CTouchTargetList g_TouchAreas;
CNotificationEvents g_TodayNotificationEvents;
std::atomic<int> g_FocusedObject{-1};
std::atomic<int> g_SlideOffsetX{0};
std::atomic<int> g_SlideOffsetY{0};
std::atomic<COLORREF> g_TodayTextColour{0};

namespace {
std::atomic<bool> g_tabBarDirty{true};
std::mutex g_clockLock;
ItemClock g_clock;
}  // namespace

void MarkTabBarDirty() { g_tabBarDirty = true; }

bool TakeTabBarDirty() { return g_tabBarDirty.exchange(false); }

void StartRotationTimer() {
  if (HWND item = g_hwndTodayItem) PostMessageW(item, WM_TODAY_ROTATION, 1, 0);
}

void StopRotationTimer() {
  if (HWND item = g_hwndTodayItem) PostMessageW(item, WM_TODAY_ROTATION, 0, 0);
}

void SetItemClock(const ItemClock& clock) {
  std::lock_guard<std::mutex> g(g_clockLock);
  g_clock = clock;
}

void ItemUtcNow(SYSTEMTIME* now) {
  std::function<void(SYSTEMTIME*)> f;
  {
    std::lock_guard<std::mutex> g(g_clockLock);
    f = g_clock.utcNow;
  }
  if (f) f(now);
  else GetSystemTime(now);
}

DWORD ItemTicks() {
  std::function<DWORD()> f;
  {
    std::lock_guard<std::mutex> g(g_clockLock);
    f = g_clock.ticks;
  }
  return f ? f() : GetTickCount();
}
