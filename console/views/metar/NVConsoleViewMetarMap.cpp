// The METAR map's caches and painting: what a new location, a new state, a reload and a change
// of size drop, and how the map, the cross-hairs and the panels are put together on screen.
#include "console/views/metar/NVConsoleViewMetarMap.h"

#include <algorithm>

#include "core/records/ConsoleSettings.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/base/LogSink.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"

namespace {
// "SLViewSettings" of a location: the sky is chosen, or bits 4 to 12 hold the map index + 1.
constexpr DWORD kSkyChosen = 0x1;
// Nine bits hold the values 0 to 511. As the index is stored plus 1, with 0 for no map, the
// highest map index that fits is 510.
constexpr DWORD kMapBits = 0x1FF0;
}  // namespace

CNVConsoleViewMetarMap::CNVConsoleViewMetarMap()
    : m_Picture(Picture::kNone),
      m_bBackgroundDay(false),
      m_rcImageRegion{0, 0, 0, 0},
      m_bHasPanels(false),
      m_bHasPanelPositions(false),
      m_bHasStationPoints(false),
      m_bHasMarkerRects(false),
      m_nStationCount(0),
      m_nLayoutStall(0),
      m_nLayoutSteps(0),
      m_nSelectedStation(0),
      m_bDragging(false),
      m_nSelectedMap(-1),
      m_nFailedMap(-1),
      m_ptHome{0, 0} {}

CNVConsoleViewMetarMap::~CNVConsoleViewMetarMap() { CNVConsoleViewMetarMap::ResetCache(-1); }

CIconSet* CNVConsoleViewMetarMap::MapIcons() {
  // The map has an icon setting of its own, separate from the one the station list uses.
  return CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nMetarMapSelectedIcons);
}

// SetDirty decides whether the reason concerns this view. If it doesn't and the view wasn't dirty
// already, everything is kept. Otherwise all layers and the picture go, and the failed map is
// forgotten so that it can be tried again. The view stays dirty until GenerateCache has rebuilt
// it.
void CNVConsoleViewMetarMap::ResetCache(int reason) {
  SetDirty(true, reason);
  if (!IsDirty()) return;
  CCacheLock lock(this);
  OnLocationChanged(reason, -1);
  m_rcImageRegion = RECT{0, 0, 0, 0};
  FreeStationCaches();
  m_SkyImage.Reset();
  ForgetPicture();
  m_nFailedMap = -1;
}

// The kind and the map must be cleared together, as WithPicture chooses by the kind which image it
// hands out.
void CNVConsoleViewMetarMap::ForgetPicture() {
  m_Picture = Picture::kNone;
  m_PictureMap.Clear();
}

// Runs the callback on whichever image is in use. With no picture the callback isn't run and the
// result is false.
bool CNVConsoleViewMetarMap::WithPicture(const std::function<void(CMapImage&)>& use) {
  if (m_Picture == Picture::kMap) return m_PictureMap.With(use);
  if (m_Picture != Picture::kSky) return false;
  use(m_SkyImage);
  return true;
}

void CNVConsoleViewMetarMap::OnLocationChanged(int, int) {
  CCacheLock lock(this);
  m_pComposite.reset();
  m_pMap.reset();
  m_pBackground.reset();
  m_pStationLayer.reset();
}

// ResetCache and OnLocationChanged take the cache lock again under this one, so the lock has to
// allow nesting.
void CNVConsoleViewMetarMap::ReleaseCache() {
  CCacheLock lock(this);
  ResetCache(-1);
}

void CNVConsoleViewMetarMap::SaveState() { SavePanelPositions(); }

void CNVConsoleViewMetarMap::SetDirty(bool dirty, int locationIndex) {
  // The station map also follows reloaded pictures (-7): its background may be a map image.
  if (dirty && locationIndex == -7) {
    m_bDirty = true;
    return;
  }
  SetDirtyForLocation(dirty, locationIndex, m_pLocation);
}

void CNVConsoleViewMetarMap::Activate(HINSTANCE, HWND, HDC, const RECT&, int) {}
void CNVConsoleViewMetarMap::Deactivate(int) {}

// ---- The chosen background ----

int CNVConsoleViewMetarMap::GetSelectedMap() const {
  CLocationListLock listLock;
  if (!m_pLocation || m_pLocation->IsViewSettingSet(kSkyChosen)) return -1;
  // A stored 0x30 gives 3 - 1 = map 2, and empty map bits give -1. With the sky bit set, as in
  // 0x31, the answer is -1 whatever the map bits hold.
  return (int)((m_pLocation->m_ViewSettings >> 4) & 0x1FF) - 1;
}

