#include "today/builder/PanelDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/LanguageLibrary.h"
#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/DrawTextMeasured.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "nvtexts/TextNames.h"
#include "platform/draw/gdi.h"
#include "platform/draw/screen.h"
#include "skin/layout/SkinLayout.h"
#include "skin/paint/DisplayCustomView.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace {

// The console's view numbers the panel's targets open.
constexpr int kConsoleMainView = 0;
constexpr int kConsoleMapView = 3;
// Touch action: start the console with the target's values.
constexpr int kActionConsole = 2;

// The height of the last-update line, as the item's height counts it.
int LastUpdateLineHeight() { return ScaleY(RoundFontSize(TodayItem().options.Lock()->ForecastFontSize) + 2); }

// The rows of the rectangle a skin's paint changed: the bottom of the lowest one, and where what
// is shown of the skin ends, both as y of the DC.
struct DrawnRows {
  int bottom;
  int end;
};

// A skin placed in rows of its own (not measured against the rectangle's height) whose last row
// of the rectangle was drawn goes on beyond it: it ends at the lowest row left blank above, so
// that no row of it (a row of texts) is shown in part and what the item shows under it (the
// "Updated" line) has rows of its own. Without a blank row, or laid out to the rectangle's
// height, it ends at the rectangle's bottom. Without a copy to compare, nothing counts as drawn
// and all is shown.
DrawnRows FindDrawnRows(const CDibSection& before, HDC dc, const RECT& rect, bool laidOutToHeight) {
  CDibSection after;
  if (!before.m_Bits || !after.CopyFromDc(dc, rect)) return DrawnRows{rect.top, rect.bottom};
  const size_t row = (size_t)before.m_Stride * 3;
  const size_t used = (size_t)before.m_Width * 3;
  auto changed = [&](int y) {
    return std::memcmp(before.m_Bits + row * (size_t)y, after.m_Bits + row * (size_t)y, used) != 0;
  };
  const int height = before.m_Height;
  int end = height;
  if (!laidOutToHeight && height > 0 && changed(height - 1)) {
    int blank = height - 1;
    while (blank >= 0 && changed(blank)) --blank;
    if (blank >= 0) end = blank;
  }
  int y = end - 1;
  while (y >= 0 && !changed(y)) --y;
  return DrawnRows{static_cast<int>(rect.top) + y + 1, static_cast<int>(rect.top) + end};
}

// Paints a skin that gives no height of its own into the rows from the rectangle's top down to
// `limit`, the most the item can give it, on a bitmap of that height: the panel it goes to is as
// high as the item is now, which follows the skin only after this paint. What the panel shows
// (down to visibleBottom) of the skin's whole rows is copied into it. The bottom of the lowest
// row shown.
int PaintSkinWithoutHeight(CSkinLayout* layout, SkinPaintRequest request, int limit, int visibleBottom) {
  HDC panel = request.dc;
  request.rect.bottom = std::max(limit, static_cast<int>(request.rect.top) + 1);
  const RECT& rect = request.rect;
  const int width = rect.right, shown = std::min(visibleBottom, static_cast<int>(rect.bottom));
  TMyHdc whole;
  if (width <= 0 || !whole.Init(panel, width, rect.bottom, false, 0)) {
    DisplayCustomView(layout, request);
    return rect.top;
  }
  if (shown > 0) {
    BitBlt(whole.GetDC(), 0, 0, width, shown, panel, 0, 0, SRCCOPY);
    // The rows the panel does not show yet continue its last one, so that what the skin draws
    // there tells from them as it would on the watermark (the bitmap starts black).
    if (rect.bottom > shown)
      StretchBlt(whole.GetDC(), 0, shown, width, rect.bottom - shown, panel, 0, shown - 1, width, 1, SRCCOPY);
  }
  SetBkMode(whole.GetDC(), GetBkMode(panel));
  SetTextColor(whole.GetDC(), GetTextColor(panel));
  CDibSection before;
  (void)before.CopyFromDc(whole.GetDC(), rect);
  request.dc = whole.GetDC();
  DisplayCustomView(layout, request);
  const DrawnRows rows = FindDrawnRows(before, whole.GetDC(), rect, layout->IsHeightRelative());
  const int copied = std::min(shown, rows.end);
  if (copied > rect.top)
    BitBlt(panel, rect.left, rect.top, rect.right - rect.left, copied - rect.top, whole.GetDC(),
           rect.left, rect.top, SRCCOPY);
  return rows.bottom;
}

