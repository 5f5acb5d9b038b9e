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
int LastUpdateLineHeight() { return ScaleY(RoundFontSize(TodayItem().options.ForecastFontSize) + 2); }

// The lowest row of the rectangle that differs from the copy taken before, as a y of the DC;
// the rectangle's top when none does (or no copy could be made).
int DrawnBottom(const CDibSection& before, HDC dc, const RECT& rect) {
  CDibSection after;
  if (!before.m_Bits || !after.CopyFromDc(dc, rect)) return rect.top;
  const size_t row = (size_t)before.m_Stride * 3;
  const size_t used = (size_t)before.m_Width * 3;
  for (int y = before.m_Height - 1; y >= 0; --y) {
    if (std::memcmp(before.m_Bits + row * (size_t)y, after.m_Bits + row * (size_t)y, used) != 0)
      return rect.top + y + 1;
  }
  return rect.top;
}

// Paints the skin, never clipped; the bottom of what it shows: its height where it gives one,
// else (with the last-update line on, which needs a row of its own under it) the lowest row it
// drew down to areaBottom.
int PaintSkin(CSkinLayout* layout, const SkinPaintRequest& request, int areaBottom) {
  const RECT& rect = request.rect;
  if (layout->GetContentHeight() > 0 || !TodayItem().options.DisplayLastUpdateTime) {
    DisplayCustomView(layout, request);
    const int height = layout->GetContentHeight();
    return height > 0 ? rect.top + height : rect.top;
  }
  RECT drawn = rect;
  drawn.bottom = std::max(rect.bottom, areaBottom);
  CDibSection before;
  (void)before.CopyFromDc(request.dc, drawn);
  DisplayCustomView(layout, request);
  return DrawnBottom(before, request.dc, drawn);
}

}  // namespace

int ComposeLocationPanel(HDC dc, const RECT& area, int location, std::optional<RECT>* tabBar,
                         CTouchTargetList* targets) {
  NV_VERIFY(dc != nullptr && tabBar != nullptr && targets != nullptr);
  RECT tabs{}, panel{};
  TodayItem().options.GetPanelRects(area.left, area.top, area.right, StatusIconPlace().Lock()->iconRect, &tabs, &panel);
  if (TodayItem().options.DrawTabs) *tabBar = tabs;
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
                                  int areaBottom) {
  NV_VERIFY(location != nullptr && dc != nullptr);
  if (!location->m_WeatherLoaded || IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(location)) {
    (void)location->LoadStoredWeather(nullptr, false);
  }
  SYSTEMTIME utc{}, local{};
  bool day = true;
  {
    CAutoLock own = location->Lock();
    GetSystemTime(&utc);
    location->GetLocalTime(&local);
    location->CalculateSunTimes(utc);
    day = location->IsDaytime(&utc);
  }
  const int index = location->m_Index;
  const int iconSize = BaseOptions().m_DownloadedIconSize;
  const bool mapsShown = TodayMapsShown(index) > 0;
  const LPCWSTR cache = DataPaths().m_CachePath.GetText();
  int bottom = rect.top;
  if (TodayHasWeatherSources(index)) {
    if (CSkinLayout* layout = TodayItem().options.SkinLayout()) {
      SkinPaintRequest request;
      request.dc = dc;
      request.rect = rect;
      request.hiRes = ScreenDpi().highRes;
      request.daylight = day;
      request.localTime = &local;
      request.location = location;
      request.targets = targets;
      request.selectedObject = TodayItem().view.focusedObject;
      bottom = PaintSkin(layout, request, areaBottom);
    }
    if (TodayItem().options.DisplayLastUpdateTime) {
      // A row of its own under the skin, as high as the item counts it.
      RECT line{rect.left + ScaleX(1), bottom, rect.right, bottom + LastUpdateLineHeight()};
      bottom = DrawLastUpdateTime(location, dc, line, -1);
    }
  } else if (!TodayItem().options.DisplayIconIconsBelow && mapsShown) {
    int top = rect.top + ScaleY(1);
    (void)DrawMapIcons(dc, rect.left + ScaleX(1), top, top + iconSize, location, cache, targets);
  }
  if (TodayItem().options.DisplayIconIconsBelow && mapsShown) {
    int top = bottom + ScaleY(1);
    (void)DrawMapIcons(dc, rect.left + ScaleX(1), top, top + iconSize, location, cache, targets);
  }
  return bottom;
}

int DrawMapIcons(HDC dc, int x, int top, int bottom, CWeatherForecast* location, LPCWSTR cacheFolder,
                 CTouchTargetList* targets) {
  NV_VERIFY(location != nullptr);
  const int size = BaseOptions().m_DownloadedIconSize;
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
  CFontHolder font(dc, TodayItem().options.ForecastFontSize, 400, u"", 0, false, false);
  SYSTEMTIME latest{};
  location->GetLatestDownloadTime(&latest);
  std::u16string line = LastUpdateLine(latest, result < 0 ? location->m_DownloadResult : result);
  (void)DrawTextMeasured(dc, line.c_str(), (int)line.size(), &rect,
                         LastUpdateTextFlags(TodayItem().options.LastUpdateTimeAlignment));
  return rect.top + font.GetSize();
}
