// The METAR map's picture: the background (a chosen location map, or the sky for day or night),
// the box around the stations that calibrates a map without its own calibration, the home and
// GPS markers and the station symbols.
#include "console/views/metar/NVConsoleViewMetarMap.h"

#include <algorithm>

#include "core/records/ConsoleSettings.h"
#include "core/base/FileHelpers.h"
#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "platform/nvimg/cx_image.h"
#include "platform/text/wtext.h"

namespace {

// Flood colours for the plain sky that GenerateMap makes when neither sky picture file can be
// loaded.
constexpr COLORREF kDaySky = RGB(165, 224, 241);
constexpr COLORREF kNightSky = RGB(8, 126, 160);
// Resource picture of the home marker, tried when the icon set yields no home picture that can be
// drawn.
constexpr int kHomePicture = 132;
// The GPS options' flag that shows the position on maps.
constexpr DWORD kGpsOnMaps = 0x2;

// Each arm reaches 20 scaled units from the point. The pen is selected out again before it is
// deleted, because GDI does not free a pen that is still selected into a device context.
void Cross(HDC dc, POINT p, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, ScaleX(1), colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, p.x - ScaleX(20), p.y, nullptr);
  LineTo(dc, p.x + ScaleX(20), p.y);
  MoveToEx(dc, p.x, p.y - ScaleY(20), nullptr);
  LineTo(dc, p.x, p.y + ScaleY(20));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The image drawn into a new bitmap of the map's size.
std::unique_ptr<TMyHdc> BackgroundOf(HDC reference, CxImage& image, int width, int height) {
  // Resample below changes the caller's image in place, so pass one that may be altered;
  // FitPicture hands over its local cut. Null comes back for an empty size or when the bitmap
  // cannot be made.
  if (width <= 0 || height <= 0) return nullptr;
  (void)image.Resample(width, height);
  auto background = std::make_unique<TMyHdc>();
  if (!background->Init(reference, width, height, true, RGB(255, 255, 255))) return nullptr;
  (void)image.Blt(background->GetDC(), 0, 0);
  return background;
}

}  // namespace

