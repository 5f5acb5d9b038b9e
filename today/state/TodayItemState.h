// The home-screen item's module-level state: its windows, its height, its selection and its
// three locks, shared by the host's window thread and the panel builder thread. The locks are
// taken in the order g_TouchLock, g_PanelLock, the location list's; or g_PanelLock, g_AlertLock.
#pragma once

#include <atomic>
#include <functional>

#include "core/drawing/TouchTarget.h"
#include "core/notifications/NotificationEvents.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

extern HINSTANCE g_hTodayInstance;
extern HWND g_hwndTodayParent;
extern std::atomic<HWND> g_hwndTodayItem;
extern HWND g_hwndTopLevel;
extern std::atomic<int> g_TodayItemHeight;
extern std::atomic<bool> g_ResizePending;
extern std::atomic<bool> g_ItemSelected;
extern CRITICAL_SECTION g_PanelLock;
extern CRITICAL_SECTION g_TouchLock;
extern CRITICAL_SECTION g_AlertLock;
extern CTouchTargetList g_TouchAreas;
extern CNotificationEvents g_TodayNotificationEvents;
// The skin object that has the keyboard focus (-1 for none): the window thread moves it, the
// builder draws it.
extern std::atomic<int> g_FocusedObject;
// Where the display bitmap is painted during a slide; the builder holds a finished panel back
// while a slide is under way.
extern std::atomic<int> g_SlideOffsetX;
extern std::atomic<int> g_SlideOffsetY;
// The home screen's text colour, which panels are drawn in unless the user chose a colour.
extern std::atomic<COLORREF> g_TodayTextColour;

// Messages the builder posts to the item window, which acts on them on its own thread.
inline constexpr UINT WM_TODAY_PANEL_FINISHED = WM_APP + 0x101;  // repaint, maybe a new height
inline constexpr UINT WM_TODAY_NEED_BACKGROUND = WM_APP + 0x102;  // the home screen's watermark
inline constexpr UINT WM_TODAY_ROTATION = WM_APP + 0x103;         // wParam 1 start, 0 stop

// The item window's timers.
inline constexpr UINT_PTR kBusyTimer = 123;
inline constexpr UINT_PTR kRotationTimer = 125;
inline constexpr UINT_PTR kPopupGuardTimer = 128;
inline constexpr UINT_PTR kExtraHeightTimer = 129;
inline constexpr UINT_PTR kSlideTimer = 131;
inline constexpr UINT_PTR kOrientationTimer = 132;

// The tab bar's dirty mark (the tab bar itself is drawn with the panels).
void MarkTabBarDirty();
[[nodiscard]] bool TakeTabBarDirty();
// The rotation timer lives on the item window; any thread may start or stop it.
void StartRotationTimer();
void StopRotationTimer();

// The clock the item window reads (UTC time and the tick count); tests drive their own.
struct ItemClock {
  std::function<void(SYSTEMTIME*)> utcNow;
  std::function<DWORD()> ticks;
};
void SetItemClock(const ItemClock& clock);
void ItemUtcNow(SYSTEMTIME* now);
[[nodiscard]] DWORD ItemTicks();
