// The METAR map's station panels: their texts, the per-station arrays, the force layout that
// places them and the stored text of their places ("x:y|x:y|...").
#include "console/views/metar/NVConsoleViewMetarMap.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/records/ConsoleSettings.h"
#include "console/views/ConsoleViewDrawing.h"
#include "console/views/metar/MetarReportTexts.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

namespace {

// The stored places of the panels lie in this range.
constexpr int kMostPosition = 9999;
// Stalled steps (nothing moved more than this) that end the layout.
constexpr float kStillMove = 0.6f;
constexpr int kStallsToStop = 3;
constexpr float kMostForce = 10.0f;

void AppendLine(SharedString& text, LPCWSTR line) {
  if (text.IsEmpty()) {
    text.Set(line);
    return;
  }
  SharedString joined;
  joined.Format(u"%ls\n%ls", text.GetText(), line);
  text = joined;
}

// The overlap of two rectangles; false when they do not overlap.
bool Overlap(const RECT& a, const RECT& b, RECT* out) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->left < out->right && out->top < out->bottom;
}

bool Word1(DWORD bit) { return ConsoleSettings().TestViewSettings(bit, 1); }

}  // namespace

// ---- The arrays ----

void CNVConsoleViewMetarMap::AllocateStationCaches(HDC dc) {
  CCacheLock lock(this);
  m_nStationCount = m_pLocation ? m_pLocation->GetStationCount() : 0;
  const size_t n = (size_t)std::max(0, m_nStationCount);
  if (!m_bHasPanels && m_nStationCount > 0) {
    m_Panels.clear();
    m_Panels.resize(n);
    m_bHasPanels = true;
    const bool day = m_pLocation->IsDaytime(nullptr);
    for (int i = 0; i < m_nStationCount; ++i) RenderStationPanel(dc, i, i, day);
  }
  if (!m_bHasMarkerRects) {
    m_MarkerRects.assign(n, RECT{0, 0, 0, 0});
    m_bHasMarkerRects = true;
  }
  if (!m_bHasStationPoints) {
    m_StationPoints.assign(n, POINT{0, 0});
    m_bHasStationPoints = true;
  }
}

void CNVConsoleViewMetarMap::FreeStationCaches() {
  CCacheLock lock(this);
  m_Panels.clear();
  m_PanelX.clear();
  m_PanelY.clear();
  m_StationPoints.clear();
  m_MarkerRects.clear();
  m_bHasPanels = m_bHasPanelPositions = m_bHasStationPoints = m_bHasMarkerRects = false;
  m_nStationCount = 0;
}

SIZE CNVConsoleViewMetarMap::PanelSize(int station) const {
  if (station < 0 || station >= (int)m_Panels.size() || !m_Panels[(size_t)station]) return SIZE{0, 0};
  return SIZE{m_Panels[(size_t)station]->GetWidth(), m_Panels[(size_t)station]->GetHeight()};
}

// ---- The panels' texts ----

