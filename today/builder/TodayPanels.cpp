#include "today/builder/TodayPanels.h"

#include <atomic>
#include <memory>

#include "core/base/LogSink.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/notifications/NotificationEvents.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "platform/today/today_item.h"
#include "skin/layout/SkinLayout.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/PanelDrawing.h"
#include "today/list/TodayLocationList.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"
#include "today/statusicon/UpdateStatusIcon.h"
#include "today/tabbar/TodayTabBar.h"

namespace {

// The fill of a panel made before the watermark could be had.
constexpr COLORREF kNoBackgroundFill = RGB(192, 192, 255);

std::unique_ptr<TMyHdc> g_BackgroundBitmap;
std::unique_ptr<TMyHdc> g_CachedPanel;
std::unique_ptr<TMyHdc> g_DisplayBitmap;
std::unique_ptr<TMyHdc> g_PreviousDisplay;
std::unique_ptr<TMyHdc> g_AlertOverlay;
std::unique_ptr<TMyHdc> g_PreviousOverlay;
std::atomic<int> g_DrawnLocation{-1};
std::atomic<int> g_NeededHeight{0};
std::atomic<int> g_ShownAlertEventId{-1};
bool g_TabBarDrawn = false;
// The tab bar and what its renders need, under g_PanelLock.
CTodayTabBar g_TabBar;
RECT g_TabBarRect{};
TodayTabColours g_TabColours;
// The status icon's rectangle when the shown display bitmap was made.
RECT g_ShownStatusRect{};

RECT ItemClient() {
  RECT rc{};
  if (HWND item = g_hwndTodayItem) GetClientRect(item, &rc);
  return rc;
}

std::unique_ptr<TMyHdc> MakeBitmap(HDC reference, int cx, int cy) {
  auto bitmap = std::make_unique<TMyHdc>();
  if (!bitmap->Init(reference, cx, cy, false, 0)) return nullptr;
  // Texts are drawn over the watermark: a DC's opaque default would put boxes behind them.
  SetBkMode(bitmap->GetDC(), TRANSPARENT);
  return bitmap;
}

bool Exists(const std::unique_ptr<TMyHdc>& bitmap) { return bitmap && bitmap->GetDC(); }

// The background goes when the item's size changed; the window thread fetches a new one.
void CheckBackgroundSize(const RECT& client) {
  if (!Exists(g_BackgroundBitmap)) return;
  if (g_BackgroundBitmap->GetWidth() == client.right - client.left &&
      g_BackgroundBitmap->GetHeight() == client.bottom - client.top) {
    return;
  }
  g_BackgroundBitmap.reset();
  RequestRedraw(false);
}

void BuildAlertOverlay(HDC dc, const RECT& client) {
  CAutoLock alerts(&g_AlertLock);
  CNotificationEvent* event = g_TodayNotificationEvents.GetNextEvent();
  if (!event || (ReadNotificationOptions() & NV_NOTIFY_SHELL) != 0) {
    g_ShownAlertEventId = -1;
    g_AlertOverlay.reset();
    return;
  }
  g_ShownAlertEventId = event->m_Id;
  std::unique_ptr<TMyHdc> overlay =
      g_TodayNotificationEvents.DrawEvent(dc, client.left, client.top, client.right, client.bottom, event->m_Id);
  g_PreviousOverlay = std::move(g_AlertOverlay);
  g_AlertOverlay = std::move(overlay);
  g_TouchAreas.Clear();
  RECT all{client.left - ScaleX(20), client.top - ScaleY(20), client.right + ScaleX(20), client.bottom + ScaleY(20)};
  (void)g_TouchAreas.AddTarget(all, event->m_lParam, event->m_Key, event->m_Number3, event->m_Number4, event->m_Id,
                               true, true, 0, false, SharedString());
}

// The cached panel for the location; false when no bitmap could be made.
bool CreateCachedDisplay(HDC reference, const RECT& client, int location) {
  const int cx = client.right - client.left, cy = client.bottom - client.top;
  g_CachedPanel.reset();
  std::unique_ptr<TMyHdc> panel = MakeBitmap(reference, cx, cy);
  if (!panel) {
    LogMessage(u"CreateCachedDisplay *** FAILED TO CREATE NEW PANEL!");
    return false;
  }
  if (IsLocationEnabled(location, false)) {
    RECT area{0, 0, cx, cy};
    CSkinLayout* layout = g_TodayScreenOptions.SkinLayout();
    if (layout && !layout->IsLoaded()) {
      LogMessage(u"CreateCachedDisplay - InitializeSkin");
      (void)layout->LoadSkin(area, ScreenDpi().highRes, false, false, false);
      // The tab bar's height may have changed with the skin, and the icon sits in its corner.
      today::UpdateStatusIconRect(true);
    }
    g_TabBarDrawn = g_TodayScreenOptions.DrawTabs;
    g_NeededHeight = g_TodayScreenOptions.GetItemHeight(location);
    if (Exists(g_BackgroundBitmap)) {
      BitBlt(panel->GetDC(), 0, 0, cx, cy, g_BackgroundBitmap->GetDC(), 0, 0, SRCCOPY);
    } else {
      (void)panel->Fill(kNoBackgroundFill);
    }
    SetBkMode(panel->GetDC(), TRANSPARENT);
    COLORREF colour = g_TodayScreenOptions.EnableCustomFontColour ? g_TodayScreenOptions.FontColour
                                                                   : g_TodayTextColour.load();
    COLORREF old = SetTextColor(panel->GetDC(), colour);
    {
      CLocationListLock lock;
      if (GetLocation(location)) {
        ComposeLocationPanel(panel->GetDC(), area, location, g_TabBarDrawn, &g_TouchAreas);
        g_DrawnLocation = location;
      } else {
        LogMessage(u"CreateCachedDisplay - invalid location");
      }
    }
    SetTextColor(panel->GetDC(), old);
  } else if (Exists(g_BackgroundBitmap)) {
    BitBlt(panel->GetDC(), 0, 0, cx, cy, g_BackgroundBitmap->GetDC(), 0, 0, SRCCOPY);
    g_DrawnLocation = location;
  }
  g_CachedPanel = std::move(panel);
  g_RedrawRequested = false;
  return true;
}

// The tab strip over the panel, rendered again only when it is stale (always with force);
// called under g_PanelLock.
void RenderTabBarForPanel(TMyHdc* bitmap, const RECT& client, int location, bool force) {
  if (TakeTabBarDirty() || force) g_TabBar.MarkDirty();
  if (!bitmap || !bitmap->GetDC() || !g_TabBarDrawn) return;
  if (g_TabBarRect.left == 0 && g_TabBarRect.right == 0) return;
  {
    CLocationListLock lock;
    if (!IsLocationEnabled(location, false)) return;
  }
  TodayTabColours colours = g_TabColours;
  g_TabBar.Render(bitmap->GetDC(), client, g_TabBarRect, location, g_ItemSelected, g_TodayScreenOptions.TabTextStyle,
                  g_TodayScreenOptions.DigitalClockTextStyle, g_TodayScreenOptions.TabFillOpacity,
                  g_TodayScreenOptions.TabFillColour, &colours);
}

// The new display bitmap from the cached panel; false when there is nothing to show.
bool FinishPanel(int location) {
  CAutoLock panels(&g_PanelLock);
  TMyHdc* source = Exists(g_CachedPanel) ? g_CachedPanel.get() : g_BackgroundBitmap.get();
  if (!source || !source->GetDC()) return false;
  std::unique_ptr<TMyHdc> display = MakeBitmap(source->GetDC(), source->GetWidth(), source->GetHeight());
  if (!display) return false;
  BitBlt(display->GetDC(), 0, 0, source->GetWidth(), source->GetHeight(), source->GetDC(), 0, 0, SRCCOPY);
  {
    CLocationListLock lock;
    if (g_TabBarDrawn && IsLocationEnabled(location, false)) g_TabBar.Draw(display->GetDC(), g_TabBarRect, location);
  }
  g_ShownStatusRect = StatusIconPlace().Lock()->iconRect;
  g_PreviousDisplay = std::move(g_DisplayBitmap);
  g_DisplayBitmap = std::move(display);
  g_PanelReady = true;
  return true;
}

// The icon sits in the tab bar's corner when both are drawn the default way: it then gets the
// tab bar's lines along its edges.
bool StatusIconInTabBarCorner() {
  CSkinLayout* layout = g_TodayScreenOptions.SkinLayout();
  return g_TabBarDrawn && g_TodayScreenOptions.ShowSettingsButton() && StatusIconPlace().Lock()->iconRect.left == 0 &&
         StatusIconPlace().Lock()->iconRect.top == 0 && layout && layout->IsLoaded();
}

// Under g_PanelLock, over a shown display bitmap.
void PaintStatusIcon(HDC dc, const PanelPaint& paint) {
  const RECT& r = g_ShownStatusRect;
  if (r.left < 0 || r.top < 0 || r.right > g_DisplayBitmap->GetWidth() || r.bottom > g_DisplayBitmap->GetHeight()) {
    return;
  }
  {
    CLocationListLock lock;
    if (!IsLocationEnabled(paint.location, false) || !GetLocation(paint.location)) return;
  }
  today::DrawStatusIconCached(dc, g_DisplayBitmap->GetDC(), POINT{paint.client.left, paint.client.top}, r,
                              paint.location, paint.statusSelected, StatusIconInTabBarCorner(), paint.highlight);
}

}  // namespace

