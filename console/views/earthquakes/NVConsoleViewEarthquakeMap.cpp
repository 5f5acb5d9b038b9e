// The world map's caches, keys, menus and commands. The information panel is drawn in
// EarthquakeMapPanel.cpp.
#include "console/views/earthquakes/NVConsoleViewEarthquakeMap.h"

#include <algorithm>
#include <cmath>

#include "core/menus/ProcessCommand.h"
#include "core/records/ConsoleSettings.h"
#include "console/views/earthquakes/EarthquakeProjection.h"
#include "console/views/earthquakes/EarthquakeTexts.h"
#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/icons/IconSet.h"
#include "core/icons/IconSetRegistry.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/time/Calendar.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
#include "platform/menu/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

constexpr int kIcon = 121;
// Added to the table number: map 0 is picture 200 in the graphics library and map 1 is picture
// 201.
constexpr int kFirstWorldMapResource = 200;
// The first index is the map (0 or 1); the second picks the _vga file (0) or the plain one (1).
const char16_t* const kMapFiles[2][2] = {{u"worldmap_vga.jpg", u"worldmap.jpg"},
                                         {u"worldmap2_vga.jpg", u"worldmap2.jpg"}};

// An expiry setting of 0 turns off more than the circles: zoom, the selection cross, the panel's
// painting and the quake menu items all depend on this test.
bool QuakesKept() { return NVUpdateOptions().GetExpireEarthquakes() != 0; }

// A quake's circle in screen pixels: the map picture of a high-resolution screen has as many
// more pixels as the screen, and the circle's pen is as much wider, so an unscaled small circle
// would lie wholly under its own pen and show nothing.
int MarkRadius(double magnitude, bool zoomed) { return ScaleX(QuakeRadius(magnitude, zoomed)); }

// Gives null for an index outside the list, which includes the selection of -1 that stands for an
// empty list.
CEarthquake* QuakeAt(int index) {
  return index >= 0 && index < EarthquakeList().GetCount() ? EarthquakeList().GetQuake(index) : nullptr;
}

// The null brush leaves circles hollow, so the map shows through them. The three handles handed
// back must go to RestorePenAndBrush for the same DC.
void SelectNullBrushAndPen(HDC dc, COLORREF colour, HPEN* pen, HGDIOBJ* oldPen, HGDIOBJ* oldBrush) {
  *pen = CreatePen(PS_SOLID, ScaleX(1), colour);
  *oldPen = SelectObject(dc, *pen);
  *oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
}

void RestorePenAndBrush(HDC dc, HPEN pen, HGDIOBJ oldPen, HGDIOBJ oldBrush) {
  // The pen must leave the DC before it is deleted, because GDI does not delete a pen that is
  // still selected. The brush is a stock object and needs no deletion.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Gives null when the new bitmap can't be made, so callers must test the result. The source is
// only read.
std::unique_ptr<TMyHdc> CopyOf(const TMyHdc& source) {
  auto copy = std::make_unique<TMyHdc>();
  if (!copy->Init(source.GetDC(), source.GetWidth(), source.GetHeight(), false, 0)) return nullptr;
  BitBlt(copy->GetDC(), 0, 0, source.GetWidth(), source.GetHeight(), source.GetDC(), 0, 0, SRCCOPY);
  SetBkMode(copy->GetDC(), TRANSPARENT);
  return copy;
}

}  // namespace

CNVConsoleViewEarthquakeMap::CNVConsoleViewEarthquakeMap()
    : m_nMapWidth(240),
      m_nMapHeight(240),
      m_ptMapOrigin{0, 0},
      m_ptTargetOrigin{0, 0},
      m_bPanelBelowMap(false),
      m_nSelected(0),
      m_bLandscape(false),
      m_bReload(true),
      m_ptSelected{0, 0},
      m_ptScroll{0, 0},
      m_ptTargetScroll{0, 0} {}

// Code -1 is one that SetDirty accepts unconditionally, so the caches are really destroyed here.
CNVConsoleViewEarthquakeMap::~CNVConsoleViewEarthquakeMap() { ResetCache(-1); }

// ---- Caches ----

void CNVConsoleViewEarthquakeMap::DestroyAll() {
  m_pComposite.reset();
  m_pScaledImage.reset();
  m_pSelectionLayer.reset();
  m_pPlottedMap.reset();
  m_pInfoPanel.reset();
  m_pWhiteBackground.reset();
}

// Leaves m_pPlottedMap in place: with the scaled image gone, GenerateCache runs BuildBackground,
// which drops the plotted map itself. The panel and the loaded quakes survive, so this is cheaper
// than ResetCache.
void CNVConsoleViewEarthquakeMap::DropMapStages() {
  m_pSelectionLayer.reset();
  m_pScaledImage.reset();
}

