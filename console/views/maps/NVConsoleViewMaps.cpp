// The Maps view's life, identity, building and painting. Keys, stylus, menus and the
// animation are in NVConsoleViewMapsInput.cpp; the controls and the strip in
// NVConsoleViewMapsControls.cpp.
#include "console/views/maps/NVConsoleViewMaps.h"

#include "console/views/maps/MapPictureDrawing.h"

#include <algorithm>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "nvtexts/TextNames.h"
#include "platform/nvimg/cx_image.h"
#include "platform/window/window.h"

namespace {
constexpr int kIcon = 126;
constexpr int kTitle = kTextMapsView;
constexpr int kSubtitle = kTextMapsRadar;
}  // namespace

std::unique_ptr<CxImage> CNVConsoleViewMaps::s_pPicture;
// Any negative value makes DecodeFrame start from the map's own current frame instead of a chosen
// one.
int CNVConsoleViewMaps::s_nFrame = -1;
int CNVConsoleViewMaps::s_nPause = 0;
CNVConsoleViewMaps* CNVConsoleViewMaps::s_pTimerView = nullptr;

CNVConsoleViewMaps::CNVConsoleViewMaps()
    : m_hWnd(nullptr),
      m_bLandscape(false),
      m_nStripScroll(0),
      m_ptStrip{0, 0},
      m_nEnabledMaps(0),
      m_rcControl{},
      m_nTimeLabelWidth(0),
      m_nMap(0),
      m_rcZoomIn{},
      m_rcZoomOut{},
      m_rcRotate{},
      m_rcPanel{},
      m_nTimer(0) {
  // The animation state is static and outlives a view object, so a new view clears it, or it would
  // begin with the picture and frame of the one before.
  s_nFrame = -1;
  s_nPause = 0;
  s_pPicture.reset();
}

// The timer is stopped first, so that no tick is due while the caches and controls go.
CNVConsoleViewMaps::~CNVConsoleViewMaps() {
  StopAnimation();
  ResetCache(-1);
  CCacheLock lock(this);
  OnLocationChanged(-1, -1);
  FreeControls();
}

int CNVConsoleViewMaps::FrameCount(const CMapImage& map) {
  // A total of 0 or less gives 8, so callers can take remainders by the count.
  return map.m_AnimateTotalImages < 1 ? 8 : map.m_AnimateTotalImages;
}

// The C++ remainder keeps the sign of the frame, so a negative one is moved up by count: with 8
// frames, -1 becomes 7 and 8 becomes 0. A count below 1 gives 0 and avoids a division by zero.
int CNVConsoleViewMaps::WrapFrame(int frame, int count) {
  if (count < 1) return 0;
  const int wrapped = frame % count;
  return wrapped < 0 ? wrapped + count : wrapped;
}

bool CNVConsoleViewMaps::WithShownMap(const std::function<void(CMapImage&)>& use) const { return m_Map.With(use); }

void CNVConsoleViewMaps::BindShownMap() {
  // The location and its map are looked up in the shared list, so the calling thread must already
  // hold the list's lock.
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  m_Map.Bind(m_pLocation.Find(), m_nMap);
}

// Without a shown map the function passed is not run, and the answer stays false.
bool CNVConsoleViewMaps::IsAnimated() const {
  bool animated = false;
  (void)WithShownMap([&](CMapImage& map) { animated = map.IsEnabledWithURL() && map.m_Animate; });
  return animated;
}

// ---- Caches ----

void CNVConsoleViewMaps::FreeImage() { m_pImage.reset(); }

void CNVConsoleViewMaps::FreeControls() {
  m_pPlayControl.reset();
  m_pStopControl.reset();
  m_pPlayBitmap.reset();
  m_pStopBitmap.reset();
  m_pZoomInButton.reset();
  m_pZoomOutButton.reset();
  m_pRotateButton.reset();
}

// Clearing ignores the reason. When setting, a reason of 0 or above is a location index and counts
// only if it is the shown location's, or if that location's index cannot be found: with location 3
// shown, reason 3 marks the view and reason 5 does not. Reasons that do not count leave an earlier
// mark in place.
void CNVConsoleViewMaps::SetDirty(bool dirty, int reason) {
  if (!dirty) {
    m_bDirty = false;
    return;
  }
  const int shownIndex = reason >= 0 ? m_pLocation.IndexNow() : -1;
  const bool shown = reason >= 0 && (shownIndex < 0 || reason == shownIndex);
  if (reason == -7 || reason == -5 || reason == -2 || reason == -1 || shown) m_bDirty = true;
}