void BuildBackground() {
  RECT rc = ItemClient();
  if (rc.right <= 0 || rc.bottom <= 0) return;
  LogMessage(u"Generating cached background display size %d %d", (int)rc.right, (int)rc.bottom);
  HDC screen = GetDC(nullptr);
  std::unique_ptr<TMyHdc> background = MakeBitmap(screen, rc.right, rc.bottom);
  ReleaseDC(nullptr, screen);
  if (!background) return;
  TODAYDRAWWATERMARKINFO info{background->GetDC(), rc, g_hwndTodayItem};
  if (!g_hwndTodayParent ||
      !SendMessageW(g_hwndTodayParent, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info))) {
    FillRect(background->GetDC(), &rc, GetSysColorBrush(COLOR_WINDOW));
  }
  SetBkMode(background->GetDC(), TRANSPARENT);
  {
    CAutoLock panels(&g_PanelLock);
    g_BackgroundBitmap = std::move(background);
  }
  g_CompleteRedrawRequested = false;
  RequestRedraw(false);
}

bool BuildPanels() {
  CAutoLock touch(&g_TouchLock);
  HWND item = g_hwndTodayItem;
  if (!item) return false;
  int location = GetCurrentSelectedCity();
  today::ValidateLocationIndex(&location);
  RECT client = ItemClient();
  if (client.right - client.left < 1 || client.bottom - client.top < 1) {
    g_NeededHeight = g_TodayScreenOptions.GetItemHeight(location);
    PostMessageW(item, WM_TODAY_PANEL_FINISHED, 0, 0);
    Sleep(100);
    return false;
  }
  CSkinLayout* layout = g_TodayScreenOptions.SkinLayout();
  if (layout && !layout->IsLoaded()) g_RedrawRequested = true;
  bool fetchBackground = false;
  {
    CAutoLock panels(&g_PanelLock);
    CheckBackgroundSize(client);
    fetchBackground = g_CompleteRedrawRequested || !Exists(g_BackgroundBitmap);
  }
  if (fetchBackground) {
    // The watermark is the window thread's to fetch: asking the host from here could wait for
    // a thread that waits for this one's lock.
    PostMessageW(item, WM_TODAY_NEED_BACKGROUND, 0, 0);
    return false;
  }
  CheckTemporaryIconSets();
  bool finished = false;
  if (g_PanelReady && !g_RedrawRequested) {
    {
      CAutoLock panels(&g_PanelLock);
      RenderTabBarForPanel(g_CachedPanel.get(), client, location, false);
    }
    finished = FinishPanel(location);
  }
  if (g_RedrawRequested || !g_PanelReady) {
    {
      CAutoLock panels(&g_PanelLock);
      // The window thread may have freed the bitmaps since (the item is going).
      if (!Exists(g_BackgroundBitmap)) return false;
      HDC reference = g_BackgroundBitmap->GetDC();
      if (!CreateCachedDisplay(reference, client, location)) return false;
      BuildAlertOverlay(reference, client);
      RenderTabBarForPanel(g_CachedPanel.get(), client, location, true);
    }
    finished = FinishPanel(location);
  }
  if (finished) PostMessageW(item, WM_TODAY_PANEL_FINISHED, 0, 0);
  return finished;
}