// Paints the skin for the location; the bottom of what it shows: its height where it gives one,
// else the lowest row it drew, down to the screen's bottom less the rows the item shows under
// the skin (the DC's row 0 is the item's top). The panel's height follows.
int PaintSkin(CSkinLayout* layout, const SkinPaintRequest& request, int location, int visibleBottom) {
  const RECT& rect = request.rect;
  auto options = TodayItem().options.Lock();
  if (const int height = layout->GetContentHeight();
      height > 0 && options->SkinGivesHeight()) {
    DisplayCustomView(layout, request);
    return rect.top + height;
  }
  const int limit = GetSystemMetrics(SM_CYSCREEN) - options->GetRowsBelowSkin(location);
  const int drawn = PaintSkinWithoutHeight(layout, request, limit, visibleBottom);
  // A nested window's page is the skin's even where it drew nothing there: the item is at least
  // as high, as far as the skin may go.
  const int pages =
      std::min(static_cast<int>(rect.top) + std::max(layout->GetContentHeight(), 0), limit);
  const int bottom = std::max(drawn, pages);
  // The page that says there is no skin is not one: the item keeps its height without a skin.
  const bool skin = layout->IsLoaded() && !layout->GetName().empty();
  options->SetDrawnSkinHeight(skin ? bottom - rect.top : 0);
  return bottom;
}

}  // namespace

int ComposeLocationPanel(HDC dc, const RECT& area, int location, std::optional<RECT>* tabBar,
                         CTouchTargetList* targets) {
  NV_VERIFY(dc != nullptr && tabBar != nullptr && targets != nullptr);
  RECT tabs{}, panel{};
  // The options' lock before the list's: the skin is drawn from one set of options.
  auto options = TodayItem().options.Lock();
  options->GetPanelRects(area.left, area.top, area.right, StatusIconPlace().Lock()->iconRect, &tabs, &panel);
  if (options->DrawTabs) *tabBar = tabs;
  targets->Clear();
  CLocationListLock lock;
  CWeatherForecast* record = GetLocation(location);
  if (!record) return panel.top;
  // Added first and without priority, so that every other target of the panel wins over it.
  (void)targets->AddTarget(panel, kActionConsole, location, kConsoleMainView, 0, -1, false, false, 0, false,
                           SharedString());
  return DisplaySinglePanelTodayScreen(record, dc, panel, targets, area.bottom);
}

int DisplaySinglePanelTodayScreen(CWeatherForecast* location, HDC dc, const RECT& rect, CTouchTargetList* targets,
                                  int visibleBottom) {
  NV_VERIFY(location != nullptr && dc != nullptr);
  auto options = TodayItem().options.Lock();
  if (!location->m_WeatherLoaded || IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(location)) {
    (void)location->LoadStoredWeather(nullptr, false);
  }
  SYSTEMTIME utc{}, local{};
  bool day = true;
  {
    CAutoLock own = location->Lock();
    GetSystemTime(&utc);
    location->GetLocalTime(&local);
    location->CalculateSunTimesAt(&utc);
    day = location->IsDaytime(&utc);
  }
  const int index = location->m_Index;
  const int iconSize = options->Base().m_DownloadedIconSize;
  const bool mapsShown = TodayMapsShown(index) > 0;
  const LPCWSTR cache = DataPaths().m_CachePath.GetText();
  int bottom = rect.top;
  if (TodayHasWeatherSources(index)) {
    if (CSkinLayout* layout = options->SkinLayout()) {
      SkinPaintRequest request;
      request.dc = dc;
      request.rect = rect;
      request.hiRes = ScreenDpi().highRes;
      request.daylight = day;
      request.localTime = &local;
      request.location = location;
      request.targets = targets;
      request.selectedObject = TodayItem().view.focusedObject;
      bottom = PaintSkin(layout, request, index, visibleBottom < 0 ? rect.bottom : visibleBottom);
    }
    if (options->DisplayLastUpdateTime) {
      // A row of its own under the skin, as high as the item counts it.
      RECT line{rect.left + ScaleX(1), bottom, rect.right, bottom + LastUpdateLineHeight()};
      bottom = DrawLastUpdateTime(location, dc, line, -1);
    }
  } else if (!options->DisplayIconIconsBelow && mapsShown) {
    int top = rect.top + ScaleY(1);
    (void)DrawMapIcons(dc, rect.left + ScaleX(1), top, top + iconSize, iconSize, location, cache, targets);
  }
  if (options->DisplayIconIconsBelow && mapsShown) {
    int top = bottom + ScaleY(1);
    (void)DrawMapIcons(dc, rect.left + ScaleX(1), top, top + iconSize, iconSize, location, cache, targets);
  }
  return bottom;
}