void CNVConsoleViewMaps::ResetCache(int reason) {
  SetDirty(true, reason);
  // The flag is tested, not the reason, so a view that was already dirty is emptied even by a
  // reason that would not mark it.
  if (!m_bDirty) return;
  CCacheLock lock(this);
  m_pPlayControl.reset();
  m_pStopControl.reset();
  OnLocationChanged(reason, -1);
  m_pPlayBitmap.reset();
  m_pStopBitmap.reset();
  m_pZoomInButton.reset();
  m_pZoomOutButton.reset();
  m_pRotateButton.reset();
  s_nFrame = -1;
}

// Both arguments are ignored: everything built for the location is dropped whatever changed.
// m_nMap and the bound map stay, which lets FullRebuild find the shown image again. The cache lock
// is taken here although ResetCache already holds it, so it has to allow nesting on one thread.
void CNVConsoleViewMaps::OnLocationChanged(int, int) {
  CCacheLock lock(this);
  m_pBackground.reset();
  m_pFrameBuffer.reset();
  m_pImage.reset();
  s_pPicture.reset();
  m_pThumbStrip.reset();
  m_pForwardButton.reset();
  m_pBackButton.reset();
  m_nStripScroll = 0;
  m_ptStrip = POINT{0, 0};
  m_nEnabledMaps = 0;
}

void CNVConsoleViewMaps::ReleaseCache() {
  CCacheLock lock(this);
  ResetCache(-1);
}

void CNVConsoleViewMaps::SaveState() {
  (void)WithShownMap([](CMapImage& map) { (void)map.SaveDisplaySettings(); });
}

// ---- Identity ----

bool CNVConsoleViewMaps::GetHeading(int, CNVConsoleHeading& heading) {
  // Held to the end because the city name is read from a location that belongs to the list.
  CLocationListLock listLock;
  heading.redrawEachMinute = false;
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  if (!m_pLocation) {
    heading.title.Set(u"");
    heading.subtitle.Set(u"");
    return true;
  }
  heading.title.Format(u"%s %s", m_pLocation->m_CityName.GetText(), LoadLanguageString(kTitle, u"Maps").GetText());
  heading.subtitle = LoadLanguageString(kSubtitle, u"");
  return true;
}

bool CNVConsoleViewMaps::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTitle, u"Maps");
  return true;
}

bool CNVConsoleViewMaps::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewMaps::GetTabImageName(SharedString& name) {
  name.Set(u"maps_tab");
  return true;
}

bool CNVConsoleViewMaps::ShowsTabBar(int) { return !m_bFullScreen; }
bool CNVConsoleViewMaps::IsLocationIndependent() { return false; }
bool CNVConsoleViewMaps::ShowsLocationMenu() { return !m_bFullScreen; }
bool CNVConsoleViewMaps::AllowsFlick(int) { return false; }

bool CNVConsoleViewMaps::DetectFlick(int, int, int* dx, int* dy, int) {
  *dx = *dy = 0;
  return false;
}

bool CNVConsoleViewMaps::OnFlickMessage(HWND, WPARAM, LPARAM, int* dx, int* dy, int) {
  *dx = *dy = 0;
  return false;
}

bool CNVConsoleViewMaps::IsAvailable(CWeatherForecast* location) {
  return location && location->CountEnabledMaps() > 0;
}

void CNVConsoleViewMaps::Refresh(int, HWND window, const RECT* area, bool erase) {
  if (window) InvalidateRect(window, area, erase ? TRUE : FALSE);
}

// ---- Building ----

void CNVConsoleViewMaps::StopAndForget() {
  // The animation ends before the map it plays is let go.
  StopAnimation();
  m_Map.Clear();
}

