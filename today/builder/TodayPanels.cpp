#include "today/builder/TodayPanels.h"

#include <atomic>
#include <memory>
#include <optional>

#include "core/base/LogSink.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/notifications/NotificationEvents.h"
#include "core/signalling/Guarded.h"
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

// The panel's drawn state: the bitmaps, the tab bar with what its renders need, and the status
// icon's rectangle when the shown display bitmap was made. Only under its lock.
struct PanelState {
  std::unique_ptr<TMyHdc> background;
  std::unique_ptr<TMyHdc> cached;
  std::unique_ptr<TMyHdc> display;
  std::unique_ptr<TMyHdc> previousDisplay;
  std::unique_ptr<TMyHdc> alertOverlay;
  std::unique_ptr<TMyHdc> previousOverlay;
  bool tabBarDrawn = false;
  CTodayTabBar tabBar;
  RECT tabBarRect{};
  TodayTabColours tabColours;
  RECT shownStatusRect{};
};

// The panels, for as long as the item is loaded: the drawn state with its lock, and what the
// window thread asks of the last pass without waiting for a pass under way.
struct ItemPanels {
  CGuarded<PanelState> drawn;
  std::atomic<int> drawnLocation{-1};
  std::atomic<int> neededHeight{0};
  std::atomic<int> shownAlertEventId{-1};
};

ItemPanels& Panels() {
  static ItemPanels panels;
  return panels;
}