SharedString CNVConsoleViewMetarMap::StationPanelText(int index, bool day) const {
  CLocationListLock listLock;
  SharedString text;
  const CStationRecord* station = m_pLocation ? m_pLocation->GetStation(index) : nullptr;
  const CWeatherRecord* record = m_pLocation ? m_pLocation->GetStationRecord(index) : nullptr;
  if (!station || !record) return text;
  if (Word1(SLVIEW_METAR_NAME)) {
    if (station->m_Name.IsEmpty()) {
      text.Set(station->m_Code);
    } else {
      text = station->m_Name;
      if (Word1(SLVIEW_METAR_CODE)) AppendLine(text, station->m_Code);
    }
  } else if (Word1(SLVIEW_METAR_CODE)) {
    text.Set(station->m_Code);
  }
  if (Word1(SLVIEW_METAR_REPORT_TEXT) && record->MetarText) {
    AppendLine(text, record->MetarText);
    return text;
  }
  WCHAR buffer[RECORD_TEXT_SIZE] = {0};
  if (Word1(SLVIEW_METAR_TIME) && record->Time.wYear != 0) {
    FormatRelativeDateUtc(&record->Time, buffer, RECORD_TEXT_SIZE, 9);
    AppendLine(text, buffer);
  }
  if (ConsoleSettings().TestViewSettings(SLVIEW2_METAR_CONDITION, 2)) {
    AppendLine(text, MetarConditionText(record->ConditionTextId, day).GetText());
  }
  // The temperature always has a line of its own, also as the panel's first.
  SharedString withTemperature;
  withTemperature.Format(u"%ls\n%ls", text.GetText(), MetarTemperatureText(record->Temperature).GetText());
  text = withTemperature;
  if (Word1(SLVIEW_METAR_HUMIDITY) && record->GetHumidity() >= 0) {
    AppendLine(text, FormatHumidityText(*record, buffer, RECORD_TEXT_SIZE, true, true));
  }
  if (Word1(SLVIEW_METAR_WIND)) {
    AppendLine(text, MetarWindText(*record, buffer, false, RECORD_TEXT_SIZE));
    if (record->WindGust.IsValid()) {
      const SharedString label = LoadLanguageString(kTextGusting, u"Gusting");
      WCHAR gust[QUANTITY_TEXT_SIZE] = {0};
      record->WindGust.Format(gust, UnitSettings().m_SpeedUnits, -1, true);
      SharedString line;
      line.Format(u"%ls %ls", label.GetText(), gust);
      AppendLine(text, line.GetText());
    }
  }
  if (Word1(SLVIEW_METAR_PRESSURE)) {
    AppendLine(text, record->Pressure.Format(buffer, UnitSettings().m_PressureUnits, -1,
                                             record->GetPressureTendency(), true, RECORD_TEXT_SIZE));
  }
  if (Word1(SLVIEW_METAR_VISIBILITY)) {
    // Visibility in the family of the elevation unit (feet or metres), not the distance unit.
    AppendLine(text, record->Visibility.FormatLong(buffer, UnitSettings().m_ElevationUnits, -1, true,
                                                   RECORD_TEXT_SIZE));
  }
  return text;
}

void CNVConsoleViewMetarMap::RenderStationPanel(HDC dc, int slot, int station, bool day) {
  CLocationListLock listLock;
  if (!m_pLocation || station < 0 || station >= m_pLocation->GetStationCount()) return;
  if (slot < 0 || slot >= (int)m_Panels.size()) return;
  TMyHdc measure;
  HDC target = dc;
  if (!target && measure.Init(nullptr, 10, 10, false, 0)) target = measure.GetDC();
  if (!target) return;
  CFontHolder font(target, ScreenDpi().highRes ? -6.0f : -7.0f, 400, nullptr, 0, false, false);
  const SharedString text = StationPanelText(station, day);
  TMyHdc* panel = m_Panels[(size_t)slot].release();
  RenderTextPanel(target, &panel, nullptr, text.GetText(), station == m_nSelectedStation);
  m_Panels[(size_t)slot].reset(panel);
  font.Release();
}

// ---- Stored places ----

SharedString CNVConsoleViewMetarMap::FormatPanelPositions() const {
  SharedString text;
  if (!m_bHasPanelPositions || m_nStationCount <= 0) return text;
  std::u16string joined;
  for (int i = 0; i < m_nStationCount; ++i) {
    const double x = m_PanelX[(size_t)i], y = m_PanelY[(size_t)i];
    if (!(x >= 0 && x <= kMostPosition && y >= 0 && y <= kMostPosition)) return SharedString();
    WCHAR pair[32];
    swprintf(pair, 32, u"%d:%d", (int)x, (int)y);
    if (i > 0) joined += u"|";
    joined += pair;
  }
  text.Set(joined.c_str());
  return text;
}

