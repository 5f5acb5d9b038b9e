// The item's panel bitmaps. The builder composes everything off the screen: the background (the
// home screen's watermark under the item, fetched on the window thread), the cached panel (the
// background with the selected location's skin drawn over it), the alert overlay and the display
// bitmap (the cached panel with the tab bar), which the window thread only copies to the screen.
// Every bitmap is made, swapped, freed and painted under the panels' lock, which comes with them.
#pragma once

#include <functional>
#include <vector>

#include "platform/draw/gdi.h"
#include "today/list/TodayLocationList.h"

struct TodayTabColours;

// One build pass for the selected location (builder thread, with touch locked); false when
// nothing could be built yet (no client area, or the background is still to be fetched).
bool BuildPanels();
// Fetches the watermark under the item window into the background bitmap (window thread).
void BuildBackground();
// Deletes every panel bitmap.
void FreePanels();
// Runs work with the panels locked: no panel is composed or painted meanwhile.
void WithPanelsLocked(const std::function<void()>& work);
[[nodiscard]] bool HasCachedPanel();
[[nodiscard]] bool DisplayBitmapSize(SIZE* size);
// The location the cached panel was built for; -1 before the first.
[[nodiscard]] int PanelBuiltFor();
// The item height the last cached panel needs; 0 before the first.
[[nodiscard]] int NeededItemHeight();

// What a paint of the item draws over the client area.
struct PanelPaint {
  RECT client{};
  POINT slideOffset{};
  bool overlaysShown = true;
  // The status icon over the panel (with overlays): the location it tells of, whether it is
  // highlighted (the focus rests on it) and in which colour.
  bool statusIcon = false;
  int location = -1;
  bool statusSelected = false;
  COLORREF highlight = 0;
};
// Paints the display bitmap (and during a slide the background where the panel has left, and
// the alert overlay and the status icon when overlays are shown); false when there is no
// display bitmap yet.
bool PaintPanels(HDC dc, const PanelPaint& paint);

// The notification event in the overlay, -1 when none.
[[nodiscard]] int ShownAlertEventId();
// A tap on the overlay: deletes its event and drops the overlay; false when none was shown.
bool DismissAlertOverlay();
// A new set of notification events: the overlay is built again at the next pass.
void DropAlertOverlay();

// The tabs of the item's one tab bar; the builder gives them after each load of the location list.
void SetTabLabels(const std::vector<today::TabLabel>& labels);
// The home screen's colours for the next renders of the strip (window thread).
void SetTabBarColours(const TodayTabColours& colours);
// The location of the tab under a client point of the shown panel; false when it has no tab bar
// or no tab lies there.
[[nodiscard]] bool TabBarHit(POINT client, int* location);