// Builds m_pMap in layers: background, home and GPS markers, then the stations. An existing map
// makes the call return at once, so whoever wants a redraw must reset m_pMap first. The background
// may outlive the map, and then the picture is neither chosen nor cut again.
void CNVConsoleViewMetarMap::GenerateMap(HDC dc, bool highResolution, const RECT& view, bool day) {
  CLocationListLock listLock;
  LogMessage(u"CNVConsoleViewMetarMap::GenerateMap");
  if (m_pMap || !m_pLocation) return;
  const int width = view.right - view.left;
  const int height = view.bottom - view.top;
  auto map = std::make_unique<TMyHdc>();
  // The bitmap becomes m_pMap only after Init succeeds, so a failure leaves no half-made map
  // behind. It has to be in place before the steps below, since the helpers take their size from
  // m_pMap.
  if (width <= 0 || height <= 0 || !map->Init(dc, width, height, true, RGB(255, 255, 255))) return;
  m_pMap = std::move(map);
  SharedString iconFolder;
  {
    CIconSet probe;
    const LPCWSTR name = NimbovaOptionsIcons().GetSelectedName(0);
    if (name) (void)probe.ReadRegistry(name, &iconFolder, nullptr);
  }
  // Day and night have different sky pictures, so a change between them discards the background.
  // m_bBackgroundDay keeps its old value until a new background has been attempted.
  if (day != m_bBackgroundDay) m_pBackground.reset();
  if (!m_pBackground) {
    LogMessage(u"CNVConsoleViewMetarMap::GenerateMap - loading background image");
    CMapImage* chosen = m_pLocation->GetMap(m_nSelectedMap);
    // The previous choice is dropped first, so that the test for Picture::kNone below reflects
    // what this run managed to load.
    ForgetPicture();
    if (chosen && chosen->m_Image && LoadSavedImage(chosen, DataPaths().m_CachePath.GetText(),
                                                    chosen->GetAnimateCurrent(), false) &&
        chosen->HasImage()) {
      m_Picture = Picture::kMap;
      m_PictureMap.Bind(m_pLocation.Find(), m_nSelectedMap);
    }
    if (m_Picture == Picture::kNone) {
      m_Picture = Picture::kSky;
      // With map 2 chosen but not loadable, the sky is shown and m_nFailedMap becomes 2, while
      // m_nSelectedMap stays 2 and the choice itself is not lost.
      if (m_nSelectedMap >= 0) m_nFailedMap = m_nSelectedMap;
    }
  }
  if (ShowsSky()) {
    const LPCWSTR file = day ? (highResolution ? u"skyday_vga.jpg" : u"skyday.jpg")
                             : (highResolution ? u"skynight_vga.jpg" : u"skynight.jpg");
    SharedString path;
    path.Format(u"%ls\\%ls", iconFolder.GetText(), file);
    // An icon set without its own sky picture borrows the one in the default folder.
    if (!FileExists(path.GetText())) path.Format(u"%ls\\default\\%ls", DataPaths().m_IconPath.GetText(), file);
    // The sky picture has no key: its address is held in memory only.
    m_SkyImage.m_URL.Set(path.GetText());
    CxImage& image = *m_SkyImage.m_Image;
    if (FileExists(path.GetText()) && image.Load(path.GetText(), CXIMAGE_FORMAT_UNKNOWN)) {
      (void)image.Resample(m_pMap->GetWidth(), m_pMap->GetHeight());
    } else if (image.Create((DWORD)width, (DWORD)std::max(1, height - ScaleY(20)), 24)) {
      (void)image.FloodFill(0, 0, day ? kDaySky : kNightSky);
    }
    // The region is the whole sky image to begin with. This matters when the background is kept,
    // because FitPicture sets the region only while it builds a new background.
    m_rcImageRegion = RECT{0, 0, (LONG)image.GetWidth(), (LONG)image.GetHeight()};
  }
  const int stations = m_pLocation->GetStationCount();
  bool kept = true;
  // False from WithPicture means there was no picture to fit. The day flag, which FitPicture would
  // have set, is then updated here.
  if (!WithPicture([&](CMapImage& picture) { kept = FitPicture(dc, picture, stations, day); })) {
    if (day != m_bBackgroundDay) m_pBackground.reset();
    if (!m_pBackground) m_bBackgroundDay = day;
  }
  // A picture without an image is none: the markers go to the middle.
  if (!kept) ForgetPicture();
  LogMessage(u"CNVConsoleViewMetarMap::GenerateMap - background image done");
  HDC target = m_pMap->GetDC();
  if (m_pBackground) {
    BitBlt(target, 0, 0, m_pBackground->GetWidth(), m_pBackground->GetHeight(), m_pBackground->GetDC(), 0, 0, SRCCOPY);
  }
  // Without stations no station layer is made, and the markers go straight onto the map.
  if (stations < 1) {
    DrawHomeAndGpsMarkers(target, highResolution);
    return;
  }
  LogMessage(u"CNVConsoleViewMetarMap::GenerateMap - adding stations");
  // Markers are drawn before the map is copied to the layer, so station symbols come out on top of
  // them. If the layer cannot be made, the map still has its background and markers.
  DrawHomeAndGpsMarkers(target, highResolution);
  auto layer = std::make_unique<TMyHdc>();
  if (!layer->Init(target, m_pMap->GetWidth(), m_pMap->GetHeight(), false, 0)) return;
  BitBlt(layer->GetDC(), 0, 0, m_pMap->GetWidth(), m_pMap->GetHeight(), target, 0, 0, SRCCOPY);
  m_pStationLayer = std::move(layer);
  const RECT area{0, 0, m_pMap->GetWidth(), m_pMap->GetHeight()};
  // Stations are drawn from last to first, so where symbols overlap, the station with the lower
  // index ends up on top.
  for (int i = stations - 1; i >= 0; --i) PlaceStation(m_pStationLayer->GetDC(), area, i, day);
  BitBlt(target, 0, 0, m_pMap->GetWidth(), m_pMap->GetHeight(), m_pStationLayer->GetDC(), 0, 0, SRCCOPY);
  LogMessage(u"CNVConsoleViewMetarMap::GenerateMap - reading selected station");
  LogMessage(u"CNVConsoleViewMetarMap::GenerateMap - completed");
}