namespace {
// One whole number at *at (an optional sign, then digits), kept within the stored range so that
// no text overflows it; false when there is none.
bool ReadBoundedNumber(LPCWSTR* at, long* value) {
  LPCWSTR p = *at;
  while (*p == u' ') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  if (*p < u'0' || *p > u'9') return false;
  long n = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) n = std::min<long>(n * 10 + (*p - u'0'), 10L * kMostPosition);
  *value = negative ? -n : n;
  *at = p;
  return true;
}
}  // namespace

namespace {
// The stored places end with the size of the map they were made on, "|@WxH", so that another
// screen size finds them where they belong on its own map. Earlier texts have no size.
constexpr char16_t kSizeMark[] = u"|@";

// The size at the end of a stored text (0 x 0 without one); the text before it in *pairs.
SIZE StoredMapSize(LPCWSTR text, std::u16string* pairs) {
  *pairs = text;
  const size_t mark = pairs->find(kSizeMark);
  if (mark == std::u16string::npos) return SIZE{0, 0};
  LPCWSTR p = text + mark + 2;
  pairs->resize(mark);
  long width = 0, height = 0;
  if (!ReadBoundedNumber(&p, &width) || *p++ != u'x' || !ReadBoundedNumber(&p, &height)) return SIZE{0, 0};
  return width > 0 && height > 0 ? SIZE{(LONG)width, (LONG)height} : SIZE{0, 0};
}
}  // namespace

SIZE CNVConsoleViewMetarMap::PanelBounds() const {
  return m_pMap ? SIZE{m_pMap->GetWidth(), m_pMap->GetHeight()} : SIZE{m_nCacheWidth, m_nCacheHeight};
}

void CNVConsoleViewMetarMap::KeepPanelInside(int station, double* x, double* y) const {
  const SIZE bounds = PanelBounds();
  const SIZE size = PanelSize(station);
  const auto inside = [](double centre, int panel, int limit) {
    const double lowest = panel / 2;
    return std::clamp(centre, lowest, std::max(lowest, (double)(limit - panel + panel / 2)));
  };
  *x = inside(*x, size.cx, bounds.cx);
  *y = inside(*y, size.cy, bounds.cy);
}

RECT CNVConsoleViewMetarMap::PanelRect(int station) const {
  const SIZE bounds = PanelBounds();
  const SIZE size = PanelSize(station);
  RECT r;
  r.left = std::clamp<LONG>((LONG)m_PanelX[(size_t)station] - size.cx / 2, 0, std::max<LONG>(0, bounds.cx - size.cx));
  r.top = std::clamp<LONG>((LONG)m_PanelY[(size_t)station] - size.cy / 2, 0, std::max<LONG>(0, bounds.cy - size.cy));
  r.right = r.left + size.cx;
  r.bottom = r.top + size.cy;
  return r;
}

bool CNVConsoleViewMetarMap::ParsePanelPositions(LPCWSTR text) {
  if (!text || !m_bHasPanelPositions || m_nStationCount <= 0) return false;
  std::u16string pairs;
  const SIZE made = StoredMapSize(text, &pairs);
  const SIZE bounds = PanelBounds();
  // Places made on a map of another size move with the map; places of an earlier text that lie
  // beyond this map were made on a larger one and are laid out afresh from where they land.
  const bool scaled = m_pMap && made.cx > 0;
  const double sx = scaled ? (double)bounds.cx / made.cx : 1.0, sy = scaled ? (double)bounds.cy / made.cy : 1.0;
  bool result = false, beyond = false;
  int i = 0;
  LPCWSTR at = pairs.c_str();
  while (true) {
    long x = 0, y = 0;
    LPCWSTR p = at;
    if (!ReadBoundedNumber(&p, &x) || *p != u':') break;
    ++p;
    if (!ReadBoundedNumber(&p, &y)) break;
    double px = (double)std::max<long>(x, 0) * sx, py = (double)std::max<long>(y, 0) * sy;
    if (m_pMap && (px > bounds.cx || py > bounds.cy)) beyond = true;
    // A place below 1 marks a panel without one and stays as it is.
    if (px >= 1 && py >= 1) {
      result = true;
      if (m_pMap) KeepPanelInside(i, &px, &py);
    } else if (m_pMap) {
      px = std::min(px, (double)bounds.cx);
      py = std::min(py, (double)bounds.cy);
    }
    m_PanelX[(size_t)i] = px;
    m_PanelY[(size_t)i] = py;
    LPCWSTR bar = wcschr(p, u'|');
    if (!bar) break;
    at = bar + 1;
    if (++i >= m_nStationCount) break;
  }
  if (i < 1) return false;
  return result && !beyond;
}