// Brings the caches in line with the location, size and requested state in one of three ways: a
// full rebuild, a lighter change of image or full-screen mode, or just filling in what is lacking.
// Only the first location is used. The caller must hold the list's lock, since BindShownMap
// verifies it.
void CNVConsoleViewMaps::GenerateCache(HINSTANCE, HWND window, HDC dc, const RECT& view, int* state, bool landscape,
                                       CWeatherForecast** locations, int count, CTouchTargetList*) {
  CCacheLock lock(this);
  CWeatherForecast* location = count > 0 && locations ? locations[0] : nullptr;
  // The order matters: the old map's display settings are saved while it is still bound, then it
  // is forgotten, and the new location is set before BindShownMap looks it up.
  if (location != m_pLocation) {
    (void)WithShownMap([](CMapImage& map) {
      if (map.IsEnabledWithURL()) (void)map.SaveDisplaySettings();
    });
    StopAndForget();
    ResetCache(-1);
    m_pLocation = location;
    BindShownMap();
    m_bLandscape = landscape;
  }
  if (!m_pLocation) return;
  if (m_hWnd == nullptr) m_hWnd = window;
  m_rcView = view;
  int requested = state ? *state : m_nMap;
  // Image 0 is the default request; if it is disabled, the first enabled image takes its place.
  // The max keeps the index at 0 when there is none.
  if (requested == 0 && !m_pLocation->IsMapEnabled(0)) requested = std::max(0, m_pLocation->GetEnabledMapIndex(0));
  const int images = std::max(1, m_pLocation->GetMapCount());
  if (HasCacheSizeChanged(this, view) || !m_pBackground || requested != m_nMap || m_bDirty) {
    StopAnimation();
    // What passes this test is only a changed request at an unchanged size with a background
    // present. If the view is dirty as well, the flag survives the lighter path, and the next
    // call, whose request then equals m_nMap, does the full rebuild.
    if (HasCacheSizeChanged(this, view) || !m_pBackground || requested == m_nMap) {
      StoreCacheSize(this, view);
      FullRebuild(dc, requested);
      if (state) *state = m_nMap;
      return;
    }
    if (requested == NV_MAPS_STATE_FULL_SCREEN) {
      m_bFullScreen = !m_bFullScreen;
      if (m_hList) ShowWindow(m_hList, m_bFullScreen ? SW_HIDE : SW_SHOW);
    } else {
      // m_nMap has to be set before BindShownMap reads it, and the old picture dropped before
      // RenderImage, which decodes only when none is kept.
      m_nMap = std::clamp(requested, 0, images - 1);
      BindShownMap();
      s_nFrame = -1;
      FreeImage();
      s_pPicture.reset();
      RenderImage(dc);
    }
    // The real image index replaces the request. Otherwise the full-screen state would stay in
    // place and toggle the mode again at the next call.
    if (state) *state = m_nMap;
    LayOutControls();
    BuildStrip(dc);
    ScrollStripToCurrent();
    return;
  }
  // A view whose picture could not be decoded does not return here, so each further call tries
  // again and picks up an image that has arrived since.
  if (m_pImage && s_pPicture) return;
  RenderImage(dc);
  LayOutControls();
  if (m_pThumbStrip) return;
  BuildStrip(dc);
  ScrollStripToCurrent();
}

// Drops every cache and builds them anew for m_rcView. The dirty flag, which ResetCache sets at
// the start, is cleared only at the end.
void CNVConsoleViewMaps::FullRebuild(HDC dc, int requested) {
  CLocationListLock listLock;
  ResetCache(-1);
  m_pBackground = std::make_unique<TMyHdc>();
  if (!m_pBackground->Init(dc, m_rcView.right - m_rcView.left, m_rcView.bottom - m_rcView.top, true,
                           RGB(255, 255, 255))) {
    // Without a background GenerateCache chooses the full rebuild again next time, so a failed
    // bitmap is retried.
    m_pBackground.reset();
  }
  // Counted after ResetCache, which sets it to 0.
  m_nEnabledMaps = m_pLocation->CountEnabledMaps();
  // The image shown before the list was read again stays shown when it moved to another number.
  const int moved = m_Map.NumberNow();
  if (requested == m_nMap && moved >= 0) requested = moved;
  m_nMap = std::clamp(requested, 0, std::max(0, m_pLocation->GetMapCount() - 1));
  // Binding comes after NumberNow was asked, since it replaces the map whose new number was
  // wanted.
  BindShownMap();
  if (m_nEnabledMaps > 1) {
    BuildStrip(dc);
    ScrollStripToCurrent();
  }
  LoadButtons(dc);
  if (!m_pImage) RenderImage(dc);
  LayOutControls();
  SetDirty(false, -2);
}