void CNVConsoleViewEarthquakeMap::ResetCache(int reason) {
  SetDirty(true, reason);
  // A reason that SetDirty ignores leaves the caches alone, unless the view was already dirty from
  // an earlier call.
  if (!m_bDirty) return;
  // ReleaseCache and GenerateCache already hold this lock when they call here, so it has to allow
  // the same thread to take it again.
  CCacheLock lock(this);
  DestroyAll();
  // Makes the next GenerateCache read the calibration and the quakes again, not just redraw them.
  m_bReload = true;
}

void CNVConsoleViewEarthquakeMap::ReleaseCache() {
  CCacheLock lock(this);
  ResetCache(-1);
}

void CNVConsoleViewEarthquakeMap::SetDirty(bool dirty, int reason) {
  // Clearing the flag ignores the reason altogether.
  if (!dirty) {
    m_bDirty = false;
    return;
  }
  // A location loaded again changes its weather icon on the map and in the panel.
  if (reason == -1 || reason == -2 || reason == -4 || reason == -6 || reason >= 0 ||
      (reason == -7 && ConsoleSettings().m_nEarthquakeMapSelectedMap == 2)) {
    // Reached for -1, -2, -4, -6 and any location index from 0 up. Code -7 counts only while map
    // 2, the downloaded picture, is selected; other negative codes change nothing.
    m_bDirty = true;
  }
}

// ---- Identity ----

bool CNVConsoleViewEarthquakeMap::GetHeading(int, CNVConsoleHeading& heading) {
  heading.title = LoadLanguageString(kTextEarthquakesTitle, u"Earthquakes");
  heading.subtitle = LoadLanguageString(kTextWorldMap, u"World map");
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  heading.redrawEachMinute = false;
  return true;
}

bool CNVConsoleViewEarthquakeMap::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTextEarthquakesView, u"Earthquakes");
  return true;
}

bool CNVConsoleViewEarthquakeMap::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewEarthquakeMap::HasTextSizes(int) {
  // The "text size" of this view is really the choice of icon set that DrawLocationIcon uses, so
  // it is offered only while location icons are shown.
  return ConsoleSettings().TestViewSettings(SLVIEW_QMAP_LOCATION_ICONS, 1);
}

int CNVConsoleViewEarthquakeMap::GetTextSize(int) { return ConsoleSettings().m_nEarthquakeMapSelectedIcons; }

void CNVConsoleViewEarthquakeMap::SetTextSize(int, int size) {
  ConsoleSettings().SetEarthquakeMapSelectedIcons(size);
}

bool CNVConsoleViewEarthquakeMap::IsLocationIndependent() { return true; }
bool CNVConsoleViewEarthquakeMap::ShowsLocationMenu() { return false; }
bool CNVConsoleViewEarthquakeMap::IsAvailable(CWeatherForecast*) { return true; }

const CEarthquakeMapCalibration& CNVConsoleViewEarthquakeMap::Calibration() const {
  // Limits a stored number to the three calibrations, so 5 would use entry 2. LoadWorldMap clamps
  // the same way, and both must go on reading the same setting.
  const int map = std::clamp(ConsoleSettings().m_nEarthquakeMapSelectedMap, 0, 2);
  return ConsoleSettings().m_Calibration[map];
}

bool CNVConsoleViewEarthquakeMap::Zoomed() const {
  return QuakesKept() && ConsoleSettings().TestViewSettings(SLVIEW_QMAP_ZOOM, 1);
}

RECT CNVConsoleViewEarthquakeMap::MapRect() const {
  // The size is that of the plotted bitmap, so it is doubled when zoomed. Without a plotted map
  // the rectangle is empty.
  if (!m_pPlottedMap) return RECT{0, 0, 0, 0};
  return RECT{0, 0, m_pPlottedMap->GetWidth(), m_pPlottedMap->GetHeight()};
}

// ---- Building ----