int DrawMapIcons(HDC dc, int x, int top, int bottom, int size, CWeatherForecast* location, LPCWSTR cacheFolder,
                 CTouchTargetList* targets) {
  NV_VERIFY(location != nullptr);
  if (bottom - top < size || size <= 0) return x;
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  if (HasOutdatedImages(location, utc)) return x;
  int rows = (bottom - top) / (size + ScaleX(1));
  if (rows > 0) top += (bottom - top) / 2 - (int)((double)(size + ScaleX(1)) * rows * 0.5);
  RECT cell{x, top + ScaleY(1), x + size, top + ScaleY(1) + size};
  const int firstTop = cell.top;
  int next = x;
  for (int i = 0; i < location->GetMapCount(); ++i) {
    CMapImage* map = location->GetMap(i);
    if (!map || !location->IsMapEnabled(i) || !map->GetDisplayRadarImage()) continue;
    if (!DrawTodayMapIcon(*map, dc, cell, cacheFolder)) continue;
    if (targets) {
      (void)targets->AddTarget(cell, kActionConsole, location->m_Index, kConsoleMapView, i, -1, false, false, 0,
                               false, SharedString());
    }
    next = cell.right + ScaleX(1);
    if (cell.bottom + ScaleY(1) + size < bottom) {
      cell.top += size + ScaleY(1);
      cell.bottom += size + ScaleY(1);
    } else {
      cell = RECT{next, firstTop, next + size, firstTop + size};
    }
  }
  return next;
}

std::u16string LastUpdateLine(const SYSTEMTIME& latestUtc, int result) {
  if (latestUtc.wYear < 2004 || latestUtc.wYear >= 2100) {
    return std::u16string(LoadLanguageString(kTextNotUpdated, u"Not updated yet").GetText()) + u" ";
  }
  std::u16string label = std::u16string(LoadLanguageString(kTextUpdated, u"Updated").GetText()).substr(0, 80);
  WCHAR time[128] = {};
  FormatRelativeDateUtc(&latestUtc, time, 128, 8);
  std::u16string line = label + u" " + time;
  if (result == 0 || result == 200) return line;
  std::u16string why = result == 12029 ? LoadLanguageString(kTextNoConnection, u"no connection").GetText()
                                        : LoadLanguageString(kTextVersionCheckFailed, u"failed").GetText();
  return line + u" - " + why;
}

UINT LastUpdateTextFlags(DWORD alignment) {
  const UINT base = DT_SINGLELINE | DT_BOTTOM;
  if (alignment == 1) return base | DT_CENTER;
  if (alignment == 2) return base | DT_RIGHT;
  return base | DT_LEFT;
}

int DrawLastUpdateTime(CWeatherForecast* location, HDC dc, const RECT& rect, int result) {
  NV_VERIFY(location != nullptr && dc != nullptr);
  auto options = TodayItem().options.Lock();
  CFontHolder font(dc, options->ForecastFontSize, 400, u"", 0, false, false);
  SYSTEMTIME latest{};
  location->GetLatestDownloadTime(&latest);
  std::u16string line = LastUpdateLine(latest, result < 0 ? location->m_DownloadResult : result);
  (void)DrawTextMeasured(dc, line.c_str(), (int)line.size(), &rect,
                         LastUpdateTextFlags(options->LastUpdateTimeAlignment));
  return rect.top + font.GetSize();
}