// Runs inside WithPicture, so the picture cannot go away meanwhile. The box is worked out on every
// call, but the background is cut only when there is none. Returns false when a background was
// needed and the picture had no valid image.
bool CNVConsoleViewMetarMap::FitPicture(HDC dc, CMapImage& picture, int stations, bool day) {
  bool kept = true;
  // The box around the stations; a location map with its own calibration shows only what lies
  // on it.
  double north = -90, south = 90, west = -360, east = 360;
  double extentNorth = 180, extentSouth = -180, extentWest = 360, extentEast = -360;
  const bool ownCalibration = !ShowsSky() && picture.IsCalibrated() && !picture.IsCalibrationFromView();
  if (ownCalibration && picture.m_Image) {
    const POINT a{0, 0};
    const POINT b{(LONG)picture.m_Image->GetWidth(), (LONG)picture.m_Image->GetHeight()};
    double lat1 = 0, long1 = 0, lat2 = 0, long2 = 0;
    (void)picture.PixelToLatLong(&a, &lat1, &long1);
    (void)picture.PixelToLatLong(&b, &lat2, &long2);
    // Either corner may hold the greater value, depending on how the map was calibrated, so the
    // limits are sorted by size and not by corner.
    extentNorth = std::max(lat1, lat2), extentSouth = std::min(lat1, lat2);
    extentWest = std::max(long1, long2), extentEast = std::min(long1, long2);
  }
  int counted = 0;
  for (int i = 0; i < stations; ++i) {
    const CStationRecord* s = m_pLocation->GetStation(i);
    // A station without a code is not counted. That makes counted differ from stations, and the
    // box then falls back to the full extent.
    if (!s || s->m_Code[0] == 0) continue;
    if (ownCalibration && !(s->m_Latitude >= extentSouth && s->m_Latitude <= extentNorth &&
                            s->m_Longitude >= extentEast && s->m_Longitude <= extentWest))
      continue;
    ++counted;
    north = std::max(north, (double)s->m_Latitude), south = std::min(south, (double)s->m_Latitude);
    west = std::max(west, (double)s->m_Longitude), east = std::min(east, (double)s->m_Longitude);
  }
  // Home is taken into the box as well, so the cut is not made around the stations alone.
  north = std::max(north, m_pLocation->m_Latitude), south = std::min(south, m_pLocation->m_Latitude);
  west = std::max(west, m_pLocation->m_Longitude), east = std::min(east, m_pLocation->m_Longitude);
  // Needs at least two stations, all of them counted, and a box with some height and width; a flat
  // box could not give a scale. The tenth added on each side keeps symbols off the edge: latitudes
  // 50 to 52 become 49.8 to 52.2.
  if (counted == stations && north != south && west != east && counted >= 2) {
    const double latitudeMargin = (north - south) * 0.1, longitudeMargin = (west - east) * 0.1;
    north += latitudeMargin, south -= latitudeMargin;
    west += longitudeMargin, east -= longitudeMargin;
  } else {
    north = extentNorth, south = extentSouth, west = extentWest, east = extentEast;
  }
  // The top left pixel gets north and west, the bottom right one south and east. Marking the
  // calibration as coming from the view lets the next call replace it, where a map's own
  // calibration is left alone.
  if (picture.m_Image && (ShowsSky() || !picture.IsCalibrated() || picture.IsCalibrationFromView())) {
    CMapImage& image = picture;
    image.m_Calibration[0] = CMapCalibrationPoint{0, 0, north, west};
    image.m_Calibration[1] = CMapCalibrationPoint{(int)image.m_Image->GetWidth() - 1,
                                                  (int)image.m_Image->GetHeight() - 1, south, east};
    image.SetCalibrationFromView(true);
  }
  if (day != m_bBackgroundDay) m_pBackground.reset();
  if (!m_pBackground) {
    if (picture.m_Image && picture.m_Image->IsValid()) {
      // Cut or scaled straight from the map's picture: a copy of a large map first would hold
      // it twice.
      CxImage& whole = *picture.m_Image;
      CxImage part;
      RECT region{};
      const bool inside = picture.GetRegionForLatLongBox(south, east, north, west, &region);
      m_rcImageRegion = region;
      // Cropping is worthwhile only when the region is a real part of the picture. Crop writes to
      // part, so the loaded picture stays whole for the next cut.
      const bool cut = inside &&
                       (region.right - region.left != (LONG)whole.GetWidth() ||
                        region.bottom - region.top != (LONG)whole.GetHeight()) &&
                       whole.Crop(region.left, region.top, region.right, region.bottom, &part);
      // Resample runs when nothing was cut, and also when Crop failed. BackgroundOf then stretches
      // the cut to the map's size, width and height independently, which is why stations are
      // scaled separately in x and y.
      if (cut || whole.Resample(m_pMap->GetWidth(), m_pMap->GetHeight(), 0, &part)) {
        m_pBackground = BackgroundOf(dc, part, m_pMap->GetWidth(), m_pMap->GetHeight());
      }
    } else {
      kept = false;
    }
    m_bBackgroundDay = day;
  }
  return kept;
}