void CNVConsoleViewEarthquakeMap::GenerateCache(HINSTANCE, HWND, HDC dc, const RECT& view, int* state,
                                                bool landscape, CWeatherForecast** locations, int count,
                                                CTouchTargetList* targets) {
  // Builds only the stages that are missing. Each bitmap is made from the one before it: scaled
  // picture, plotted map, selection layer. Dropping a late stage therefore costs little, while
  // dropping the scaled picture redoes them all.
  CCacheLock lock(this);
  // Must come before the selection is compared, since a new view size makes every stored bitmap
  // and tap position useless.
  if (HasCacheSizeChanged(this, view) || m_bDirty) {
    ResetCache(-1);
    StoreCacheSize(this, view);
  }
  // The icons come from the list itself, read under its lock while the map is drawn.
  m_bShowsLocations = locations && count > 0;
  // Stored before any building starts, because BuildBackground reads it to decide whether the map
  // may be wider than the view.
  m_bLandscape = landscape;
  // Without a state the present selection stays.
  const int wanted = state ? *state : m_nSelected;
  if (wanted != m_nSelected) {
    const int quakes = EarthquakeList().GetCount();
    // With 40 quakes a wanted index of 50 becomes 39; an empty list gives -1.
    m_nSelected = quakes > 0 ? std::clamp(wanted, 0, quakes - 1) : -1;
    // Only the cross and the panel depend on the selection, so the plotted map with all its
    // circles is kept.
    m_pSelectionLayer.reset();
    m_pInfoPanel.reset();
  } else if (m_pComposite && m_pSelectionLayer && m_pWhiteBackground &&
             (m_pInfoPanel || ConsoleSettings().TestViewSettings(SLVIEW_QMAP_NO_PANEL, 1))) {
    // Nothing has changed, so only the tap targets are handed over. The composite is made by
    // Paint, so this shortcut is not taken between a reset and the next Paint.
    if (targets) (void)targets->AppendList(&m_Targets, nullptr);
    return;
  }
  WaitCursorGuard cursor(true);
  // Set at construction and by ResetCache, so stepping from quake to quake does not read the
  // registry each time.
  if (m_bReload) {
    ConsoleSettings().LoadEarthquakeMapCalibration(nullptr);
    (void)EarthquakeList().LoadFromRegistry();
    m_bReload = false;
    // The list may have shrunk since the selection was taken.
    const int quakes = EarthquakeList().GetCount();
    // With an empty list this gives -1, which QuakeAt turns into null.
    if (m_nSelected >= quakes) m_nSelected = quakes - 1;
  }
  if (!m_pWhiteBackground) {
    m_pWhiteBackground = std::make_unique<TMyHdc>();
    if (m_pWhiteBackground->Init(dc, m_nCacheWidth, m_nCacheHeight, true, RGB(255, 255, 255))) {
      SetBkMode(m_pWhiteBackground->GetDC(), TRANSPARENT);
    } else {
      // Paint tests for null and leaves the background out. The shortcut above also needs this
      // bitmap, so the next call tries again.
      m_pWhiteBackground.reset();
    }
  }
  if (!m_pSelectionLayer) {
    if (!m_pScaledImage) BuildBackground(dc);
    // BuildBackground has dropped the old plotted map by now, so a new picture is always plotted
    // afresh.
    if (m_pScaledImage && !m_pPlottedMap) PlotMap();
    if (m_pPlottedMap) BuildSelection();
  }
  BuildPanel(dc);
  if (targets) (void)targets->AppendList(&m_Targets, nullptr);
  // The reason has no effect when clearing. A stage that failed is still retried, because its
  // missing bitmap keeps the next call from returning early.
  SetDirty(false, -2);
}

TMyHdc* CNVConsoleViewEarthquakeMap::LoadWorldMap(HDC dc) {
  // Tries the downloaded picture (map 2 only), then files of the selected icon set, then the
  // default set, and last the built-in picture. The caller owns the bitmap returned; null means
  // that even the last source failed.
  const int selected = std::clamp(ConsoleSettings().m_nEarthquakeMapSelectedMap, 0, 2);
  if (selected == 2) {
    SharedString file;
    SYSTEMTIME fileTime{}, now{};
    GetSystemTime(&now);
    // The downloaded file counts only while its age is below the image update rate. A file that is
    // too old, missing or unreadable falls through to the files below.
    if (FindDownloadedWorldMap(nullptr, file, nullptr, nullptr) && GetFileTimeAsSystemTime(file.GetText(), &fileTime) &&
        DiffMinutes(&now, &fileTime) < (float)NVUpdateOptions().GetImageUpdateRate()) {
      if (TMyHdc* picture = LoadImageFile(dc, file.GetText())) return picture;
    }
  }
  // Map 2 has no files of its own here, so it falls back on those of map 0.
  const int table = selected == 1 ? 1 : 0;
  const bool large = ScreenDpi().highRes || ConsoleSettings().TestViewSettings(SLVIEW_QMAP_ZOOM, 1);
  LPCWSTR setName = NimbovaOptionsIcons().GetSelectedName(1);
  // Attempts 0 and 1 are the selected set's _vga and plain files, 2 and 3 those of the default
  // set. Without a high-resolution screen or zoom only 1 and 3 are tried.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const bool vga = attempt % 2 == 0;
    if (vga && !large) continue;
    SharedString path;
    if (attempt < 2) {
      // No icon set is selected, so go on to the default folder.
      if (!setName) continue;
      path = GetIconSetFilePath(setName, kMapFiles[table][vga ? 0 : 1]);
    } else {
      path.Format(u"%s\\default\\%s", DataPaths().m_IconPath.GetText(), kMapFiles[table][vga ? 0 : 1]);
    }
    if (!path.IsEmpty() && FileExists(path.GetText())) {
      // A file that exists but can't be loaded does not end the search; the next attempt follows.
      if (TMyHdc* picture = LoadImageFile(dc, path.GetText())) return picture;
    }
  }
  // The graphics library's own picture of the map.
  const int resource = kFirstWorldMapResource + table;
  int width = 0, height = 0;
  // An empty size must not get through, because BuildBackground divides by the picture's height
  // and width.
  if (!GetResourceImageSize(resource, &width, &height) || width < 1 || height < 1) return nullptr;
  auto picture = std::make_unique<TMyHdc>();
  if (!picture->Init(dc, width, height, true, RGB(255, 255, 255))) return nullptr;
  if (!DrawResourceImageAt(picture->GetDC(), 0, 0, resource, true, 0)) return nullptr;
  return picture.release();
}

