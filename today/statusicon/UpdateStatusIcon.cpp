/*
 * Draws the update-status icon and keeps a bitmap of it for repaints. DrawStatusIconCached copies
 * the kept bitmap or has DrawUpdateStatusIcon make a new one, which turns the location and busy
 * phase into a state, and the state into a picture from the skin or the default set.
 * UpdateStatusIconRect works out where the icon sits and marks the bitmap stale. Functions here
 * take the options' lock again while their caller holds it, and a rebuild can reach
 * UpdateStatusIconRect with the cache locked, so both locks must let the same thread in twice.
 */
#include "today/statusicon/UpdateStatusIcon.h"

#include <memory>

#include "core/base/FileHelpers.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/Guarded.h"
#include "core/signalling/Verify.h"
#include "core/text/SharedString.h"
#include "skin/layout/SkinLayout.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"
#include "today/tabbar/ThemeColour.h"
#include "today/tabbar/TodayTabBar.h"

namespace today {

namespace {

constexpr int kSlotCount = 9;

// The cached picture and what it was drawn for. The window thread paints through it and the
// builder marks it stale when the icon moves; its lock comes with it.
struct StatusIconCache {
  std::unique_ptr<TMyHdc> bitmap;
  bool stale = true;
  bool selected = false;
  bool separator = false;
  int phase = -1;
  int location = -2;
  // Compared as a handle only: new pixels in the same DC go unnoticed until the cache is marked
  // stale.
  HDC background = nullptr;
};
CGuarded<StatusIconCache>& Cache() {
  static CGuarded<StatusIconCache> cache;
  return cache;
}

int DefaultSide() { return ScreenDpi().highRes ? 32 : 16; }

// The skin places the icon itself with a ;SETTINGS button. The caller holds the options' lock for
// as long as it uses the layout.
const CSkinLayout* SkinWithSettings(const CTodayItemOptions& options) {
  const CSkinLayout* layout = options.SkinLayout();
  return layout && layout->IsLoaded() && layout->HasSettingsButton() ? layout : nullptr;
}

// Gives the skin's parameter slot, 0 to 8, for a state. The update stage counts only while
// updating: stage 2 gives slot 8, and a stage outside 1 to 6 gives the general updating slot 1.
int SlotOf(int state) {
  if (state == kStatusUpdated) return 0;
  if (state == kStatusOutdated) return 2;
  switch (GetUpdateStage()) {
    case 1: return 3;
    case 2: return 8;
    case 3: return 6;
    case 4: return 4;
    case 5: return 5;
    case 6: return 7;
    default: return 1;
  }
}

// -1 for no picture, else the state whose picture shows.
int StateToShow(int location, int busyPhase) {
  // The busy phase wins over the location's own state, so neither busy phase needs the location
  // list.
  if (busyPhase == 1) return kStatusUpdating;
  if (busyPhase == 2) return -1;
  // Held to the return, because place points into the list.
  CLocationListLock lock;
  CWeatherForecast* place = GetLocation(location);
  if (!place) return kStatusUpdated;
  // With both sources off there is nothing to fetch, so the location never shows as outdated.
  if (place->m_CurrentConditionsSource == CC_SOURCE_OFF && place->m_ForecastSource == WEATHER_SOURCE_OFF) {
    return kStatusUpdated;
  }
  SYSTEMTIME now{};
  CTodayTabBar::Now(&now);
  int level = place->CheckUpdateRequired(now, false, false);
  // Levels 0 to 2 count as up to date, 3 and 4 as outdated; anything else shows no picture.
  if (level < 0 || level > 4) return -1;
  return level <= 2 ? kStatusUpdated : kStatusOutdated;
}

void DrawSeparator(HDC dc, const RECT& rect) {
  auto options = TodayItem().options.Lock();
  COLORREF colour = options->EnableCustomFontColour ? options->FontColour : GetThemeColour();
  HPEN pen = CreatePen(PS_SOLID, ScaleX(1), colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, rect.right - 1, rect.top, nullptr);
  LineTo(dc, rect.right - 1, ScreenDpi().highRes ? rect.bottom - 1 : rect.bottom);
  int y = rect.bottom - ScaleY(1);
  MoveToEx(dc, rect.left, y, nullptr);
  LineTo(dc, rect.right - 1, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// x and y are the picture's centre. A file is tried first; the built-in number serves when there
// is no file or it fails to draw, and with neither nothing is drawn.
void DrawPicture(HDC dc, int state, int x, int y) {
  int builtIn = 0;
  std::u16string file;
  GetUpdateStatusIconFile(state, &builtIn, &file);
  if (!file.empty() && DrawImageFileAt(dc, x, y, file.c_str(), false, 0)) return;
  if (builtIn <= 0) return;
  if (!DrawResourceBitmap(dc, x, y, builtIn, false, RGB(255, 0, 0))) DrawResourceImageAt(dc, x, y, builtIn, false, 0);
}

}  // namespace

void InvalidateStatusIconCache() { Cache().Lock()->stale = true; }

// The fresh record has no bitmap, so a later cached paint builds one again.
void FreeStatusIconCache() { *Cache().Lock() = StatusIconCache{}; }

void UpdateStatusIconRect(bool reset) {
  auto options = TodayItem().options.Lock();
  int h = options->GetTabBarHeight();
  int side = DefaultSide();
  // Only a size not yet set is filled in here; DrawUpdateStatusIcon puts back the default size
  // after a skin's button had set another.
  if (StatusIconPlace().Lock()->iconSize.cx == 0 || StatusIconPlace().Lock()->iconSize.cy == 0) StatusIconPlace().Lock()->iconSize = SIZE{side, side};
  if (reset) {
    StatusIconPlace().Lock()->iconRect.left = 0;
    StatusIconPlace().Lock()->iconRect.top = 0;
  }
  if (const CSkinLayout* skin = SkinWithSettings(*options)) {
    RECT r = skin->SettingsButtonRect();
    // The button's rectangle is relative to the skin, which starts below the tab bar. With a bar
    // of 20 and ScaleY(1) giving 1, a button from 0 to 16 lands at 21 to 37.
    int down = h + ScaleY(1);
    StatusIconPlace().Lock()->iconRect = RECT{r.left, r.top + down, r.right, r.bottom + down};
    StatusIconPlace().Lock()->iconSize = SIZE{r.right - r.left, r.bottom - r.top};
  } else {
    // Only the right and bottom edges are worked out, from the left and top already there, so the
    // icon keeps its place unless reset moved it to 0, 0.
    StatusIconPlace().Lock()->iconRect.right = StatusIconPlace().Lock()->iconRect.left + h + ScaleX(1);
    StatusIconPlace().Lock()->iconRect.bottom = StatusIconPlace().Lock()->iconRect.top + h + ScaleY(1);
    StatusIconPlace().Lock()->boxRect = RECT{0, 0, side + ScaleY(4), side + ScaleY(4) + ScaleY(1)};
  }
  Cache().Lock()->stale = true;
}

void GetUpdateStatusIconFile(int state, int* builtIn, std::u16string* file) {
  NV_VERIFY(builtIn != nullptr && file != nullptr);
  *builtIn = 0;
  file->clear();
  auto options = TodayItem().options.Lock();
  if (const CSkinLayout* skin = SkinWithSettings(*options)) {
    int slot = SlotOf(state);
    if (slot < 0) slot = 0;
    if (slot >= kSlotCount) slot = kSlotCount - 1;
    // A positive number in the slot is a built-in picture and leaves the file empty; otherwise the
    // slot's text is taken as a file name.
    if (skin->ParameterValue(slot) > 0) {
      *builtIn = skin->ParameterValue(slot);
      return;
    }
    *file = skin->ParameterText(slot);
  }
  // A skin's file that does not exist falls through to the default picture. Returning here, or
  // with a number above, leaves the update stage as it was.
  if (!file->empty() && FileExists(file->c_str())) return;
  SharedString path;
  GetUpdateStatusIconFile(state, builtIn, &path);
  file->assign(path.GetText());
  if (state == kStatusUpdated || state == kStatusOutdated) SetUpdateStage(0);
}

void DrawUpdateStatusIcon(HDC dc, int location, int busyPhase, bool separator, const RECT& rect) {
  NV_VERIFY(dc != nullptr);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  // The options' lock before the list's and the cache's, which the drawing takes.
  auto options = TodayItem().options.Lock();
  bool ownPlace = SkinWithSettings(*options) != nullptr;
  int x = rect.left + (rect.right - rect.left) / 2;
  int y = rect.top + (rect.bottom - rect.top) / 2;
  if (ScreenDpi().highRes && !ownPlace) {
    --x;
    --y;
  }
  if (separator) DrawSeparator(dc, rect);
  int state = StateToShow(location, busyPhase);
  // A state of -1 skips the picture only; the separator above is drawn all the same.
  if (state >= 0) DrawPicture(dc, state, x, y);
  int side = DefaultSide();
  // Without a skin button the size must be the default one. Correcting it recomputes the rectangle
  // and marks the cache stale, so the new place shows from the next paint, not in this one.
  if (!ownPlace && (StatusIconPlace().Lock()->iconSize.cx != side || StatusIconPlace().Lock()->iconSize.cy != side)) {
    StatusIconPlace().Lock()->iconSize = SIZE{side, side};
    UpdateStatusIconRect(false);
  }
}

void DrawStatusIconCached(HDC dc, HDC background, POINT origin, const RECT& rect, int location, bool selected,
                          bool separator, COLORREF highlight) {
  NV_VERIFY(dc != nullptr);
  // Held for the whole paint: the drawing below needs the options while the cache is locked, and
  // taking them first keeps the lock order.
  [[maybe_unused]] auto options = TodayItem().options.Lock();
  RECT r = rect;
  if (r.right == r.left && r.bottom == r.top) {
    UpdateStatusIconRect(false);
    r = StatusIconPlace().Lock()->iconRect;
  }
  int phase = TodayItem().view.busyPhase;
  if (!background) {
    DrawUpdateStatusIcon(dc, location, phase, separator, r);
    return;
  }
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  // While the icon is blinked off only a separator still needs the picture.
  bool show = separator || phase != 2;
  auto held = Cache().Lock();
  StatusIconCache& cache = *held;
  // A bitmap that is not stale is copied at once, even if an input differs; it then stays on
  // screen only until the rebuilt one is drawn over it. The rectangle and highlight colour are not
  // compared, so a change in them needs the stale mark.
  if (cache.bitmap && !cache.stale) {
    if (show) BitBlt(dc, origin.x + r.left, origin.y + r.top, width, height, cache.bitmap->GetDC(), 0, 0, SRCCOPY);
    if (cache.selected == selected && cache.separator == separator && cache.phase == phase &&
        cache.location == location && cache.background == background) {
      return;
    }
  }
  cache.selected = selected;
  cache.separator = separator;
  cache.phase = phase;
  cache.location = location;
  cache.background = background;
  // Cleared before drawing, so that a stale mark set by UpdateStatusIconRect during the drawing
  // survives and the next paint builds the picture again.
  cache.stale = false;
  auto bitmap = std::make_unique<TMyHdc>();
  if (width <= 0 || height <= 0 || !bitmap->Init(dc, width, height, selected, highlight)) return;
  // The background is read at the rectangle without origin, which shifts only the target DC; the
  // bitmap itself starts at 0, 0.
  if (!selected) BitBlt(bitmap->GetDC(), 0, 0, width, height, background, r.left, r.top, SRCCOPY);
  DrawUpdateStatusIcon(bitmap->GetDC(), location, phase, separator, RECT{0, 0, width, height});
  if (show) BitBlt(dc, origin.x + r.left, origin.y + r.top, width, height, bitmap->GetDC(), 0, 0, SRCCOPY);
  cache.bitmap = std::move(bitmap);
}

}  // namespace today
