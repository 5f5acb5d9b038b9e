// The home-screen item's state shared by the host's window thread and the panel builder thread,
// in one object that holds each part with what guards it: its windows, its view, the requests
// to the builder, its options, its touch targets and its alerts.
#pragma once

#include <atomic>
#include <functional>

#include "core/drawing/TouchTarget.h"
#include "core/notifications/NotificationEvents.h"
#include "core/signalling/Guarded.h"
#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"
#include "today/options/TodayItemOptions.h"

// The item's windows: made and forgotten on the window thread, read by the builder.
struct ItemWindows {
  std::atomic<HINSTANCE> instance{nullptr};
  std::atomic<HWND> parent{nullptr};
  std::atomic<HWND> item{nullptr};
  // The hidden top-level window that receives the suite's broadcasts.
  std::atomic<HWND> topLevel{nullptr};
};

// What the window thread and the builder both read and write about the item as shown; each a
// whole value of its own, so none needs a lock.
struct ItemView {
  // The height the host is to give the item, and whether it has still to ask for it.
  std::atomic<int> height{30};
  std::atomic<bool> resizePending{false};
  std::atomic<bool> selected{false};
  // The skin object that has the keyboard focus (-1 for none): the window thread moves it, the
  // builder draws it.
  std::atomic<int> focusedObject{-1};
  // Where the display bitmap is painted during a slide; the builder holds a finished panel back
  // while a slide is under way.
  std::atomic<int> slideOffsetX{0};
  std::atomic<int> slideOffsetY{0};
  // The home screen's text colour, which panels are drawn in unless the user chose a colour.
  std::atomic<COLORREF> textColour{0};
  // The item asks the home screen for its colours again at its next paint (cleared by a load).
  std::atomic<bool> hostColoursRead{false};
  // The update-status icon's busy phase: 0 not updating, 1 updating (icon shown), 2 updating with
  // the icon blinked off.
  std::atomic<int> busyPhase{0};
};

// The hand-over from the window thread to the builder: requests the window thread sets and the
// builder takes at its next pass, and the builder's answer that a panel exists. Whole flags,
// re-read on every pass.
struct BuilderRequests {
  // The builder runs while this is set; its waits read it too.
  CStopFlag running;
  // The builder's waits end early when this is set (a quit or shut-down message was seen).
  CStopFlag quit;
  std::atomic<bool> panelReady{false};
  std::atomic<bool> newData{false};
  std::atomic<bool> reloadConfiguration{false};
  std::atomic<bool> defaultLocationChanged{false};
  std::atomic<bool> redraw{false};
  std::atomic<bool> completeRedraw{true};
  // The tab bar's dirty mark (the tab bar itself is drawn with the panels).
  std::atomic<bool> tabBarDirty{true};
};

// The item window's own state, on the host's window thread only: the host's colours, the pen's
// last press, the slide animation, the busy blink, the clock tick and the timers.
struct ItemWindowState {
  COLORREF highlightColour = 0;
  COLORREF highlightedTextColour = 0;
  bool defaultHighlightUsed = false;
  LPARAM lastMoveParam = 0;
  LPARAM lastSizeParam = 0;
  SIZE lastScreenSize{};
  RECT clientRect{};
  POINT pressPoint{};
  DWORD pressTick = 0;
  bool contextMenuShown = false;
  POINT slideStep{};
  bool animating = false;
  bool overlaysShown = true;
  SYSTEMTIME lastUpdatingTime{};
  // The busy state watches the updater from its start (or its first "Updating") until it ends:
  // when, and whether its marker has been seen since.
  bool watchingUpdater = false;
  bool updaterSeen = false;
  SYSTEMTIME watchingSince{};
  SYSTEMTIME lastLocalTime{};
  bool extraHeight = false;
  // Timers running on the item window, by their ids.
  bool busyTimer = false;
  bool rotationTimer = false;
  bool extraHeightTimer = false;
  bool slideTimer = false;
  bool orientationTimer = false;
};

// The item's state, one object for as long as the item is loaded. The window thread's own part
// (window) is its alone; the rest is shared with the builder, each part guarded by its own
// means: whole atomic values, or a lock that comes with what it guards. The locks are taken in
// the order options, touch, the panels' (builder/TodayPanels), the status icon's cache, the
// location list's; or the panels', alerts. A thread that holds a later lock reads the options only
// when it took their lock first.
class CTodayItemState {
 public:
  CTodayItemState() = default;
  CTodayItemState(const CTodayItemState&) = delete;
  CTodayItemState& operator=(const CTodayItemState&) = delete;

  ItemWindows windows;
  ItemView view;
  BuilderRequests requests;
  ItemWindowState window;
  // The options as the item uses them, with the skin layout they own. Reached only under their
  // own lock, the first in the order: the builder holds it for a whole reload and a whole build
  // pass, so a reader on the window thread never sees options or a skin half loaded, and a skin
  // swapped from a menu or a tap never changes under a pass that draws it.
  CGuarded<CTodayItemOptions> options;
  // The touch targets of the shown panel (and, by the same lock, the skin layout's objects that
  // the builder draws and the window thread presses).
  CGuarded<CTouchTargetList> touch;
  // The notification events the alert overlay shows.
  CGuarded<CNotificationEvents> alerts;
};

// The item's one state object.
[[nodiscard]] CTodayItemState& TodayItem();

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