RECT ItemClient() {
  RECT rc{};
  if (HWND item = TodayItem().windows.item) GetClientRect(item, &rc);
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
void CheckBackgroundSize(PanelState& p, const RECT& client) {
  if (!Exists(p.background)) return;
  if (p.background->GetWidth() == client.right - client.left &&
      p.background->GetHeight() == client.bottom - client.top) {
    return;
  }
  p.background.reset();
  RequestRedraw(false);
}

void BuildAlertOverlay(PanelState& p, CTouchTargetList& targets, HDC dc, const RECT& client) {
  auto events = TodayItem().alerts.Lock();
  CNotificationEvent* event = events->GetNextEvent();
  if (!event || (ReadNotificationOptions() & NV_NOTIFY_SHELL) != 0) {
    Panels().shownAlertEventId = -1;
    p.alertOverlay.reset();
    return;
  }
  Panels().shownAlertEventId = event->m_Id;
  std::unique_ptr<TMyHdc> overlay =
      events->DrawEvent(dc, client.left, client.top, client.right, client.bottom, event->m_Id);
  p.previousOverlay = std::move(p.alertOverlay);
  p.alertOverlay = std::move(overlay);
  targets.Clear();
  RECT all{client.left - ScaleX(20), client.top - ScaleY(20), client.right + ScaleX(20), client.bottom + ScaleY(20)};
  (void)targets.AddTarget(all, event->m_lParam, event->m_Key, event->m_Number3, event->m_Number4, event->m_Id,
                          true, true, 0, false, SharedString());
}

// A new tab bar rectangle makes the strip stale.
void StoreTabBarRect(PanelState& p, const RECT& tabBar) {
  if (tabBar.left == p.tabBarRect.left && tabBar.top == p.tabBarRect.top && tabBar.right == p.tabBarRect.right &&
      tabBar.bottom == p.tabBarRect.bottom) {
    return;
  }
  p.tabBar.MarkDirty();
  p.tabBarRect = tabBar;
}

// The cached panel for the location; false when no bitmap could be made.
bool CreateCachedDisplay(PanelState& p, CTouchTargetList& targets, HDC reference, const RECT& client, int location) {
  CTodayItemState& item = TodayItem();
  auto options = item.options.Lock();
  const int cx = client.right - client.left, cy = client.bottom - client.top;
  p.cached.reset();
  std::unique_ptr<TMyHdc> panel = MakeBitmap(reference, cx, cy);
  if (!panel) {
    LogMessage(u"CreateCachedDisplay *** FAILED TO CREATE NEW PANEL!");
    return false;
  }
  if (IsLocationEnabled(location, false)) {
    RECT area{0, 0, cx, cy};
    CSkinLayout* layout = options->SkinLayout();
    if (layout && !layout->IsLoaded()) {
      LogMessage(u"CreateCachedDisplay - InitializeSkin");
      (void)layout->LoadSkin(area, ScreenDpi().highRes, false, false, false);
      // The tab bar's height may have changed with the skin, and the icon sits in its corner.
      today::UpdateStatusIconRect(true);
    }
    p.tabBarDrawn = options->DrawTabs;
    if (Exists(p.background)) {
      BitBlt(panel->GetDC(), 0, 0, cx, cy, p.background->GetDC(), 0, 0, SRCCOPY);
    } else {
      (void)panel->Fill(kNoBackgroundFill);
    }
    SetBkMode(panel->GetDC(), TRANSPARENT);
    COLORREF colour = options->EnableCustomFontColour ? options->FontColour : item.view.textColour.load();
    COLORREF old = SetTextColor(panel->GetDC(), colour);
    {
      CLocationListLock lock;
      if (GetLocation(location)) {
        std::optional<RECT> tabBar;
        (void)ComposeLocationPanel(panel->GetDC(), area, location, &tabBar, &targets);
        if (tabBar) StoreTabBarRect(p, *tabBar);
        Panels().drawnLocation = location;
      } else {
        LogMessage(u"CreateCachedDisplay - invalid location");
      }
    }
    SetTextColor(panel->GetDC(), old);
    // After the paint: a skin without a height of its own is as high as it drew.
    Panels().neededHeight = options->GetItemHeight(location);
  } else if (Exists(p.background)) {
    BitBlt(panel->GetDC(), 0, 0, cx, cy, p.background->GetDC(), 0, 0, SRCCOPY);
    Panels().drawnLocation = location;
  }
  p.cached = std::move(panel);
  item.requests.redraw = false;
  return true;
}

// The tab strip over the panel, rendered again only when it is stale (always with force).
void RenderTabBarForPanel(PanelState& p, TMyHdc* bitmap, const RECT& client, int location, bool force) {
  CTodayItemState& item = TodayItem();
  if (item.requests.tabBarDirty.exchange(false) || force) p.tabBar.MarkDirty();
  if (!bitmap || !bitmap->GetDC() || !p.tabBarDrawn) return;
  if (p.tabBarRect.left == 0 && p.tabBarRect.right == 0) return;
  {
    CLocationListLock lock;
    if (!IsLocationEnabled(location, false)) return;
  }
  TodayTabColours colours = p.tabColours;
  auto options = item.options.Lock();
  p.tabBar.Render(bitmap->GetDC(), client, p.tabBarRect, location, item.view.selected, options->TabTextStyle,
                  options->DigitalClockTextStyle, options->TabFillOpacity, options->TabFillColour, &colours);
}

// The new display bitmap from the cached panel; false when there is nothing to show.
bool FinishPanel(int location) {
  auto p = Panels().drawn.Lock();
  TMyHdc* source = Exists(p->cached) ? p->cached.get() : p->background.get();
  if (!source || !source->GetDC()) return false;
  std::unique_ptr<TMyHdc> display = MakeBitmap(source->GetDC(), source->GetWidth(), source->GetHeight());
  if (!display) return false;
  BitBlt(display->GetDC(), 0, 0, source->GetWidth(), source->GetHeight(), source->GetDC(), 0, 0, SRCCOPY);
  {
    CLocationListLock lock;
    if (p->tabBarDrawn && IsLocationEnabled(location, false)) p->tabBar.Draw(display->GetDC(), p->tabBarRect, location);
  }
  p->shownStatusRect = StatusIconPlace().Lock()->iconRect;
  p->previousDisplay = std::move(p->display);
  p->display = std::move(display);
  TodayItem().requests.panelReady = true;
  return true;
}

// The icon sits in the tab bar's corner when both are drawn the default way: it then gets the
// tab bar's lines along its edges.
bool StatusIconInTabBarCorner(const PanelState& p) {
  auto options = TodayItem().options.Lock();
  CSkinLayout* layout = options->SkinLayout();
  return p.tabBarDrawn && options->ShowSettingsButton() && StatusIconPlace().Lock()->iconRect.left == 0 && StatusIconPlace().Lock()->iconRect.top == 0 &&
         layout && layout->IsLoaded();
}

// Over a shown display bitmap.
void PaintStatusIcon(const PanelState& p, HDC dc, const PanelPaint& paint) {
  const RECT& r = p.shownStatusRect;
  if (r.left < 0 || r.top < 0 || r.right > p.display->GetWidth() || r.bottom > p.display->GetHeight()) {
    return;
  }
  {
    CLocationListLock lock;
    if (!IsLocationEnabled(paint.location, false) || !GetLocation(paint.location)) return;
  }
  today::DrawStatusIconCached(dc, p.display->GetDC(), POINT{paint.client.left, paint.client.top}, r, paint.location,
                              paint.statusSelected, StatusIconInTabBarCorner(p), paint.highlight);
}

}  // namespace