// Draws one station and records its point and marker rectangle for later use. The index must not
// be negative; too large a one is turned away.
void CNVConsoleViewMetarMap::PlaceStation(HDC dc, const RECT& area, int index, bool day) {
  CLocationListLock listLock;
  const CStationRecord* station = m_pLocation ? m_pLocation->GetStation(index) : nullptr;
  const CWeatherRecord* record = m_pLocation ? m_pLocation->GetStationRecord(index) : nullptr;
  // Both per-station lists must have been set up before the map is generated, otherwise the
  // station is skipped without being drawn.
  if (!station || !record || index >= m_nStationCount || !m_bHasStationPoints || !m_bHasMarkerRects) return;
  POINT point{0, 0};
  bool calibrated = false;
  POINT p{-1, -1};
  (void)WithPicture([&](CMapImage& picture) {
    calibrated = picture.IsCalibrated();
    if (calibrated) p = picture.LatLongToPixel(station->m_Latitude, station->m_Longitude, &m_rcImageRegion);
  });
  if (calibrated) {
    // Both coordinates negative means the station lies off the shown region. It gets no symbol, a
    // point of (-1, -1) and an empty marker rectangle.
    if (p.x < 0 && p.y < 0) {
      m_StationPoints[(size_t)index] = POINT{-1, -1};
      m_MarkerRects[(size_t)index] = RECT{0, 0, 0, 0};
      return;
    }
    // At least 1, so that an empty region cannot cause a division by zero.
    const int regionWidth = std::max<LONG>(1, m_rcImageRegion.right - m_rcImageRegion.left);
    const int regionHeight = std::max<LONG>(1, m_rcImageRegion.bottom - m_rcImageRegion.top);
    // From region pixels to map pixels: with a region 400 wide and a map 240 wide, p.x = 100 lands
    // at 60.
    point.x = (LONG)((double)(area.right - area.left) * p.x / regionWidth);
    point.y = (LONG)((double)(area.bottom - area.top) * p.y / regionHeight);
  }
  CIconSet* icons = MapIcons();
  const bool drawn = icons && icons->DrawIcon(dc, point, record->Icon, day, true, nullptr, true,
                                              record->WindDirection, &record->WindSpeed);
  if (!drawn) Ellipse(dc, point.x - ScaleX(10), point.y - ScaleY(10), point.x + ScaleX(10), point.y + ScaleY(10));
  RECT marker{0, 0, 0, 0};
  // The rectangle stays empty for a calm station or a wind direction outside 0 to 15. Otherwise it
  // is a square around the point: an icon of 64 gives 32, plus 6 scaled units of room. A half size
  // below 30 units is replaced by 15 before the 6 are added.
  if (record->WindSpeed.Get(0) > 0 && record->WindDirection >= 0 && record->WindDirection <= 15) {
    int r = (icons ? icons->GetSize() : 0) / 2;
    if (r < ScaleX(30)) r = ScaleX(15);
    r += ScaleX(6);
    marker = RECT{point.x - r, point.y - r, point.x + r, point.y + r};
  }
  m_StationPoints[(size_t)index] = point;
  m_MarkerRects[(size_t)index] = marker;
}