void CNVConsoleViewEarthquakeMap::BuildBackground(HDC dc) {
  // Dropped before loading, so that a failed load leaves no old map for BuildSelection to copy.
  m_pPlottedMap.reset();
  std::unique_ptr<TMyHdc> picture(LoadWorldMap(dc));
  if (!picture) return;
  const int w = picture->GetWidth(), h = picture->GetHeight();
  const int W = m_nCacheWidth, H = m_nCacheHeight;
  // The map is fitted to the view's height, and in portrait to its width if that comes out too
  // wide. A 480 x 240 picture in a 240 x 268 view first becomes 536 x 268, then 240 x 120. In
  // landscape it would stay 536 wide. A picture exactly as high as the view keeps its own size.
  if (h == H) {
    m_nMapWidth = w;
    m_nMapHeight = h;
  } else {
    m_nMapHeight = H;
    m_nMapWidth = w * H / h;
    if (!m_bLandscape && m_nMapWidth > W) {
      m_nMapWidth = W;
      m_nMapHeight = h * W / w;
    }
  }
  // Only the bitmap is doubled. m_nMapWidth and m_nMapHeight keep the unzoomed size, which PlotMap
  // needs to centre the map.
  const int factor = Zoomed() ? 2 : 1;
  m_pScaledImage = std::make_unique<TMyHdc>();
  if (!m_pScaledImage->Init(dc, m_nMapWidth * factor, m_nMapHeight * factor, true, RGB(255, 255, 255))) {
    m_pScaledImage.reset();
    return;
  }
  SetBkMode(m_pScaledImage->GetDC(), TRANSPARENT);
  SetStretchBltMode(m_pScaledImage->GetDC(), HALFTONE);
  StretchBlt(m_pScaledImage->GetDC(), 0, 0, m_nMapWidth * factor, m_nMapHeight * factor, picture->GetDC(), 0, 0, w,
             h, SRCCOPY);
}

void CNVConsoleViewEarthquakeMap::PlotMap() {
  // Draws on a copy, so m_pScaledImage stays the bare map.
  m_pPlottedMap = CopyOf(*m_pScaledImage);
  if (!m_pPlottedMap) return;
  // The old targets belong to circles of the previous map; PlotQuakes fills the list again.
  m_Targets.Clear();
  // Centres the unzoomed width: a map 536 wide in a view of 240 starts at 120 - 268 = -148. The
  // zoomed part is handled by m_ptScroll instead.
  m_ptMapOrigin = POINT{m_nCacheWidth / 2 - m_nMapWidth / 2, 0};
  // New targets are added as if the map lay at the view's corner without scrolling. This and
  // m_ptTargetScroll record that, and BuildSelection then moves them to the real place.
  m_ptTargetOrigin = POINT{0, 0};
  HDC dc = m_pPlottedMap->GetDC();
  const RECT map = MapRect();
  HPEN pen;
  HGDIOBJ oldPen, oldBrush;
  SelectNullBrushAndPen(dc, RGB(0, 0, 0), &pen, &oldPen, &oldBrush);
  if (ConsoleSettings().TestViewSettings(SLVIEW_QMAP_LOCATION_ICONS, 1) && m_bShowsLocations) {
    // Drawn before the quakes, so that the circles lie over the icons.
    PlotLocationIcons(dc, map);
  }
  if (QuakesKept()) PlotQuakes(dc, map);
  m_ptTargetScroll = POINT{0, 0};
  RestorePenAndBrush(dc, pen, oldPen, oldBrush);
}

bool CNVConsoleViewEarthquakeMap::DrawLocationIcon(HDC dc, CWeatherForecast* location, POINT at) {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  CWeatherRecord* record = location->GetConditionsForTime(now);
  // A location without a record for the present time, or with a negative icon number, is left off
  // the map.
  if (!record || record->Icon < 0) return false;
  CIconSet* set = CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nEarthquakeMapSelectedIcons);
  if (!set) return false;
  return set->DrawIcon(dc, at, record->Icon, location->IsDaytime(&now), true, nullptr, true,
                      record->WindDirection, &record->WindSpeed);
}

void CNVConsoleViewEarthquakeMap::PlotLocationIcons(HDC dc, const RECT& map) {
  // Held through the whole loop, so the count, the home index and the location pointers all belong
  // to the same state of the list.
  CLocationListLock listLock;
  const int home = GetHomeCityIndex();
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    // The home location is shown even when it is disabled, but no location can be placed without
    // its position.
    if (!location || !(location->m_Enabled || i == home) || !location->HasPositionAndTimeZone()) continue;
    (void)DrawLocationIcon(dc, location, ProjectOnWorldMap(location->m_Longitude, location->m_Latitude, map, Calibration()));
  }
}

