#include "console/tabbar/ConsoleTabStrip.h"

#include <algorithm>
#include <memory>

#include "core/base/FileHelpers.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource.h"

namespace {

// Tab geometry in pixels (not DPI-scaled; the graphics library has pictures per resolution).
struct TabGeometry {
  int iconLeft;  // from the tab's left edge
  int iconTop;
  int iconLimit;  // right end of the icon area, from the tab's left edge
  int imageX;     // centre of a picture, from the tab's left edge
  int imageY;
  int iconCell;  // width of the icon part of a tab
};

TabGeometry Geometry(bool highResolution) {
  if (highResolution) return TabGeometry{5, 4, 31, 18, 21, 34};
  return TabGeometry{4, 3, 21, 12, 13, 23};
}

// Tabs whose index is set in the result are shown for the location.
DWORD AvailableTabs(const CConsoleTabBar* tabBar, CWeatherForecast* location) {
  DWORD available = 0;
  for (int i = 0; i < tabBar->m_nTabCount && i < MAX_CONSOLE_TABS; ++i) {
    CNVConsoleView* view = tabBar->m_pViews[i];
    if (view && view->IsAvailable(location)) available |= 1u << i;
  }
  return available;
}

bool IsSet(DWORD tabs, int index) { return (tabs >> index) & 1u; }

int LabelFontSize() { return ScreenDpi().highRes ? -7 : -8; }

// The folder of the icon set chosen for normal-size icons, as registered; empty when none.
SharedString NormalIconSetFolder() {
  SharedString folder;
  const LPCWSTR name = NimbovaOptionsIcons().GetSelectedName(NV_ICON_SIZE_NORMAL);
  CIconSet set;
  int size = 0;
  if (name && *name && !set.ReadRegistry(name, &folder, &size)) folder.Set(nullptr);
  return folder;
}

// The tab picture named by the view, as a bitmap to be keyed out, or drawn at once when the view
// names a picture file of its own. True when something was drawn or a bitmap found.
bool TabPictureFromFile(HDC dc, CNVConsoleView* view, int centreX, int centreY, HBITMAP* bitmap) {
  SharedString name;
  if (!view->GetTabImageName(name) || name.IsEmpty()) return false;
  if (FileExists(name)) return DrawImageFileAt(dc, centreX, centreY, name, false, 0);

  if (ScreenDpi().highRes) name.Append(u"_vga");
  SharedString path;
  SharedString folder = NormalIconSetFolder();
  path.Format(u"%s\\%s", folder.GetText(), name.GetText());
  if (!FileExists(path)) {
    path.Format(u"%s\\default\\%s%s", DataPaths().m_IconPath.GetText(), name.GetText(), u".BMP");
  }
  HANDLE unused = nullptr;
  return LoadBitmapFile(path, bitmap, &unused) && *bitmap;
}

// The tab's library picture: drawn centred when it is an image, else its bitmap for keying out.
void TabPictureFromLibrary(HDC dc, CNVConsoleView* view, int centreX, int centreY,
                           HBITMAP* bitmap) {
  int resource = 0;
  if (!view->GetIconIndex(resource)) return;
  if (DrawResourceImageAt(dc, centreX, centreY, resource, false, 0)) return;
  InitGraphicsResourceLock();
  CAutoLock lock = LockGraphicsResources();
  HMODULE library = GetGraphicsResourceDll();
  if (library) {
    *bitmap =
        (HBITMAP)LoadImage(library, MAKEINTRESOURCE(resource), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
  }
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

bool TabStripAddTab(CConsoleTabBar* tabBar, CNVConsoleView* view) {
  if (!tabBar || tabBar->m_nTabCount >= MAX_CONSOLE_TABS) return false;
  tabBar->m_pViews[tabBar->m_nTabCount] = view;
  tabBar->m_nTabWidths[tabBar->m_nTabCount] = 0;
  ++tabBar->m_nTabCount;
  return true;
}

int GetTabWidth(CConsoleTabBar* tabBar, HDC dc, int index, LPCWSTR label, bool highResolution) {
  if (!tabBar || index < 0 || index >= MAX_CONSOLE_TABS) return 0;
  if (tabBar->m_nTabWidths[index] != 0) return tabBar->m_nTabWidths[index];

  const bool labels = ConsoleSettings().TestViewSettings(SLVIEW_TAB_LABELS, 1);
  const bool labelsBelow = ConsoleSettings().TestViewSettings(SLVIEW_TAB_LABELS_BELOW, 1);
  int text = 0;
  if (labels) {
    RECT measured = {0, 0, 200, 26};
    if (DrawText(dc, label ? label : u"", -1, &measured, DT_CALCRECT) != 0) {
      text = ScaleX(4) + (measured.right - measured.left);
    }
  } else {
    text = ScaleX(2);
  }
  int cell = Geometry(highResolution).iconCell;
  if (labelsBelow) cell *= 2;

  int width;
  if (!labelsBelow) {
    width = text + cell;
  } else if (labels && cell < text) {
    width = text + ScaleX(4);
  } else {
    width = cell;
  }
  tabBar->m_nTabWidths[index] = width;
  return width;
}

void BuildTabStripBitmap(CConsoleTabBar* tabBar, HDC dc, const RECT* strip, int currentTab,
                         CWeatherForecast* location) {
  if (!tabBar || !strip) return;
  const bool highRes = ScreenDpi().highRes;
  const TabGeometry geometry = Geometry(highRes);
  const bool labels = ConsoleSettings().TestViewSettings(SLVIEW_TAB_LABELS, 1);
  const bool labelsBelow = ConsoleSettings().TestViewSettings(SLVIEW_TAB_LABELS_BELOW, 1);
  const DWORD available = AvailableTabs(tabBar, location);

  // Measure every shown tab with the label font.
  int stripWidth = tabBar->m_nLeftMargin;
  {
    CFontHolder measureFont(dc, (float)LabelFontSize(), FW_NORMAL, nullptr, 0, false, false);
    for (int i = 0; i < tabBar->m_nTabCount; ++i) {
      if (!IsSet(available, i)) continue;
      SharedString title;
      tabBar->m_pViews[i]->GetTitle(title);
      stripWidth += GetTabWidth(tabBar, dc, i, title, highRes);
    }
  }

  delete tabBar->m_pStripCache;
  tabBar->m_pStripCache = nullptr;
  const int width = std::max(stripWidth, (int)(strip->right - strip->left));
  const int height = strip->bottom - strip->top;
  auto made = std::make_unique<TMyHdc>(dc, width, height, false, 0);
  if (!made->GetDC() || !made->GetBitmap()) return;
  TMyHdc* cache = made.release();
  tabBar->m_pStripCache = cache;
  tabBar->m_nCacheCurrentTab = currentTab;
  tabBar->m_dwCacheAvailableTabs = available;

  HDC c = cache->GetDC();
  SetBkMode(c, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, ScaleX(1), RGB(0, 0, 0));
  HGDIOBJ previousPen = SelectObject(c, pen);
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT all = {0, 0, width, height};
  FillRect(c, &all, grey);
  const int topLine = highRes ? 1 : 0;
  Line(c, 0, topLine, width, topLine);
  if (tabBar->m_nLeftMargin > 0) {
    const int marginLine = tabBar->m_nLeftMargin - ScaleX(1);
    Line(c, marginLine, 0, marginLine, height);
  }
  CFontHolder labelFont(c, (float)LabelFontSize(), FW_NORMAL, nullptr, 0, false, false);

  int x = tabBar->m_nLeftMargin - ScaleX(1);
  for (int i = 0; i < tabBar->m_nTabCount; ++i) {
    if (!IsSet(available, i)) continue;
    CNVConsoleView* view = tabBar->m_pViews[i];
    const int w = tabBar->m_nTabWidths[i];
    const int iconLeft = x + geometry.iconLeft;
    const int centreX = x + geometry.imageX;
    const int centreY = geometry.imageY;

    if (tabBar->m_nFirstTab + i == currentTab) {
      RECT selected = {x + 1, 0, x + w, height};
      FillRect(c, &selected, white);
    }
    Line(c, x + w, 0, x + w, height);

    if (labels) {
      SharedString title;
      view->GetTitle(title);
      RECT label = {(labelsBelow ? iconLeft : x + geometry.iconLimit) + 1, labelsBelow ? 20 : 0,
                    x + w, height};
      DrawText(c, title, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    // The picture: the view's own file, a named picture of the icon set or the default icons,
    // then the graphics library.
    HBITMAP bitmap = nullptr;
    if (!TabPictureFromFile(c, view, centreX, centreY, &bitmap)) {
      TabPictureFromLibrary(c, view, centreX, centreY, &bitmap);
    }
    if (bitmap) {
      BITMAP info = {};
      if (GetObject(bitmap, sizeof info, &info)) {
        TransparentImage(c, iconLeft, geometry.iconTop, info.bmWidth, info.bmHeight, bitmap, 0, 0,
                         info.bmWidth, info.bmHeight, RGB(0, 255, 0));
      }
      DeleteObject(bitmap);
    }
    x += w;
  }

  labelFont.Release();
  SelectObject(c, previousPen);
  DeleteObject(pen);
  DeleteObject(grey);
  DeleteObject(white);
}

void DrawConsoleTabs(CConsoleTabBar* tabBar, HWND /*window*/, HDC dc, const RECT* strip,
                     int currentTab, CWeatherForecast* location, CTouchTargetList* targets) {
  if (!tabBar || !dc || !strip) return;
  if (GetLocationCount() <= 0) return;

  const int stripWidth = strip->right - strip->left;
  const int stripHeight = strip->bottom - strip->top;
  // A new location can show other tabs, which moves every tab after them.
  const DWORD available = AvailableTabs(tabBar, location);
  TMyHdc* cache = tabBar->m_pStripCache;
  if (cache &&
      (cache->GetWidth() < stripWidth || cache->GetHeight() != stripHeight ||
       tabBar->m_nCacheCurrentTab != currentTab || tabBar->m_dwCacheAvailableTabs != available)) {
    delete cache;
    tabBar->m_pStripCache = nullptr;
  }
  if (!tabBar->m_pStripCache) BuildTabStripBitmap(tabBar, dc, strip, currentTab, location);
  cache = tabBar->m_pStripCache;
  if (!cache) return;

  // Where the current tab begins, after the left margin.
  const int currentIndex = currentTab - tabBar->m_nFirstTab;
  int before = 0;
  for (int i = 0; i < tabBar->m_nTabCount && i < currentIndex; ++i) {
    if (IsSet(available, i)) before += tabBar->m_nTabWidths[i];
  }

  int scroll = 0;
  if (currentIndex >= 0 && currentIndex + 1 == tabBar->m_nTabCount) {
    // The last tab sits at the right end.
    scroll = before + tabBar->m_nLeftMargin + tabBar->m_nTabWidths[currentIndex] - stripWidth -
             ScaleX(2);
  } else {
    // Whole tabs scroll out to the left until the current one lies in the left half, but never
    // so far that the strip's end comes into view.
    int i = 0;
    for (;; ++i) {
      while (i < tabBar->m_nTabCount && i < currentIndex && !IsSet(available, i)) ++i;
      const bool more = i < tabBar->m_nTabCount && i < currentIndex;
      if (!more || before < scroll + stripWidth / 2) {
        if (cache->GetWidth() - scroll < stripWidth) {
          scroll = cache->GetWidth() - stripWidth - ScaleX(2);
        }
        break;
      }
      scroll += tabBar->m_nTabWidths[i];
    }
  }
  if (scroll < 0) scroll = 0;
  tabBar->m_nScroll = scroll;
  tabBar->m_nLastDrawnScroll = scroll;

  HDC c = cache->GetDC();
  const int margin = tabBar->m_nLeftMargin;
  if (margin > 0) BitBlt(dc, strip->left, strip->top, margin, cache->GetHeight(), c, 0, 0, SRCCOPY);
  BitBlt(dc, strip->left + margin, strip->top, stripWidth, cache->GetHeight(), c, margin + scroll,
         0, SRCCOPY);

  if (targets) AddTabTouchTargets(tabBar, strip, currentTab, location, targets);
}

void AddTabTouchTargets(CConsoleTabBar* tabBar, const RECT* strip, int currentTab,
                        CWeatherForecast* location, CTouchTargetList* targets) {
  if (!tabBar || !strip || !targets) return;
  const DWORD available = AvailableTabs(tabBar, location);
  int x = strip->left + tabBar->m_nLeftMargin - tabBar->m_nScroll;
  for (int i = 0; i < tabBar->m_nTabCount; ++i) {
    if (!IsSet(available, i)) continue;
    const int right = x + tabBar->m_nTabWidths[i];
    const int tabNumber = tabBar->m_nFirstTab + i;
    if (tabNumber != currentTab) {
      RECT area = {x, strip->top, right, strip->bottom};
      targets->AddTarget(area, 0, -1, tabNumber, 0, 0, true, true, 0, false, SharedString());
    }
    x = right;
  }
}
