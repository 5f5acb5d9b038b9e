// The home-screen item's update-status and settings icon: a small picture in a corner of the
// item saying whether the selected location's data is up to date, out of date or being fetched,
// and opening the settings when tapped. By default a square at the left of the tab bar with the
// icon folder's "default" pictures; a skin's ;SETTINGS button places it and gives its own
// pictures per state. A cached bitmap keeps the item's repaints cheap. The size and rectangles
// are the core library's (StatusIconPlace(): the icon's size and rectangle, and the box rectangle
// as the default touch rectangle), as is the update stage (GetUpdateStage); only the item draws
// through them here.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

namespace today {

enum StatusIconState { kStatusUpdated = 0, kStatusUpdating = 1, kStatusOutdated = 2 };

// Recomputes the icon's rectangle and size (moved to 0, 0 first with reset) and the default
// touch rectangle; marks the cache stale.
void UpdateStatusIconRect(bool reset);
// The picture of a state: the skin's slot (its built-in number, else its file) or the default
// file of the icon folder with its built-in number. The default for the updated or outdated
// state sets the update stage back to 0.
void GetUpdateStatusIconFile(int state, int* builtIn, std::u16string* file);
// Draws the icon of the location's state (or of the busy phase) centred in the rectangle, with
// the separator lines along its right and bottom edges when asked.
void DrawUpdateStatusIcon(HDC dc, int location, int busyPhase, bool separator, const RECT& rect);
// Draws the icon at origin + rect through the cache: over the background's pixels under the
// rectangle (or the highlight colour when the item is selected), made again only when an input
// changed. Without a background it draws straight onto the DC. An empty rect means the icon's.
void DrawStatusIconCached(HDC dc, HDC background, POINT origin, const RECT& rect, int location, bool selected,
                          bool separator, COLORREF highlight);
void InvalidateStatusIconCache();
// At the item's shut-down, with its other bitmaps.
void FreeStatusIconCache();

}  // namespace today