void BuildBackground() {
  CTodayItemState& item = TodayItem();
  RECT rc = ItemClient();
  if (rc.right <= 0 || rc.bottom <= 0) return;
  LogMessage(u"Generating cached background display size %d %d", (int)rc.right, (int)rc.bottom);
  HDC screen = GetDC(nullptr);
  std::unique_ptr<TMyHdc> background = MakeBitmap(screen, rc.right, rc.bottom);
  ReleaseDC(nullptr, screen);
  if (!background) return;
  TODAYDRAWWATERMARKINFO info{background->GetDC(), rc, item.windows.item};
  HWND parent = item.windows.parent;
  if (!parent || !SendMessageW(parent, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info))) {
    FillRect(background->GetDC(), &rc, GetSysColorBrush(COLOR_WINDOW));
  }
  SetBkMode(background->GetDC(), TRANSPARENT);
  Panels().drawn.Lock()->background = std::move(background);
  item.requests.completeRedraw = false;
  RequestRedraw(false);
}

bool BuildPanels() {
  CTodayItemState& item = TodayItem();
  // The whole pass reads one set of options and one skin: neither is reloaded nor swapped under it.
  auto options = item.options.Lock();
  auto targets = item.touch.Lock();
  HWND window = item.windows.item;
  if (!window) return false;
  int location = GetCurrentSelectedCity();
  today::ValidateLocationIndex(&location);
  RECT client = ItemClient();
  if (client.right - client.left < 1 || client.bottom - client.top < 1) {
    Panels().neededHeight = options->GetItemHeight(location);
    PostMessageW(window, WM_TODAY_PANEL_FINISHED, 0, 0);
    Sleep(100);
    return false;
  }
  CSkinLayout* layout = options->SkinLayout();
  if (layout && !layout->IsLoaded()) item.requests.redraw = true;
  bool fetchBackground = false;
  {
    auto p = Panels().drawn.Lock();
    CheckBackgroundSize(*p, client);
    fetchBackground = item.requests.completeRedraw || !Exists(p->background);
  }
  if (fetchBackground) {
    // The watermark is the window thread's to fetch: asking the host from here could wait for
    // a thread that waits for this one's lock.
    PostMessageW(window, WM_TODAY_NEED_BACKGROUND, 0, 0);
    return false;
  }
  CheckTemporaryIconSets();
  bool finished = false;
  if (item.requests.panelReady && !item.requests.redraw) {
    {
      auto p = Panels().drawn.Lock();
      RenderTabBarForPanel(*p, p->cached.get(), client, location, false);
    }
    finished = FinishPanel(location);
  }
  if (item.requests.redraw || !item.requests.panelReady) {
    {
      auto p = Panels().drawn.Lock();
      // The window thread may have freed the bitmaps since (the item is going).
      if (!Exists(p->background)) return false;
      HDC reference = p->background->GetDC();
      if (!CreateCachedDisplay(*p, *targets, reference, client, location)) return false;
      BuildAlertOverlay(*p, *targets, reference, client);
      RenderTabBarForPanel(*p, p->cached.get(), client, location, true);
    }
    finished = FinishPanel(location);
  }
  if (finished) PostMessageW(window, WM_TODAY_PANEL_FINISHED, 0, 0);
  return finished;
}