// Loads the shown map's picture from the cache folder into s_pPicture. False when there is no
// shown map, it is disabled or has no URL, or no valid picture could be loaded; s_pPicture is then
// left as it was.
bool CNVConsoleViewMaps::DecodeFrame() {
  bool decoded = false;
  (void)m_Map.With([&](CMapImage& shown, CWeatherForecast& location) {
    if (!shown.IsEnabledWithURL()) return;
    CMapImage* map = &shown;
    // The key is set with the number the map has now, because it can change when the list is read
    // again.
    map->SetRegistryKey(&location, m_Map.NumberNow());
    (void)map->LoadURLAndEnable();
    ClampZoom(*map);
    bool loaded = false;
    if (map->m_Animate) {
      const int count = FrameCount(*map);
      // The wanted frame is wrapped afterwards, as the count may be smaller than when it was
      // chosen.
      if (s_nFrame < 0) s_nFrame = map->GetAnimateCurrent();
      s_nFrame = WrapFrame(s_nFrame, count);
      // Each frame is tried once at most, from the wanted one on.
      for (int tried = 0; tried < count && !loaded; ++tried) {
        loaded = LoadSavedImage(map, DataPaths().m_CachePath.GetText(), s_nFrame, false);
        // With 8 frames and 6 wanted, the order is 6, 7, 0 and on to 5. s_nFrame ends on the frame
        // that loaded, or back on 6 if none did.
        if (!loaded) s_nFrame = WrapFrame(s_nFrame + 1, count);
      }
    } else {
      loaded = LoadSavedImage(map, DataPaths().m_CachePath.GetText(), -1, false);
    }
    if (!loaded || !map->m_Image || !map->m_Image->IsValid()) return;
    const int width = (int)map->m_Image->GetWidth(), height = (int)map->m_Image->GetHeight();
    // The decoded picture moves to the view; the map gets an empty one to load into next time.
    s_pPicture = std::make_unique<CxImage>();
    std::swap(s_pPicture, map->m_Image);
    // Height over width, which RenderImage multiplies by the drawn width: 800 x 600 gives 0.75.
    // The test prevents a division by zero.
    if (width > 0) map->SetAspect((float)height / (float)width);
    decoded = true;
  });
  return decoded;
}

// Only the file's existence is checked, not whether it decodes. Without a location the loop ends
// before its first step.
bool CNVConsoleViewMaps::OtherImageDownloaded() const {
  CLocationListLock listLock;
  for (int i = 0; m_pLocation && i < m_pLocation->GetMapCount(); ++i) {
    CMapImage* map = m_pLocation->GetMap(i);
    if (i == m_nMap || !map || !m_pLocation->IsMapEnabled(i)) continue;
    SharedString file;
    map->GetImageFileName(file, DataPaths().m_CachePath.GetText(), nullptr, u"jpg", -1);
    if (!file.IsEmpty() && FileExists(file)) return true;
  }
  return false;
}

// m_pImage must exist, as the text box is measured from it; RenderImage returns early when it
// could not be made.
void CNVConsoleViewMaps::DrawNoImageText(HDC dc) {
  CLocationListLock listLock;
  // The text speaks of the image shown when others have their pictures (the strip shows them),
  // of all images when none has.
  SharedString text;
  if (!m_pLocation || m_pLocation->CountEnabledMaps() < 1) {
    text = LoadLanguageString(kTextNoMapImagesEnabled, u"");
  } else if (OtherImageDownloaded()) {
    text = LoadLanguageString(kTextMapImageNotDownloaded, u"");
  } else {
    text = LoadLanguageString(kTextMapImagesNotDownloaded, u"");
  }
  CFontHolder font(dc, -10.0f, 400, nullptr, 0, false, false);
  RECT box{ScaleX(10), ScaleY(10), m_pImage->GetWidth() - ScaleX(10), m_pImage->GetHeight() - ScaleY(10)};
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, text.GetText(), -1, &box, DT_WORDBREAK | DT_CENTER);
}

// Draws the shown map into m_pImage at its zoom and position, or a text when there is no picture.
// A kept s_pPicture is reused, so zooming and moving need no decoding, and whoever wants another
// frame must drop it first.
void CNVConsoleViewMaps::RenderImage(HDC dc) {
  const int W = m_rcView.right - m_rcView.left, H = m_rcView.bottom - m_rcView.top;
  if (!m_pImage) {
    m_pImage = std::make_unique<TMyHdc>();
    if (!m_pImage->Init(dc, W, H, true, RGB(255, 255, 255))) {
      m_pImage.reset();
      return;
    }
    SetBkMode(m_pImage->GetDC(), TRANSPARENT);
  } else {
    (void)m_pImage->Fill(RGB(255, 255, 255));
  }
  if (!s_pPicture && !DecodeFrame()) s_pPicture.reset();
  const bool drawn = s_pPicture && WithShownMap([&](CMapImage& map) {
    // Zoom 1 fits the picture to the view's width: with W 240, zoom 1.5 and aspect 0.75 it is
    // drawn 360 wide and 270 high.
    const int w = (int)(W * map.GetDisplayZoom());
    const int h = (int)((double)w * map.GetAspect());
    const int o = m_bFullScreen ? (m_bLandscape ? ScaleY(16) : ScaleY(20)) : 0;
    // The picture always covers the view's centre.
    map.SetDisplayX(std::clamp(map.GetDisplayX(), W / 2 - w, W / 2));
    // With H 268 and h 270, y stays within -136 to 134: at either end an edge of the picture lies
    // on the centre line, 134.
    map.SetDisplayY(std::clamp(map.GetDisplayY(), H / 2 - h, H / 2));
    (void)DrawPictureStretched(dc, m_pImage->GetDC(), RECT{0, 0, W, H}, *s_pPicture, map.GetDisplayX(),
                               o + map.GetDisplayY(), w, h);
    if (map.m_Animate) {
      BuildControls(dc, map);
    } else {
      m_pPlayControl.reset();
      m_pStopControl.reset();
      m_rcControl = RECT{};
    }
  });
  if (!drawn) DrawNoImageText(m_pImage->GetDC());
}