void FreePanels(bool lock) {
  CAutoLock panels(&g_PanelLock, lock);
  g_CachedPanel.reset();
  g_BackgroundBitmap.reset();
  g_DisplayBitmap.reset();
  g_PreviousDisplay.reset();
  g_AlertOverlay.reset();
  g_PreviousOverlay.reset();
  g_TabBar.FreeBitmaps();
  g_TabBarRect = RECT{};
  today::FreeStatusIconCache();
  g_HostColoursRead = false;
  g_DrawnLocation = -1;
  g_NeededHeight = 0;
}

bool HasCachedPanel() {
  CAutoLock panels(&g_PanelLock);
  return Exists(g_DisplayBitmap);
}

bool DisplayBitmapSize(SIZE* size) {
  CAutoLock panels(&g_PanelLock);
  if (!Exists(g_DisplayBitmap)) return false;
  *size = SIZE{g_DisplayBitmap->GetWidth(), g_DisplayBitmap->GetHeight()};
  return true;
}

int PanelBuiltFor() { return g_DrawnLocation; }

int NeededItemHeight() { return g_NeededHeight; }

bool PaintPanels(HDC dc, const PanelPaint& paint) {
  CAutoLock panels(&g_PanelLock);
  if (!Exists(g_DisplayBitmap) || !g_PanelReady) return false;
  const int cx = paint.client.right - paint.client.left, cy = paint.client.bottom - paint.client.top;
  const POINT at{paint.client.left + paint.slideOffset.x, paint.client.top + paint.slideOffset.y};
  SetBkMode(dc, TRANSPARENT);
  if ((paint.slideOffset.x != 0 || paint.slideOffset.y != 0) && Exists(g_BackgroundBitmap)) {
    // The area the sliding panel has left shows the plain background.
    int bx = paint.slideOffset.x > 0 ? at.x - cx : paint.slideOffset.x < 0 ? at.x + cx : at.x;
    int by = paint.slideOffset.y > 0 ? at.y - cy : paint.slideOffset.y < 0 ? at.y + cy : at.y;
    BitBlt(dc, bx, by, cx, cy, g_BackgroundBitmap->GetDC(), 0, 0, SRCCOPY);
  }
  BitBlt(dc, at.x, at.y, cx, cy, g_DisplayBitmap->GetDC(), 0, 0, SRCCOPY);
  if (paint.overlaysShown && paint.statusIcon) PaintStatusIcon(dc, paint);
  if (paint.overlaysShown && Exists(g_AlertOverlay)) {
    BitBlt(dc, paint.client.left + ScaleX(20), paint.client.top + ScaleY(2), g_AlertOverlay->GetWidth(),
           g_AlertOverlay->GetHeight(), g_AlertOverlay->GetDC(), 0, 0, SRCCOPY);
  }
  return true;
}

