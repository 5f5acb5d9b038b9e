#include "today/builder/TodayPanels.h"

#include <atomic>

#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/signalling/AutoLock.h"
#include "platform/today/today_item.h"
#include "skin/layout/SkinLayout.h"
#include "skin/paint/DisplayCustomView.h"
#include "today/builder/PanelBuilder.h"
#include "today/state/TodayItemState.h"
#include "today/options/NimbovaTodayScreenOptions.h"

namespace {

// A memory DC with its own bitmap.
struct PanelBitmap {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  SIZE size{};

  bool Make(int cx, int cy) {
    Free();
    dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    bitmap = CreateCompatibleBitmap(screen, cx, cy);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap) {
      Free();
      return false;
    }
    old = SelectObject(dc, bitmap);
    // Texts are drawn over the watermark: a DC's opaque default would put boxes behind them.
    SetBkMode(dc, TRANSPARENT);
    size = SIZE{cx, cy};
    return true;
  }
  void Free() {
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    dc = nullptr;
    bitmap = nullptr;
    old = nullptr;
    size = SIZE{};
  }
  [[nodiscard]] bool Exists() const { return dc != nullptr; }
};

PanelBitmap g_Background;
PanelBitmap g_Display;
std::atomic<int> g_PanelLocation{-1};

RECT ItemClient() {
  RECT rc{};
  if (HWND item = g_hwndTodayItem) GetClientRect(item, &rc);
  return rc;
}

}  // namespace

void BuildBackground() {
  RECT rc = ItemClient();
  if (rc.right <= 0 || rc.bottom <= 0) return;
  CAutoLock lock(&g_PanelLock);
  if (!g_Background.Make(rc.right, rc.bottom)) return;
  TODAYDRAWWATERMARKINFO info{g_Background.dc, rc, g_hwndTodayItem};
  if (!g_hwndTodayParent || !SendMessageW(g_hwndTodayParent, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info))) {
    FillRect(g_Background.dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  }
  g_CompleteRedrawRequested = true;
}

bool BuildPanels() {
  CAutoLock touch(&g_TouchLock);
  RECT client = ItemClient();
  if (client.right <= 0) return false;
  int location = g_CurrentSelectedCity;
  bool resized = false;
  {
    CAutoLock panels(&g_PanelLock);
    if (!g_Background.Exists() || g_Background.size.cx != client.right || g_Background.size.cy != client.bottom) {
      // The watermark is the window thread's to fetch: asking the host from here could wait for
      // a thread that waits for this one's lock.
      PostMessageW(g_hwndTodayItem, WM_TODAY_NEED_BACKGROUND, 0, 0);
      return false;
    }
    g_CompleteRedrawRequested = false;
    if (!g_Display.Make(client.right, client.bottom)) return false;
    BitBlt(g_Display.dc, 0, 0, client.right, client.bottom, g_Background.dc, 0, 0, SRCCOPY);
    CSkinLayout* layout = g_TodayScreenOptions.SkinLayout();
    RECT tabs{}, panel{};
    g_TodayScreenOptions.GetPanelRects(0, 0, client.right, RECT{0, 0, g_HighResScreen ? 32 : 16, 0}, &tabs, &panel);
    if (layout) {
      if (!layout->IsLoaded()) (void)layout->LoadSkin(panel, g_HighResScreen, false, false, false);
      SkinPaintRequest request;
      request.dc = g_Display.dc;
      request.rect = panel;
      request.hiRes = g_HighResScreen;
      request.location = GetLocation(location);
      request.targets = &g_TouchAreas;
      DisplayCustomView(layout, request);
    }
    g_PanelLocation = location;
    g_RedrawRequested = false;
    g_PanelReady = true;
    int needed = g_TodayScreenOptions.GetItemHeight(location);
    if (needed > 0 && needed != g_TodayItemHeight) {
      g_TodayItemHeight = needed;
      g_ResizePending = true;
      resized = true;
    }
  }
  PostMessageW(g_hwndTodayItem, WM_TODAY_PANEL_FINISHED, resized ? 1 : 0, 0);
  return true;
}

void FreePanels(bool lock) {
  CAutoLock panels(&g_PanelLock, lock);
  g_Display.Free();
  g_Background.Free();
  g_PanelLocation = -1;
}

bool HasCachedPanel() {
  CAutoLock panels(&g_PanelLock);
  return g_Display.Exists();
}

bool DisplayBitmapSize(SIZE* size) {
  CAutoLock panels(&g_PanelLock);
  *size = g_Display.size;
  return g_Display.Exists();
}

int PanelBuiltFor() { return g_PanelLocation; }

bool PaintDisplayBitmap(HDC dc) {
  CAutoLock panels(&g_PanelLock);
  if (!g_Display.Exists()) return false;
  BitBlt(dc, 0, 0, g_Display.size.cx, g_Display.size.cy, g_Display.dc, 0, 0, SRCCOPY);
  return true;
}