void CNVConsoleViewEarthquakeMap::PlotQuakes(HDC dc, const RECT& map) {
  const bool zoomed = Zoomed();
  // Each target carries the quake's index in the list, so a skipped quake leaves a gap and does
  // not shift the numbers of those after it.
  for (int i = 0; i < EarthquakeList().GetCount(); ++i) {
    CEarthquake* quake = EarthquakeList().GetQuake(i);
    if (!quake || quake->IsInvalid()) continue;
    const POINT p = ProjectOnWorldMap(quake->m_Longitude, quake->m_Latitude, map, Calibration());
    // A quake projected onto the top or bottom edge lies outside what the map shows.
    if (p.y <= map.top || p.y >= map.bottom) continue;
    const int r = MarkRadius(quake->m_Magnitude, zoomed);
    Ellipse(dc, p.x - r, p.y - r, p.x + r, p.y + r);
    // A tap selects the quake on the map, a double tap shows it in the list.
    (void)m_Targets.Add(p.x + m_rcView.left, p.y + m_rcView.top, 0, -1, -1, PackState(i, 0), PackState(i, 1),
                        false, false, 0, false, SharedString());
  }
}

void CNVConsoleViewEarthquakeMap::BuildSelection() {
  // The cross is drawn on a fresh copy of the plotted map, so the previous selection needs no
  // erasing.
  m_pSelectionLayer = CopyOf(*m_pPlottedMap);
  if (!m_pSelectionLayer) return;
  HDC dc = m_pSelectionLayer->GetDC();
  const RECT map = MapRect();
  CEarthquake* quake = QuakeAt(m_nSelected);
  if (quake && !quake->IsInvalid() && QuakesKept()) {
    const POINT p = ProjectOnWorldMap(quake->m_Longitude, quake->m_Latitude, map, Calibration());
    // The same edge test as in PlotQuakes, so a quake that has no circle gets no cross either.
    if (p.y > map.top && p.y < map.bottom) {
      const bool zoomed = Zoomed();
      const int r = MarkRadius(quake->m_Magnitude, zoomed);
      HPEN pen;
      HGDIOBJ oldPen, oldBrush;
      SelectNullBrushAndPen(dc, RGB(255, 0, 0), &pen, &oldPen, &oldBrush);
      // The arms reach 10 units past the circle but are never shorter than 20. At a scale of 1, a
      // radius of 6 gives arms of 20 and a radius of 14 gives 24; at 10 both rules give 20.
      const bool small = r < ScaleX(20) - ScaleX(10);
      const int armX = small ? ScaleX(20) : ScaleX(10) + r;
      const int armY = small ? ScaleY(20) : ScaleY(10) + r;
      const POINT vertical[2] = {{p.x, p.y - armY}, {p.x, p.y + armY}};
      const POINT horizontal[2] = {{p.x - armX, p.y}, {p.x + armX, p.y}};
      Polyline(dc, vertical, 2);
      Polyline(dc, horizontal, 2);
      m_ptSelected = p;
      if (zoomed) {
        const int width = m_pScaledImage ? m_pScaledImage->GetWidth() : map.right;
        const int height = m_pScaledImage ? m_pScaledImage->GetHeight() : map.bottom;
        // Puts the quake in the middle of a window half the zoomed size, without running past the
        // map's edge. For a width of 480, x = 200 scrolls by 80, x = 50 by 0, and x = 400 by 240
        // instead of 280.
        m_ptScroll.x = std::clamp(p.x - (width / 2) / 2, 0, width / 2);
        m_ptScroll.y = std::clamp(p.y - (height / 2) / 2, 0, height / 2);
      } else {
        m_ptScroll = POINT{0, 0};
      }
      // Covers the black circle from PlotQuakes with a red one of the same radius.
      Ellipse(dc, p.x - r, p.y - r, p.x + r, p.y + r);
      RestorePenAndBrush(dc, pen, oldPen, oldBrush);
    }
  }
  // Keep the selected quake clear of a panel that covers the bottom of the view.
  const int H = m_nCacheHeight;
  // With more than 60 units free under the map the panel fits there and hides nothing.
  const bool panelBelow = ScaleY(60) + m_pSelectionLayer->GetHeight() < H;
  if (!ConsoleSettings().TestViewSettings(SLVIEW_QMAP_NO_PANEL, 1) && !panelBelow &&
      H - ScaleY(20) - ScaleY(60) < m_ptSelected.y) {
    // Replaces the vertical scroll so that the quake lands 80 units above the view's bottom. At a
    // scale of 1, with H = 268 and y = 240, the scroll is 52 and the quake is painted at 188.
    m_ptScroll.y = ScaleY(20) + ScaleY(60) + m_ptSelected.y - H;
  }
  // The tap targets follow the map as painted.
  const POINT shift{(m_ptMapOrigin.x - m_ptScroll.x) - (m_ptTargetOrigin.x - m_ptTargetScroll.x),
                    (m_ptMapOrigin.y - m_ptScroll.y) - (m_ptTargetOrigin.y - m_ptTargetScroll.y)};
  // The targets already stand where the last call put them, so only the difference is applied: a
  // scroll going from 52 to 30 moves them down by 22.
  if (shift.x != 0 || shift.y != 0) {
    CTouchTargetList moved;
    (void)moved.AppendList(&m_Targets, &shift);
    m_Targets.Clear();
    (void)m_Targets.AppendList(&moved, nullptr);
  }
  // Must record what was just applied, or the next selection would shift the targets by the same
  // amount again.
  m_ptTargetOrigin = m_ptMapOrigin;
  m_ptTargetScroll = m_ptScroll;
}