void CNVConsoleViewMetarMap::SetSelectedMap(int index) {
  CLocationListLock listLock;
  m_nSelectedMap = index;
  if (!m_pLocation) return;
  // Choosing the sky sets its bit and leaves the map bits as they are. Choosing a map writes both
  // fields: index 2 stores 0x30 and clears the sky bit.
  if (index < 0) {
    m_pLocation->SetViewSetting(kSkyChosen, true);
    return;
  }
  // Only the choice's bits, in the value as stored now: the other bits belong to other views
  // and programs.
  (void)SetStoredViewBits(m_pLocation.Find(), kSkyChosen | kMapBits, ((DWORD)(index + 1) << 4) & kMapBits);
}

// ---- Building ----

void CNVConsoleViewMetarMap::GenerateCache(HINSTANCE, HWND, HDC dc, const RECT& view, int* state, bool,
                                           CWeatherForecast** locations, int count, CTouchTargetList*) {
  CCacheLock lock(this);
  // The area the commands repaint.
  m_rcView = view;
  if (HasCacheSizeChanged(this, view) || IsDirty()) {
    ResetCache(-1);
    StoreCacheSize(this, view);
  }
  CWeatherForecast* location = (locations && count > 0) ? locations[0] : nullptr;
  // The old location's state must be saved before the reset and before m_pLocation changes,
  // because the panel positions belong to that location. The new location's active station then
  // goes into the caller's state, where the next test picks it up.
  if (location != m_pLocation) {
    if (m_pLocation) SaveState();
    ResetCache(-1);
    m_pLocation = location;
    if (!location) return;
    if (state) *state = location->m_ActiveStation;
  }
  if (!m_pLocation) return;
  if (state && *state != m_nSelectedStation) {
    m_SkyImage.Reset();
    const int previous = m_nSelectedStation;
    *state = std::clamp(*state, 0, std::max(0, m_pLocation->GetStationCount() - 1));
    m_nSelectedStation = *state;
    if (m_bHasPanels && *state >= 0) RenderSelectionPanels(dc, previous);
  }
  // A location map in use that is not this location's (the sky, too, while a map is chosen)
  // is dropped, so that the chosen map is tried again; not a map that failed to load.
  const bool failed = ShowsSky() && m_nFailedMap >= 0 && m_nFailedMap == m_nSelectedMap;
  // Stays false for the sky and for a map that can't be reached, since the callback alone can set
  // it.
  bool ours = false;
  if (m_Picture == Picture::kMap) {
    (void)m_PictureMap.With([&](CMapImage&, CWeatherForecast& owner) { ours = m_pLocation == &owner; });
  }
  if (m_Picture != Picture::kNone && m_nSelectedMap >= 0 && !ours && !failed) {
    ForgetPicture();
    // Dropping the map layer is what makes the test below rebuild. A chosen map that failed is
    // exempt, or each call would discard the sky and load again.
    m_pMap.reset();
    m_pBackground.reset();
  }
  // Both are tested, because Paint can create the composite by itself while there is still no map
  // layer.
  if (!m_pComposite || !m_pMap) {
    LogMessage(u"CNVConsoleViewMetarMap::GenerateCache");
    WaitCursorGuard cursor(true);
    CAutoLock data = m_pLocation->Lock();
    AllocateStationCaches(dc);
    m_nSelectedMap = GetSelectedMap();
    m_pLocation->CalculateSunTimesAt(nullptr);
    const bool day = m_pLocation->IsDaytime(nullptr);
    GenerateMap(dc, ScreenDpi().highRes, view, day);
    // The panels start at their symbols, then take their stored places or are laid out.
    if (!m_bHasPanelPositions && m_bHasMarkerRects && m_nStationCount > 0) {
      // Panels put at fresh start positions need their places worked out again; 0 opens the block
      // below. A marker from 100 to 116 starts its panel at 108.
      m_nLayoutSteps = 0;
      m_PanelX.assign((size_t)m_nStationCount, 0.0);
      m_PanelY.assign((size_t)m_nStationCount, 0.0);
      for (int i = 0; i < m_nStationCount; ++i) {
        const RECT& r = m_MarkerRects[(size_t)i];
        m_PanelX[(size_t)i] = r.left + (r.right - r.left) / 2;
        m_PanelY[(size_t)i] = r.top + (r.bottom - r.top) / 2;
      }
      m_bHasPanelPositions = true;
    }
    if (m_nLayoutSteps < 1 && m_nStationCount > 0) {
      // Panel places are stored under the map's own key when the picture is a map that has one,
      // otherwise under the location's key.
      std::u16string key = m_pLocation->GetRegistryKey();
      if (m_Picture == Picture::kMap) {
        (void)m_PictureMap.With([&](CMapImage& map) {
          if (map.GetKeyPath()[0]) key = map.GetKeyPath();
        });
      }
      std::u16string stored;
      if (!(RegReadUserString(nullptr, key.c_str(), u"SLMETARMapPanelPositions", &stored) &&
            ParsePanelPositions(stored.c_str()))) {
        // Runs when no places are stored or they can't be parsed. It ends when a step reports that
        // it is finished, or at the step limit if the panels don't settle.
        for (int step = 0; step < kMaxLayoutSteps && LayoutPanelsStep(); ++step) {
        }
      }
      // At least 1 marks the places as settled even when they came from the registry and no step
      // ran, so a later rebuild with the same panels leaves them alone.
      m_nLayoutSteps = std::max(m_nLayoutSteps, 1);
    }
    // Must come after the building: a view that is still dirty is reset at the top of the next
    // call.
    SetDirty(false, -2);
  }
}

