// The item's panel bitmaps: the background (the home screen's watermark under the item, fetched
// on the window thread) and the display bitmap, the background with the selected location's
// skin drawn over it by the panel builder. The window thread paints the display bitmap; both
// are guarded by g_PanelLock.
#pragma once

#include "platform/draw/gdi.h"

// One build pass for the selected location (builder thread); false when nothing could be built
// yet (no client area, or the background is still to be fetched).
bool BuildPanels();
// Fetches the watermark under the item window into the background bitmap (window thread).
void BuildBackground();
// Deletes every panel bitmap; with lock, under g_PanelLock.
void FreePanels(bool lock);
[[nodiscard]] bool HasCachedPanel();
[[nodiscard]] bool DisplayBitmapSize(SIZE* size);
// The location the display bitmap shows; -1 before the first.
[[nodiscard]] int PanelBuiltFor();
// Paints the display bitmap into the DC at 0, 0; false when there is none yet.
bool PaintDisplayBitmap(HDC dc);