void CNVConsoleViewEarthquakeMap::Paint(HINSTANCE, HWND, HDC dc, const RECT& view, int) {
  CCacheLock lock(this);
  // Made on the first paint after a reset and then reused. Background, map and panel are put
  // together here and reach the screen in one copy, so no half-drawn state shows.
  if (!m_pComposite) {
    m_pComposite = std::make_unique<TMyHdc>();
    if (!m_pComposite->Init(dc, m_nCacheWidth, m_nCacheHeight, true, RGB(255, 255, 255))) {
      m_pComposite.reset();
      return;
    }
  }
  HDC out = m_pComposite->GetDC();
  if (m_pWhiteBackground) {
    BitBlt(out, 0, 0, m_pWhiteBackground->GetWidth(), m_pWhiteBackground->GetHeight(),
           m_pWhiteBackground->GetDC(), 0, 0, SRCCOPY);
  }
  if (m_pSelectionLayer) {
    // The offset can be negative for a wide or scrolled map; GDI clips what falls outside the
    // composite.
    BitBlt(out, m_ptMapOrigin.x - m_ptScroll.x, m_ptMapOrigin.y - m_ptScroll.y, m_pSelectionLayer->GetWidth(),
           m_pSelectionLayer->GetHeight(), m_pSelectionLayer->GetDC(), 0, 0, SRCCOPY);
  }
  if (m_pSelectionLayer && QuakesKept() && !ConsoleSettings().TestViewSettings(SLVIEW_QMAP_NO_PANEL, 1) &&
      m_pInfoPanel) {
    // One unit less than the panel's bitmap. When the panel covers the map, y is one unit lower to
    // match, so a panel of 61 in a view of 268 starts at 208 and its 60 rows end at the bottom
    // edge.
    const int height = m_pInfoPanel->GetHeight() - ScaleY(1);
    const int y = m_bPanelBelowMap ? m_pSelectionLayer->GetHeight()
                                   : m_pComposite->GetHeight() + ScaleY(1) - m_pInfoPanel->GetHeight();
    BitBlt(out, 0, y, m_pInfoPanel->GetWidth(), height, m_pInfoPanel->GetDC(), 0, 0, SRCCOPY);
  }
  // The composite has its origin at 0, 0, so the view's corner is added only here; PlotQuakes adds
  // it to the tap targets for the same reason.
  BitBlt(dc, view.left, view.top, m_pComposite->GetWidth(), m_pComposite->GetHeight(), out, 0, 0, SRCCOPY);
}

// ---- Keys ----

bool CNVConsoleViewEarthquakeMap::OnKeyUp(int* state, int) {
  // Returns true only if the new index lies in the list. Otherwise the index is put back to the
  // nearest end and the result is false.
  const int quakes = EarthquakeList().GetCount();
  *state -= 1;
  if (*state < 0) return *state = 0, false;
  if (*state >= quakes) return *state = quakes - 1, false;
  return true;
}

bool CNVConsoleViewEarthquakeMap::OnKeyDown(int* state, int) {
  const int quakes = EarthquakeList().GetCount();
  *state += 1;
  if (*state < 0) return *state = 0, false;
  // At the last of 40 quakes, 40 goes back to 39. An empty list gives -1, the value for no
  // selection.
  if (*state >= quakes) return *state = quakes - 1, false;
  return true;
}

bool CNVConsoleViewEarthquakeMap::OnKeyLeft(int*, int) { return false; }
bool CNVConsoleViewEarthquakeMap::OnKeyRight(int*, int) { return false; }

bool CNVConsoleViewEarthquakeMap::OnAction(HWND window, int*) {
  // Without a message number nothing can be posted, but the key still counts as handled.
  if (m_NV_Msg_LocationAndSelectedTabChanged != 0) {
    // The second number 1 marks the list, as in the double-tap state that PlotQuakes stores; 0
    // marks the map.
    PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_EARTHQUAKES, 255),
                 (LPARAM)PackState(m_nSelected, 1));
  }
  return true;
}