// The caller sets m_nSelectedStation first, as it is read here. Both the newly selected panel and
// the one that lost the selection are redrawn, and just one when they are the same.
void CNVConsoleViewMetarMap::RenderSelectionPanels(HDC dc, int previous) {
  RenderStationPanel(dc, m_nSelectedStation, m_nSelectedStation, true);
  if (previous != m_nSelectedStation) RenderStationPanel(dc, previous, previous, true);
}

// ---- Painting ----

void CNVConsoleViewMetarMap::Paint(HINSTANCE, HWND, HDC dc, const RECT& view, int state) {
  if (!dc) return;
  CCacheLock lock(this);
  const int width = view.right - view.left;
  const int height = view.bottom - view.top;
  // Painting can come before GenerateCache has built a composite, so one is made here. If that
  // fails, nothing is painted.
  if (!m_pComposite && width > 0 && height > 0) {
    auto composite = std::make_unique<TMyHdc>();
    if (composite->Init(dc, width, height, true, RGB(255, 255, 255))) m_pComposite = std::move(composite);
  }
  if (!m_pComposite) return;
  if (!m_bHasPanels && m_pLocation) {
    AllocateStationCaches(dc);
  } else if (m_bHasPanels && state != m_nSelectedStation && m_nStationCount > 0) {
    const int previous = m_nSelectedStation;
    // With 12 stations a state of 20 selects station 11. The branch condition ensures at least one
    // station, so the upper bound can't fall below 0.
    m_nSelectedStation = std::clamp(state, 0, m_nStationCount - 1);
    RenderSelectionPanels(dc, previous);
  }
  HDC target = m_pComposite->GetDC();
  if (m_pMap) {
    // The map is centred across and aligned to the top. A map 1000 wide in a view of 800 starts at
    // -100, which cuts 100 off each side.
    BitBlt(target, width / 2 - m_pMap->GetWidth() / 2, 0, m_pMap->GetWidth(), m_pMap->GetHeight(),
           m_pMap->GetDC(), 0, 0, SRCCOPY);
  }
  const bool crossHairs = ConsoleSettings().TestViewSettings(SLVIEW_METAR_CROSS_HAIRS, 1);
  if (crossHairs && m_bHasStationPoints && m_nSelectedStation >= 0 && m_nSelectedStation < m_nStationCount) {
    const POINT p = m_StationPoints[(size_t)m_nSelectedStation];
    // A point with either coordinate at 0 gets no cross-hairs.
    if (p.x != 0 && p.y != 0) {
      HPEN pen = CreatePen(PS_SOLID, ScaleX(1), RGB(255, 0, 0));
      HGDIOBJ old = SelectObject(target, pen);
      MoveToEx(target, p.x - ScaleX(20), p.y, nullptr);
      LineTo(target, p.x + ScaleX(20), p.y);
      MoveToEx(target, p.x, p.y - ScaleY(20), nullptr);
      LineTo(target, p.x, p.y + ScaleY(20));
      // The old pen goes back first, because a pen still selected in a device context can't be
      // deleted.
      SelectObject(target, old);
      DeleteObject(pen);
    }
  }
  if (ConsoleSettings().TestViewSettings(SLVIEW_METAR_PANELS, 1) && m_bHasPanels && m_bHasPanelPositions) {
    const bool onlySelected = ConsoleSettings().TestViewSettings(SLVIEW_METAR_SELECTED_PANEL_ONLY, 1);
    // Panels are copied in station order, so a later one covers an earlier one where they overlap.
    // The tests on x and y are written as negations so that a value that isn't a number is skipped
    // too.
    for (int i = 0; i < m_nStationCount; ++i) {
      if (onlySelected && i != m_nSelectedStation) continue;
      const TMyHdc* panel = m_Panels[(size_t)i].get();
      const double x = m_PanelX[(size_t)i], y = m_PanelY[(size_t)i];
      if (!panel || !(x > 0) || !(y > 0)) continue;
      const RECT r = PanelRect(i);
      BitBlt(target, r.left, r.top, panel->GetWidth(), panel->GetHeight(), panel->GetDC(), 0, 0, SRCCOPY);
    }
  }
  // Map, cross-hairs and panels are put together off screen and copied in one step, which avoids
  // flicker. Their coordinates count from the composite's corner; the view's offset comes in only
  // here.
  BitBlt(dc, view.left, view.top, width, height, target, 0, 0, SRCCOPY);
}