void FreePanels() {
  auto p = Panels().drawn.Lock();
  p->cached.reset();
  p->background.reset();
  p->display.reset();
  p->previousDisplay.reset();
  p->alertOverlay.reset();
  p->previousOverlay.reset();
  p->tabBar.FreeBitmaps();
  p->tabBarRect = RECT{};
  today::FreeStatusIconCache();
  TodayItem().view.hostColoursRead = false;
  Panels().drawnLocation = -1;
  Panels().neededHeight = 0;
}

void WithPanelsLocked(const std::function<void()>& work) {
  [[maybe_unused]] auto held = Panels().drawn.Lock();
  work();
}

bool HasCachedPanel() { return Exists(Panels().drawn.Lock()->display); }

bool DisplayBitmapSize(SIZE* size) {
  auto p = Panels().drawn.Lock();
  if (!Exists(p->display)) return false;
  *size = SIZE{p->display->GetWidth(), p->display->GetHeight()};
  return true;
}

int PanelBuiltFor() { return Panels().drawnLocation; }

int NeededItemHeight() { return Panels().neededHeight; }

bool PaintPanels(HDC dc, const PanelPaint& paint) {
  // The status icon reads the options: their lock comes before the panels'.
  [[maybe_unused]] auto options = TodayItem().options.Lock();
  auto p = Panels().drawn.Lock();
  if (!Exists(p->display) || !TodayItem().requests.panelReady) return false;
  const int cx = paint.client.right - paint.client.left, cy = paint.client.bottom - paint.client.top;
  const POINT at{paint.client.left + paint.slideOffset.x, paint.client.top + paint.slideOffset.y};
  SetBkMode(dc, TRANSPARENT);
  if ((paint.slideOffset.x != 0 || paint.slideOffset.y != 0) && Exists(p->background)) {
    // The area the sliding panel has left shows the plain background.
    int bx = paint.slideOffset.x > 0 ? at.x - cx : paint.slideOffset.x < 0 ? at.x + cx : at.x;
    int by = paint.slideOffset.y > 0 ? at.y - cy : paint.slideOffset.y < 0 ? at.y + cy : at.y;
    BitBlt(dc, bx, by, cx, cy, p->background->GetDC(), 0, 0, SRCCOPY);
  }
  BitBlt(dc, at.x, at.y, cx, cy, p->display->GetDC(), 0, 0, SRCCOPY);
  if (paint.overlaysShown && paint.statusIcon) PaintStatusIcon(*p, dc, paint);
  if (paint.overlaysShown && Exists(p->alertOverlay)) {
    BitBlt(dc, paint.client.left + ScaleX(20), paint.client.top + ScaleY(2), p->alertOverlay->GetWidth(),
           p->alertOverlay->GetHeight(), p->alertOverlay->GetDC(), 0, 0, SRCCOPY);
  }
  return true;
}

int ShownAlertEventId() { return Panels().shownAlertEventId; }

bool DismissAlertOverlay() {
  auto p = Panels().drawn.Lock();
  if (!Exists(p->alertOverlay)) return false;
  (void)TodayItem().alerts.Lock()->DeleteEventById(Panels().shownAlertEventId);
  Panels().shownAlertEventId = -1;
  p->previousOverlay = std::move(p->alertOverlay);
  return true;
}

void DropAlertOverlay() {
  auto p = Panels().drawn.Lock();
  Panels().shownAlertEventId = -1;
  p->previousOverlay = std::move(p->alertOverlay);
}

void SetTabLabels(const std::vector<today::TabLabel>& labels) { Panels().drawn.Lock()->tabBar.SetTabs(labels); }

void SetTabBarColours(const TodayTabColours& colours) { Panels().drawn.Lock()->tabColours = colours; }

bool TabBarHit(POINT client, int* location) {
  NV_VERIFY(location != nullptr);
  auto p = Panels().drawn.Lock();
  return p->tabBarDrawn && p->tabBar.HitTest(p->tabBarRect, client.x, client.y, location);
}