// ---- Menus and commands ----

bool CNVConsoleViewEarthquakeMap::AddMenuItems(int, HMENU menu) {
  if (!menu) return false;
  (void)AppendLocalizedMenuItem(NV_QMAP_CMD_LOCATION_ICONS, menu,
                                ConsoleSettings().TestViewSettings(SLVIEW_QMAP_LOCATION_ICONS, 1), false, nullptr, 0);
  SharedString downloaded;
  const bool hasDownloaded = FindDownloadedWorldMap(nullptr, downloaded, nullptr, nullptr);
  // Opening the menu can change the setting: if the downloaded picture is gone, map 0 is selected
  // and the map bitmaps are dropped, so the next GenerateCache loads the other picture.
  if (!hasDownloaded && ConsoleSettings().m_nEarthquakeMapSelectedMap == 2) {
    CCacheLock lock(this);
    ConsoleSettings().SetEarthquakeMapSelectedMap(0);
    DropMapStages();
  }
  // Read only after the correction above, so that the check mark is on the map really in use.
  const int map = ConsoleSettings().m_nEarthquakeMapSelectedMap;
  (void)AppendLocalizedMenuItem(NV_QMAP_CMD_MAP0, menu, map == 0, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_QMAP_CMD_MAP1, menu, map == 1, false, nullptr, 0);
  if (hasDownloaded) {
    (void)AppendLocalizedMenuItem(NV_QMAP_CMD_MAP2, menu, map == 2, false, nullptr, 0);
    if (map == 2) (void)AppendLocalizedMenuItem(NV_QMAP_CMD_DOWNLOAD_MAP, menu, false, false, nullptr, 0);
  }
  if (QuakesKept()) {
    (void)AppendLocalizedMenuItem(NV_QMAP_CMD_ZOOM, menu, ConsoleSettings().TestViewSettings(SLVIEW_QMAP_ZOOM, 1),
                                  false, nullptr, 0);
    (void)AppendLocalizedMenuItem(NV_QMAP_CMD_PANEL, menu,
                                  !ConsoleSettings().TestViewSettings(SLVIEW_QMAP_NO_PANEL, 1), false, nullptr, 0);
    if (QuakeAt(m_nSelected)) {
      (void)AppendLocalizedMenuItem(NV_QMAP_CMD_ADD_NEAR_QUAKE, menu, false, false, nullptr, 0);
    }
  }
  return true;
}

bool CNVConsoleViewEarthquakeMap::OnCommand(int, HWND window, WPARAM wParam, LPARAM) {
  const int command = (int)LOWORD(wParam);
  // The inner block ends the cache lock before Refresh is called. Passing true makes the map load
  // and plot again; false is for callers that have dropped what they need to themselves.
  auto redraw = [this, window](bool stages) {
    {
      CCacheLock lock(this);
      if (stages) DropMapStages();
    }
    Refresh(0, window, nullptr, false);
  };
  switch (command) {
    // Both commands post the same message as OnAction.
    case 31121:
    case kTextEarthquakeList:
      if (m_NV_Msg_LocationAndSelectedTabChanged != 0) {
        PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_EARTHQUAKES, 255),
                     (LPARAM)PackState(m_nSelected, 1));
      }
      return true;
    case NV_QMAP_CMD_LOCATION_ICONS:
      (void)ConsoleSettings().SetViewSettings(SLVIEW_QMAP_LOCATION_ICONS,
                                              !ConsoleSettings().TestViewSettings(SLVIEW_QMAP_LOCATION_ICONS, 1), 1);
      // The icons are part of the plotted map, so it has to be drawn again from the bare picture.
      redraw(true);
      return true;
    case NV_QMAP_CMD_MAP0:
    case NV_QMAP_CMD_MAP1:
    case NV_QMAP_CMD_MAP2:
      ConsoleSettings().SetEarthquakeMapSelectedMap(command == NV_QMAP_CMD_MAP0 ? 0 : command == NV_QMAP_CMD_MAP1 ? 1 : 2);
      redraw(true);
      return true;
    case NV_QMAP_CMD_ADD_NEAR_QUAKE: {
      CEarthquake* quake = QuakeAt(m_nSelected);
      // Checked again because the selection may no longer name a usable quake since the menu was
      // filled.
      if (quake && !quake->IsInvalid()) {
        (void)AskToAddLocation(window, quake->m_Longitude, quake->m_Latitude, NV_QMAP_CMD_ADD_NEAR_QUAKE);
      }
      return true;
    }
    case NV_QMAP_CMD_ZOOM:
      (void)ConsoleSettings().SetViewSettings(SLVIEW_QMAP_ZOOM, !ConsoleSettings().TestViewSettings(SLVIEW_QMAP_ZOOM, 1), 1);
      // Zoom changes the bitmap size, the circle radii and the tap targets, so everything is
      // dropped here and redraw has no stages left to drop.
      ResetCache(-1);
      redraw(false);
      return true;
    case NV_QMAP_CMD_DOWNLOAD_MAP: {
      SharedString file;
      int location = -1, map = -1;
      // By the location's number in the list as stored now (none: it is not listed any more).
      if (ConsoleSettings().m_nEarthquakeMapSelectedMap == 2 &&
          FindDownloadedWorldMap(nullptr, file, &location, &map) &&
          (location = StoredIndexOfLoaded(location)) >= 0) {
        SharedString arguments;
        arguments.Format(u"%s %d %d", UpdaterSwitchWord(UpdaterSwitch::kManualDownloadMap), location, map);
        (void)StartUpdater(arguments.GetText());
        BroadcastUpdateStarted();
        SetUpdatePending();
        BroadcastUpdating(NV_UPDATING_STAGE_IMAGES);
      }
      return true;
    }
    case NV_QMAP_CMD_PANEL: {
      const bool hide = !ConsoleSettings().TestViewSettings(SLVIEW_QMAP_NO_PANEL, 1);
      (void)ConsoleSettings().SetViewSettings(SLVIEW_QMAP_NO_PANEL, hide, 1);
      if (hide) {
        CCacheLock lock(this);
        // A hidden panel is not kept. When it is switched on again, its absence makes
        // GenerateCache go on to BuildPanel.
        m_pInfoPanel.reset();
      }
      redraw(false);
      return true;
    }
    default:
      return false;
  }
}