int ShownAlertEventId() { return g_ShownAlertEventId; }

bool DismissAlertOverlay() {
  CAutoLock panels(&g_PanelLock);
  if (!Exists(g_AlertOverlay)) return false;
  {
    CAutoLock alerts(&g_AlertLock);
    (void)g_TodayNotificationEvents.DeleteEventById(g_ShownAlertEventId);
  }
  g_ShownAlertEventId = -1;
  g_PreviousOverlay = std::move(g_AlertOverlay);
  return true;
}

void DropAlertOverlay() {
  CAutoLock panels(&g_PanelLock);
  g_ShownAlertEventId = -1;
  g_PreviousOverlay = std::move(g_AlertOverlay);
}

CTodayTabBar& ItemTabBar() { return g_TabBar; }

void StoreTabBarRect(const RECT& tabBar) {
  if (!g_TodayScreenOptions.DrawTabs) return;
  if (tabBar.left == g_TabBarRect.left && tabBar.top == g_TabBarRect.top && tabBar.right == g_TabBarRect.right &&
      tabBar.bottom == g_TabBarRect.bottom) {
    return;
  }
  g_TabBar.MarkDirty();
  g_TabBarRect = tabBar;
}

void SetTabBarColours(const TodayTabColours& colours) {
  CAutoLock panels(&g_PanelLock);
  g_TabColours = colours;
}

bool TabBarHit(POINT client, int* location) {
  NV_VERIFY(location != nullptr);
  CAutoLock panels(&g_PanelLock);
  return g_TabBarDrawn && g_TabBar.HitTest(g_TabBarRect, client.x, client.y, location);
}
