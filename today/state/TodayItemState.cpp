#include "today/state/TodayItemState.h"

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

namespace {
std::atomic<bool> g_tabBarDirty{true};
}  // namespace

void MarkTabBarDirty() { g_tabBarDirty = true; }

bool TakeTabBarDirty() { return g_tabBarDirty.exchange(false); }

void StartRotationTimer() {
  if (HWND item = g_hwndTodayItem) PostMessageW(item, WM_TODAY_ROTATION, 1, 0);
}

void StopRotationTimer() {
  if (HWND item = g_hwndTodayItem) PostMessageW(item, WM_TODAY_ROTATION, 0, 0);
}