// Sets m_ptHome as well as drawing there. Needs m_pMap and the current m_rcImageRegion. A location
// without position and time zone gets neither the home nor the GPS marker.
void CNVConsoleViewMetarMap::DrawHomeAndGpsMarkers(HDC dc, bool highResolution) {
  CLocationListLock listLock;
  if (!m_pLocation || !m_pLocation->HasPositionAndTimeZone() || !m_pMap) return;
  const int width = m_pMap->GetWidth(), height = m_pMap->GetHeight();
  const int regionWidth = std::max<LONG>(1, m_rcImageRegion.right - m_rcImageRegion.left);
  const int regionHeight = std::max<LONG>(1, m_rcImageRegion.bottom - m_rcImageRegion.top);
  bool calibrated = false;
  POINT home{-1, -1};
  const bool pictured = WithPicture([&](CMapImage& picture) {
    calibrated = picture.IsCalibrated();
    if (calibrated) home = picture.LatLongToPixel(m_pLocation->m_Latitude, m_pLocation->m_Longitude, &m_rcImageRegion);
  });
  // A calibrated picture gives the true place. With no picture, or an uncalibrated one and no
  // stations, home goes to the middle. An uncalibrated picture with stations leaves m_ptHome as it
  // was.
  if (calibrated) {
    m_ptHome = POINT{(LONG)((double)width * home.x / regionWidth), (LONG)((double)height * home.y / regionHeight)};
  } else if (!(pictured && m_pLocation->GetStationCount() > 0)) {
    m_ptHome = POINT{width / 2, height / 2};
  }
  const bool crossHairs = ConsoleSettings().TestViewSettings(SLVIEW_METAR_CROSS_HAIRS, 1);
  // Drawn before the home picture, so the picture covers the centre of the cross.
  if (crossHairs) Cross(dc, m_ptHome, RGB(0, 255, 0));
  WCHAR path[MAX_PATH] = {0};
  CIconSet* icons = MapIcons();
  // Three attempts in turn: the icon set's home file, the built-in resource, and last a house
  // drawn with lines.
  bool drawn = icons && icons->GetIconFileName(u"home", highResolution, path, MAX_PATH) > 0 &&
               DrawImageFileCentred(path, dc, m_ptHome, 0);
  if (!drawn) drawn = DrawResourceImageAt(dc, m_ptHome.x, m_ptHome.y, kHomePicture, false, 0);
  if (!drawn) {
    HPEN pen = CreatePen(PS_SOLID, ScaleX(1), RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    // Left wall, floor and right wall in one stroke, open at the top where the roof line closes
    // the shape.
    const POINT walls[] = {{m_ptHome.x - ScaleX(8), m_ptHome.y - ScaleY(5)},
                           {m_ptHome.x - ScaleX(8), m_ptHome.y + ScaleY(8)},
                           {m_ptHome.x + ScaleX(8), m_ptHome.y + ScaleY(8)},
                           {m_ptHome.x + ScaleX(8), m_ptHome.y - ScaleY(5)}};
    Polyline(dc, walls, 4);
    const POINT roof[] = {{m_ptHome.x - ScaleX(12), m_ptHome.y - ScaleY(2)},
                          {m_ptHome.x, m_ptHome.y - ScaleY(10)},
                          {m_ptHome.x + ScaleX(12), m_ptHome.y - ScaleY(2)}};
    Polyline(dc, roof, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // Without calibration a latitude and longitude cannot be turned into a pixel, so there is no GPS
  // marker then.
  if ((GPSOptions().m_GPSOptions & kGpsOnMaps) == 0 || !calibrated) return;
  GPSOptions().Load(nullptr);
  POINT p{-1, -1};
  (void)WithPicture([&](CMapImage& picture) {
    p = picture.LatLongToPixel(GPSOptions().m_GPSLatitude, GPSOptions().m_GPSLongitude, &m_rcImageRegion);
  });
  // One negative coordinate is enough to leave the GPS position out, whereas PlaceStation requires
  // both.
  if (p.x < 0 || p.y < 0) return;
  const POINT gps{(LONG)((double)width * p.x / regionWidth), (LONG)((double)height * p.y / regionHeight)};
  // The GPS position has no picture of its own: it appears as a blue cross, and only with
  // cross-hairs switched on.
  if (crossHairs) Cross(dc, gps, RGB(0, 0, 255));
}