void CNVConsoleViewMetarMap::SavePanelPositions() {
  CLocationListLock listLock;
  if (!m_pLocation) return;
  SharedString text = FormatPanelPositions();
  if (text.IsEmpty()) return;
  if (m_Picture == Picture::kNone) return;
  if (m_pMap) {
    SharedString sized;
    sized.Format(u"%s%s%dx%d", text.GetText(), kSizeMark, m_pMap->GetWidth(), m_pMap->GetHeight());
    text = sized;
  }
  // Only while the location is listed, and a map's under the map stored with its address: the
  // location or the map may have gone, or moved to another number, since the view loaded them.
  if (ShowsSky()) {
    (void)WriteLocationValue(m_pLocation.Find(), u"SLMETARMapPanelPositions", text.GetText());
    return;
  }
  (void)m_PictureMap.With([&](CMapImage& map, CWeatherForecast& owner) {
    if (!(m_pLocation == &owner) || !map.GetKeyPath()[0]) return;
    (void)WriteStoredMap(map, u"SavePanelPositions", [&](LPCWSTR key) {
      return RegWriteUserString(nullptr, key, u"SLMETARMapPanelPositions", text.GetText());
    });
  });
}

// ---- The force layout ----

void CNVConsoleViewMetarMap::AddRepulsion(POINT p1, POINT p2, const RECT& r1, const RECT& r2, bool own, float* fx,
                                          float* fy) {
  const int dx = p2.x - p1.x, dy = p2.y - p1.y;
  const float d = std::sqrt((float)dx * (float)dx + (float)dy * (float)dy);
  // atan2 of (0, 0) is 0: two points on top of each other push straight up, never by NaN.
  const float a = std::atan2((float)dx, (float)dy);
  const float sinA = std::sin(a), cosA = std::cos(a);
  float rx = 0, ry = -1;
  if (d > 1) {
    rx = -(sinA / (d * d)) * 1000.0f;
    ry = -(cosA / (d * d)) * 1000.0f;
  }
  float sx = 0, sy = 0;
  if (own) {
    sx = sinA * d * 0.1f;
    sy = cosA * d * 0.1f;
  }
  float ox = 0, oy = 0;
  RECT overlap{};
  if (Overlap(r1, r2, &overlap)) {
    const float area = (float)(overlap.right - overlap.left) * (float)(overlap.bottom - overlap.top);
    ox = -(area * 0.001f * sinA * d) / 6.0f;
    oy = -(area * 0.001f * cosA * d) / 6.0f;
  }
  *fx = std::clamp((ox + sx) + rx, -kMostForce, kMostForce);
  *fy = std::clamp((oy + sy) + ry, -kMostForce, kMostForce);
}