// The question chooses the text: one names the coordinates, the other is the fixed text for a
// quake. The result is true only if the user agreed and the updater was started.
bool CNVConsoleViewEarthquakeMap::AskToAddLocation(HWND window, double longitudeWest, double latitude, UINT question) {
  SharedString text;
  if (question == NV_QMAP_STR_ADD_AT_POINT) {
    SharedString place;
    place.Format(u"%s %s", quaketext::LatitudeText(latitude).GetText(),
                 quaketext::LongitudeText(longitudeWest).GetText());
    const SharedString pattern = LoadLanguageString(NV_QMAP_STR_ADD_AT_POINT, u"Add '%s'?");
    text.Format(pattern.GetText(), place.GetText());
  } else if (!LoadLocalizedStringObject(NV_QMAP_CMD_ADD_NEAR_QUAKE, &text)) {
    return false;
  }
  if (MessageBoxW(window, text.GetText(), u"Nimbova", MB_OKCANCEL) != IDOK) return false;
  SharedString arguments;
  // The updater gets the latitude first, the reverse of this method's own parameter order.
  arguments.Format(u"%s %f %f", UpdaterSwitchWord(UpdaterSwitch::kAddLocationCloseToCoordinates), latitude,
                   longitudeWest);
  return StartUpdater(arguments.GetText());
}

bool CNVConsoleViewEarthquakeMap::WantsContextMenu(int x, int y, int) {
  CCacheLock lock(this);
  if (!m_pSelectionLayer) return false;
  return x >= 0 && y >= 0 && x < m_pSelectionLayer->GetWidth() && y < m_pSelectionLayer->GetHeight();
}

HMENU CNVConsoleViewEarthquakeMap::CreateContextMenu(int) {
  // May be null if Windows can't create the menu. The handle passes to the caller.
  HMENU menu = CreatePopupMenu();
  if (menu) (void)AppendLocalizedMenuItem(NV_QMAP_CMD_ADD_HERE, menu, false, false, nullptr, 0);
  return menu;
}

bool CNVConsoleViewEarthquakeMap::PositionAtPoint(int x, int y, double* longitudeWest, double* latitude) const {
  // Uses the layer and the scroll without locking, so the caller must hold the cache lock, as
  // OnContextCommand does.
  if (!m_pSelectionLayer) return false;
  // Undoes the placement in Paint, which adds the origin and subtracts the scroll: with an origin
  // of 0 and a scroll of 240, x = 100 in the view is 340 on the map.
  const double mx = x + m_ptScroll.x - m_ptMapOrigin.x;
  const double my = y + m_ptScroll.y - m_ptMapOrigin.y;
  UnprojectFromWorldMap(mx, my, m_pSelectionLayer->GetWidth(), m_pSelectionLayer->GetHeight(), Calibration(),
                        longitudeWest, latitude);
  return true;
}

bool CNVConsoleViewEarthquakeMap::OnContextCommand(HWND window, int command, int, int x, int y) {
  if (command != NV_QMAP_CMD_ADD_HERE) return false;
  double longitudeWest = 0, latitude = 0;
  {
    // The lock ends with this block, before the message box opens, so the caches are not held
    // while the user decides.
    CCacheLock lock(this);
    // The command belongs to this view even when there is no map to take a position from, so it
    // still counts as handled.
    if (!PositionAtPoint(x, y, &longitudeWest, &latitude)) return true;
  }
  (void)AskToAddLocation(window, longitudeWest, latitude, NV_QMAP_STR_ADD_AT_POINT);
  return true;
}