void CNVConsoleViewMaps::ClampZoom(CMapImage& map) {
  // The negated comparison also catches a NaN, which fails every comparison. So 0.05 becomes 0.1,
  // while 0, negative values and NaN become 1.0.
  if (!(map.GetDisplayZoom() >= NV_MAPS_MIN_ZOOM)) map.SetDisplayZoom(map.GetDisplayZoom() > 0 ? NV_MAPS_MIN_ZOOM : 1.0);
  if (map.GetDisplayZoom() > NV_MAPS_MAX_ZOOM) map.SetDisplayZoom(NV_MAPS_MAX_ZOOM);
}

// ---- Painting ----

void CNVConsoleViewMaps::Paint(HINSTANCE, HWND window, HDC dc, const RECT& view, int) {
  CCacheLock lock(this);
  m_hWnd = window;
  const int W = view.right - view.left, H = view.bottom - view.top;
  // The buffer keeps its size until OnLocationChanged drops it, which a full rebuild after a size
  // change does.
  if (!m_pFrameBuffer) {
    m_pFrameBuffer = std::make_unique<TMyHdc>();
    if (!m_pFrameBuffer->Init(dc, W, H, true, RGB(255, 255, 255))) {
      m_pFrameBuffer.reset();
      return;
    }
  }
  HDC out = m_pFrameBuffer->GetDC();
  // Layers go from back to front: background, map image, button panel, play or stop control,
  // strip. All are put together off screen and copied once, so no half-drawn state shows.
  if (m_pBackground) BitBlt(out, 0, 0, W, H, m_pBackground->GetDC(), 0, 0, SRCCOPY);
  if (m_pImage) BitBlt(out, 0, 0, W, H, m_pImage->GetDC(), 0, 0, SRCCOPY);
  if (!m_bFullScreen && m_nEnabledMaps > 0 && m_pZoomInButton) {
    HBRUSH panel = CreateSolidBrush(RGB(242, 231, 187));
    FillRect(out, &m_rcPanel, panel);
    DeleteObject(panel);
    for (auto [button, rect] : {std::pair{m_pZoomInButton.get(), &m_rcZoomIn}, std::pair{m_pZoomOutButton.get(), &m_rcZoomOut},
                                std::pair{m_pRotateButton.get(), &m_rcRotate}}) {
      if (button) BitBlt(out, rect->left, rect->top, button->GetWidth(), button->GetHeight(), button->GetDC(), 0, 0, SRCCOPY);
    }
    HPEN pen = CreatePen(PS_SOLID, ScaleX(1), RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(out, pen);
    HGDIOBJ oldBrush = SelectObject(out, GetStockObject(NULL_BRUSH));
    Rectangle(out, m_rcPanel.left, m_rcPanel.top, m_rcPanel.right, m_rcPanel.bottom);
    // The old brush and pen go back first, because a pen must not be deleted while selected into a
    // DC.
    SelectObject(out, oldBrush);
    SelectObject(out, oldPen);
    DeleteObject(pen);
  }
  // A running timer shows the stop control, otherwise the play control. Both must exist before
  // either is drawn.
  const TMyHdc* control = m_nTimer ? m_pStopControl.get() : m_pPlayControl.get();
  if (IsAnimated() && m_pPlayControl && m_pStopControl && control) {
    BitBlt(out, m_rcControl.left, m_rcControl.top, control->GetWidth(), control->GetHeight(), control->GetDC(), 0, 0,
           SRCCOPY);
  }
  PaintStrip(out, W, H);
  BitBlt(dc, view.left, view.top, W, H, out, 0, 0, SRCCOPY);
}