void CNVConsoleViewMetarMap::ComputePanelDisplacement(int i, float* dx, float* dy) const {
  const SIZE size = PanelSize(i);
  const double x = m_PanelX[(size_t)i], y = m_PanelY[(size_t)i];
  const POINT p{(LONG)(x + 0.5), (LONG)(y + 0.5)};
  RECT padded;
  padded.left = (LONG)(x - size.cx / 2.0 - ScaleX(10) + 0.5);
  padded.right = padded.left + size.cx + ScaleX(20);
  padded.top = (LONG)(y - size.cy / 2.0 - ScaleY(10) + 0.5);
  padded.bottom = padded.top + size.cy + ScaleY(20);
  float ownX = 0, ownY = 0;
  AddRepulsion(p, m_StationPoints[(size_t)i], padded, m_MarkerRects[(size_t)i], true, &ownX, &ownY);
  float panelsX = 0, panelsY = 0, stationsX = 0, stationsY = 0;
  for (int j = 0; j < m_nStationCount; ++j) {
    if (j == i) continue;
    const SIZE other = PanelSize(j);
    const double ox = m_PanelX[(size_t)j], oy = m_PanelY[(size_t)j];
    const POINT q{(LONG)(ox + 0.5), (LONG)(oy + 0.5)};
    RECT otherPadded;
    otherPadded.left = (LONG)(ox - other.cx / 2.0 - ScaleX(10) + 0.5);
    otherPadded.right = otherPadded.left + other.cx + ScaleX(20);
    otherPadded.top = (LONG)(oy - other.cy / 2.0 - ScaleY(10) + 0.5);
    otherPadded.bottom = otherPadded.top + other.cy + ScaleY(20);
    float fx = 0, fy = 0;
    AddRepulsion(p, q, padded, otherPadded, false, &fx, &fy);
    panelsX += fx, panelsY += fy;
    AddRepulsion(p, m_StationPoints[(size_t)j], padded, m_MarkerRects[(size_t)j], false, &fx, &fy);
    stationsX += fx, stationsY += fy;
  }
  *dx = (stationsX + ownX) + panelsX;
  *dy = (stationsY + ownY) + panelsY;
}

bool CNVConsoleViewMetarMap::LayoutPanelsStep() {
  if (m_nLayoutSteps++ > kMaxLayoutSteps) return false;
  if (!m_bHasPanels || !m_bHasPanelPositions || !m_bHasStationPoints || !m_bHasMarkerRects) {
    m_nLayoutSteps = kMaxLayoutSteps;
    return false;
  }
  const SIZE bounds = PanelBounds();
  const int W = bounds.cx, H = bounds.cy;
  const int mx = ScaleX(2), my = ScaleY(2);
  bool moved = false;
  // Pressed against an edge, a panel slides away from the map's middle line along it.
  auto away = [&](double value, int limit) { return !m_pMap || value > limit / 2 ? 0.5 : -0.5; };
  for (int i = 0; i < m_nStationCount; ++i) {
    const POINT station = m_StationPoints[(size_t)i];
    if (station.x < 0 || station.y < 0) continue;
    const SIZE size = PanelSize(i);
    double& x = m_PanelX[(size_t)i];
    double& y = m_PanelY[(size_t)i];
    float dx = 0, dy = 0;
    ComputePanelDisplacement(i, &dx, &dy);
    x += dx;
    y += dy;
    if (x < mx + size.cx / 2 || x > W - mx - size.cx / 2) {
      x = x < mx + size.cx / 2 ? size.cx * 0.5 + mx : W - size.cx * 0.5 - mx;
      dx = 0;
      const double step = away(y, H);
      y += step;
      dy += (float)step;
    }
    if (y < my + size.cy / 2 || y > H - my - size.cy / 2) {
      y = y < my + size.cy / 2 ? size.cy * 0.5 + my : H - size.cy * 0.5 - my;
      dy = 0;
      const double step = away(x, W);
      x += step;
      dx += (float)step;
    }
    if (std::fabs(dx) > kStillMove || std::fabs(dy) > kStillMove) moved = true;
  }
  if (moved) {
    m_nLayoutStall = 0;
    return true;
  }
  if (++m_nLayoutStall < kStallsToStop) return true;
  m_nLayoutSteps = kMaxLayoutSteps;
  return false;
}
