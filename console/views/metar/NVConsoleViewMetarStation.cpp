// The METAR station report: its two cached pictures (the strip and the table), how they are
// built from the station's record, scrolled and stepped through the stations.
#include "console/views/metar/NVConsoleViewMetarStation.h"

#include <algorithm>
#include <cwchar>

#include "console/menus/ConsoleMenus.h"
#include "core/records/ConsoleSettings.h"
#include "console/views/ConsoleViewDrawing.h"
#include "console/views/metar/MetarReportTexts.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/icons/WindArrow.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/OutsideServices.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/menu/menu.h"
#include "platform/window/window.h"
#include "platform/text/wtext.h"

namespace {

constexpr int kIcon = 123;
constexpr UINT kTitle = kTextStationReport;
// Menu commands from 29600 to 29700, both included, choose a station: OnCommand subtracts the
// first number to get the station's index, so at most 101 stations can be named this way.
constexpr int kFirstStationCommand = 29600;
constexpr int kLastStationCommand = 29700;
// The table's caption column and the height of its one-line rows.
constexpr int kCaptionWidth = 70;
constexpr int kLineRow = 20;
constexpr COLORREF kCellColour = RGB(241, 254, 244);
constexpr COLORREF kEvenCloudColour = RGB(222, 236, 247);
constexpr COLORREF kOddCloudColour = RGB(181, 215, 240);
constexpr COLORREF kGreyText = RGB(128, 128, 128);
constexpr float kLightWind = 12.7f;
constexpr float kStrongWind = 32.7f;
// Scans of the report for cloud groups at most.
constexpr int kMostCloudScans = 10;
// Library pictures of the strip's cells.
constexpr int kTemperaturePicture = 107;
constexpr int kHumidityPicture = 105;
constexpr int kVisibilityPicture = 104;
// The right edge of the visibility cell at 96 DPI.
constexpr int kVisibilityRight = 66;
constexpr int kPressurePicture = 102;

// The strip is laid out in one scale so that its cells keep their shape.
int S(int n) { return ScaleX(n); }

// The set is looked up at every call, so a change of the selected icons shows with the next build.
// The result can be null: DrawWeatherSymbol and DrawCloudColumns test it before they draw an icon.
CIconSet* Icons() { return CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nSelectedIcons); }

// The fill comes first because it covers the whole rectangle and would otherwise wipe out the
// frame.
void FilledCell(HDC dc, const RECT& r) {
  FillSolidRectangle(dc, r, kCellColour);
  DrawScaledRectangle(dc, r, GetSysColor(COLOR_GRAYTEXT));
}

SharedString Text(LPCWSTR text) {
  SharedString s;
  s.Set(text);
  return s;
}

}  // namespace

CNVConsoleViewMetarStation::CNVConsoleViewMetarStation()
    : m_nScrollOffset(0),
      m_nMetarRowHeight(0),
      m_nTafRowHeight(0),
      m_bStripDay(false),
      m_nSelectedStation(0) {}

// Inside a destructor any derived part is already gone, so the call names this class's own
// ResetCache outright.
CNVConsoleViewMetarStation::~CNVConsoleViewMetarStation() {
  Deactivate(0);
  CNVConsoleViewMetarStation::ResetCache(-1);
}

// The reason is handed on as a location index. SetDirty runs first, and when the view is still not
// dirty after it, the pictures stay as they are. GenerateCache calls this while it already holds
// the cache lock, so the lock has to allow a second entry by the same thread.
void CNVConsoleViewMetarStation::ResetCache(int reason) {
  SetDirty(true, reason);
  if (!IsDirty()) return;
  CCacheLock lock(this);
  m_pComposite.reset();
  m_pTable.reset();
  m_pStrip.reset();
}

// Only the strip goes; the table and the composite stay. The next GenerateCache finds the strip
// missing and builds it alone, which also scrolls the table back to its top.
void CNVConsoleViewMetarStation::ReleaseCache() {
  CCacheLock lock(this);
  m_pStrip.reset();
}

void CNVConsoleViewMetarStation::SetDirty(bool dirty, int locationIndex) {
  SetDirtyForLocation(dirty, locationIndex, m_pLocation);
}

// Returns true even without a location, with both texts empty. With one, the subtitle is the
// station's name, or its code when the name is empty; a station that is not found leaves the
// subtitle empty.
bool CNVConsoleViewMetarStation::GetHeading(int, CNVConsoleHeading& heading) {
  CCacheLock lock(this);
  heading.redrawEachMinute = true;
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  heading.title.Set(u"");
  heading.subtitle.Set(u"");
  if (!m_pLocation) return true;
  const SharedString name = LoadLanguageString(kTitle, u"");
  heading.title.Format(u"%ls %ls", m_pLocation->m_CityName.GetText(), name.GetText());
  const CStationRecord* station = m_pLocation->GetStation(m_nSelectedStation);
  if (station) {
    if (station->m_Name.IsEmpty()) {
      heading.subtitle.Set(station->m_Code);
    } else {
      heading.subtitle = station->m_Name;
    }
  }
  return true;
}

bool CNVConsoleViewMetarStation::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTitle, u"");
  return true;
}

bool CNVConsoleViewMetarStation::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

// Command 29603, for example, asks for station 3. The choice is posted to the window and not
// applied here. While the message number is 0 nothing is posted, yet the command still counts as
// handled.
bool CNVConsoleViewMetarStation::OnCommand(int, HWND window, WPARAM wParam, LPARAM) {
  const int id = (int)LOWORD(wParam);
  if (id < kFirstStationCommand || id > kLastStationCommand) return false;
  if (m_NV_Msg_LocationAndSelectedTabChanged != 0) {
    PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_METAR, -1),
                 (LPARAM)PackState(id - kFirstStationCommand, 1));
  }
  return true;
}

void CNVConsoleViewMetarStation::Activate(HINSTANCE, HWND, HDC, const RECT&, int) { m_bTracking = false; }

void CNVConsoleViewMetarStation::Deactivate(int) {}

bool CNVConsoleViewMetarStation::IsLocationIndependent() { return false; }
bool CNVConsoleViewMetarStation::ShowsLocationMenu() { return false; }
bool CNVConsoleViewMetarStation::IsAvailable(CWeatherForecast* location) {
  return location && location->UsesICAOStations();
}

// The height goes through S, the horizontal scale, like every edge inside the strip. With ScaleY
// the table would start above or below the strip's end wherever the two scales differ.
int CNVConsoleViewMetarStation::StripHeight() const { return S(79); }

// ---- Building ----

void CNVConsoleViewMetarStation::GenerateCache(HINSTANCE, HWND, HDC dc, const RECT& view, int* state,
                                               bool, CWeatherForecast** locations, int count,
                                               CTouchTargetList*) {
  CCacheLock lock(this);
  // A new view size or a dirty flag drops all three pictures, since the row heights, the number of
  // cloud columns and the composite depend on the size.
  if (HasCacheSizeChanged(this, view) || IsDirty()) {
    ResetCache(-1);
    StoreCacheSize(this, view);
  }
  // Only the first location of the array is shown; an empty or missing array counts as no
  // location.
  CWeatherForecast* location = (locations && count > 0) ? locations[0] : nullptr;
  if (location != m_pLocation) {
    m_pLocation = location;
    if (!location) return;
    // A state that names a station of the location is the station chosen (on the map, in the
    // list, on the command line) and is shown; only a state that names none stands for the
    // location's active station.
    if (state && !location->IsValidStationIndex(*state)) *state = location->m_ActiveStation;
  }
  if (!m_pLocation) return;
  const int stations = m_pLocation->GetStationCount();
  // The kept index may come from a location with more stations, so it is brought back into range
  // before it is compared with the wanted one.
  if (m_nSelectedStation < 0 || m_nSelectedStation >= stations) m_nSelectedStation = 0;
  const bool day = m_pLocation->IsDaytime(nullptr);
  // Only the strip has symbols that differ by day and night, so the table survives this change.
  // BuildStrip stores the new value once its bitmap exists; if that fails, the strip is still
  // missing and is tried again.
  if (day != m_bStripDay) m_pStrip.reset();
  // A state beyond the stations shows the first; it is compared as the station it shows, so
  // that such a state does not rebuild both pictures at every paint.
  const int wanted = state ? *state : 0;
  // With 5 stations, a state of 7 or -1 gives 0 here, while *state itself keeps its value.
  const int shown = (wanted >= 0 && wanted < stations) ? wanted : 0;
  if (shown != m_nSelectedStation) {
    if (stations < 1) return;
    m_pTable.reset();
    m_pStrip.reset();
  }
  m_nSelectedStation = shown;
  if ((!m_pTable || !m_pStrip) && stations >= 1) {
    WaitCursorGuard cursor(true);
    // The rebuilt table can have other row heights, so an old offset could point past its end. The
    // offset also returns to 0 when only the strip is rebuilt.
    m_nScrollOffset = 0;
    const CWeatherRecord* record = m_pLocation->GetStationRecord(m_nSelectedStation);
    // A record that exists but is not valid is still drawn, in grey. Without a record both
    // builders return early and leave their picture unset.
    const bool grey = !record || !record->IsValid();
    if (!m_pTable) BuildTable(dc, grey);
    if (!m_pStrip) BuildStrip(dc, grey, day);
  }
  // The flag is cleared even when a builder failed. That does not block another attempt, because
  // the test above looks at the missing pictures and not at the flag.
  SetDirty(false, -2);
}

// Expects the table's font to be selected into dc already. DT_CALCRECT draws nothing and extends
// the box downwards, so the 1000 is no limit. At 96 DPI a view 300 wide leaves 226 for the text;
// three lines of 14 px then give 42 + 8 = 50, while a missing text gives one plain row of 20.
int CNVConsoleViewMetarStation::MeasureTextRow(HDC dc, LPCWSTR text) const {
  if (!text) return ScaleY(kLineRow);
  // As wide as the value's box of the row (DrawCaptionAndValue: the caption column and a gap
  // of 2 px at each side), so that the row is as high as its wrapped text.
  RECT box{0, 0, std::max(1, m_nCacheWidth - ScaleX(kCaptionWidth) - ScaleX(4)), 1000};
  DrawTextW(dc, text, -1, &box, DT_CALCRECT | DT_WORDBREAK);
  return std::max<int>(box.bottom - box.top + ScaleY(8), ScaleY(kLineRow));
}

// Works in two passes: the heights of the METAR and TAF rows are measured first, because the
// bitmap's height must be known before it is made. m_pTable is set only at the very end, so an
// early return never leaves a half-drawn table behind.
void CNVConsoleViewMetarStation::BuildTable(HDC reference, bool grey) {
  CLocationListLock listLock;
  const CStationRecord* station = m_pLocation->GetStation(m_nSelectedStation);
  const CWeatherRecord* record = m_pLocation->GetStationRecord(m_nSelectedStation);
  if (!station || !record) return;
  const int width = m_nCacheWidth;
  auto table = std::make_unique<TMyHdc>();
  {
    TMyHdc measure;
    // A tiny bitmap is enough, as only text is measured on it. The font is declared after it and
    // therefore goes first, while its device context still exists.
    if (!measure.Init(reference, 10, 10, false, 0)) return;
    // Must be the same font as the one the rows are drawn in below; otherwise the text would wrap
    // differently and no longer fit its measured row.
    CFontHolder font(measure.GetDC(), -9.0f, 400, u"Tahoma", 0, false, false);
    m_nMetarRowHeight = MeasureTextRow(measure.GetDC(), record->MetarText);
    m_nTafRowHeight = MeasureTextRow(measure.GetDC(), record->TafText);
  }
  // The 5 counts the one-line rows of the list below and has to change with them. The table also
  // fills at least the room under the strip: rows of 100 + 50 + 80 = 230 in a view 400 high at 96
  // DPI still give 400 - 79 = 321.
  const int height = std::max(5 * ScaleY(kLineRow) + m_nMetarRowHeight + m_nTafRowHeight,
                              m_nCacheHeight - StripHeight());
  if (width <= 0 || height <= 0 || !table->Init(reference, width, height, true, RGB(255, 255, 255))) return;
  HDC dc = table->GetDC();
  SetBkMode(dc, TRANSPARENT);
  CFontHolder font(dc, -9.0f, 400, u"Tahoma", 0, false, false);
  // A station without a code gets a table without rows.
  if (station->m_Code[0] != 0) {
    WCHAR time[64] = {0};
    // A year of 0 means the report has no time, and the row's value stays empty.
    if (record->Time.wYear != 0) FormatRelativeDateUtc(&record->Time, time, 64, 10);
    // Distance, elevation and cloud heights show in full: the short cap is visibility's alone.
    CDistanceValue distance;
    distance.SetDisplayCap(0.0);
    WCHAR far[QUANTITY_TEXT_SIZE] = {0};
    SharedString where;
    if (station->IsDistanceKnown()) {
      (void)distance.Set(station->m_Distance, DISTANCE_KM);
      distance.Format(far, UnitSettings().m_DistanceUnits, -1, true);
      where.Format(u"%ls %ls", far, CompassText(station->m_Bearing).GetText());
    } else {
      // Not computed (a station without a position): no distance, and no bearing either.
      where.Set(distance.Format(far, UnitSettings().m_DistanceUnits, -1, true));
    }
    CDistanceValue elevation;
    elevation.SetDisplayCap(0.0);
    // An elevation not known stays unset and shows as "??", not as the -1000 m that marks it.
    if (station->IsElevationKnown()) (void)elevation.Set(station->m_Elevation, DISTANCE_METRES);
    WCHAR high[QUANTITY_TEXT_SIZE] = {0};
    elevation.FormatVisibility(high, UnitSettings().m_ElevationUnits, -1, true);
    struct Row {
      SharedString caption;
      SharedString value;
      int height;
    } rows[] = {
        {LoadLanguageString(kTextStation, u"Station"), Text(station->m_Code), ScaleY(kLineRow)},
        {LoadLanguageString(kTextPlaceHeader, u"Name"), station->m_Name, ScaleY(kLineRow)},
        {LoadLanguageString(kTextTimestamp, u"Timestamp"), Text(time), ScaleY(kLineRow)},
        {LoadLanguageString(kTextDistance, u"Distance"), where, ScaleY(kLineRow)},
        {LoadLanguageString(kTextElevation, u"Elevation"), Text(high), ScaleY(kLineRow)},
        {LoadLanguageString(kTextMetarLabel, u"METAR"), Text(record->MetarText ? record->MetarText : u""), m_nMetarRowHeight},
        {LoadLanguageString(kTextTaf, u"TAF"), Text(record->TafText ? record->TafText : u""), m_nTafRowHeight},
    };
    // Rows are stacked by their own heights: each one starts where the one before ended, on the
    // line of its separator.
    int top = 0;
    for (const Row& row : rows) {
      const RECT cell{-1, top, width, top + row.height};
      DrawCaptionAndValue(dc, cell, row.caption.GetText(), row.value.GetText(), ScaleX(kCaptionWidth), grey,
                          true, 2, false);
      DrawSeparatorLine(dc, cell.bottom, 0, width, GetSysColor(COLOR_GRAYTEXT));
      top = cell.bottom;
    }
  }
  // The font is released before the table passes to m_pTable, so that the kept device context does
  // not go on using a font owned by this method.
  font.Release();
  m_pTable = std::move(table);
}

// Paints everything on a local bitmap and hands it to m_pStrip only when complete. The bitmap is
// one pixel row taller than StripHeight; as Paint copies the strip after the table, that row
// covers the table's first one.
void CNVConsoleViewMetarStation::BuildStrip(HDC reference, bool grey, bool day) {
  CLocationListLock listLock;
  const CWeatherRecord* record = m_pLocation->GetStationRecord(m_nSelectedStation);
  if (!record) return;
  const int width = m_nCacheWidth;
  auto strip = std::make_unique<TMyHdc>();
  if (width <= 0 || !strip->Init(reference, width, StripHeight() + 1, true, RGB(255, 255, 255))) return;
  HDC dc = strip->GetDC();
  SetBkMode(dc, TRANSPARENT);
  CFontHolder font(dc, -9.0f, 400, u"Tahoma", 0, false, false);
  const COLORREF previous = SetTextColor(dc, grey ? kGreyText : RGB(0, 0, 0));
  m_bStripDay = day;
  const UINT centred = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  const COLORREF frame = GetSysColor(COLOR_GRAYTEXT);
  // Takes edges in unscaled pixels. Neighbouring cells pass the same number for their common edge,
  // such as 53, so both scale it to the same pixel and no gap opens between them. An outer edge of
  // -1 lies just outside the bitmap.
  auto cell = [&](int l, int t, int r, int b, int picture, const SharedString& text, UINT format) {
    RECT box{S(l), S(t), S(r), S(b)};
    FillSolidRectangle(dc, box, kCellColour);
    DrawIconTextCell(dc, &box, picture, text.GetText(), grey, true, format, frame);
  };
  WCHAR buffer[QUANTITY_TEXT_SIZE] = {0};
  cell(-1, -1, 53, 19, kTemperaturePicture, MetarTemperatureText(record->Temperature), centred);
  const int humidity = record->GetHumidity();
  // A negative humidity means that it is not known and shows as a dash; 82 shows as "82%".
  SharedString humidityText = Text(u"-");
  if (humidity >= 0) humidityText.Format(u"%d%%", humidity);
  cell(53, -1, 98, 19, kHumidityPicture, humidityText, centred);
  const CTemperatureValue dewPoint = record->GetDewPoint();
  // The dew point needs the humidity, so without it this cell shows a dash too. A rounded value of
  // -99 is still shown, one below it is not.
  const bool noDewPoint = humidity < 0 || dewPoint.GetRounded(0) < -99;
  cell(98, -1, 143, 19, kHumidityPicture, noDewPoint ? Text(u"-") : MetarTemperatureText(dewPoint), centred);
  // The visibility with one decimal and its unit ("6.2 miles") takes more room beside its eye
  // than the cells above give; the pressure beside it keeps enough for its value, unit and
  // tendency.
  cell(-1, 19, kVisibilityRight, 39, kVisibilityPicture,
       Text(record->Visibility.FormatLong(buffer, UnitSettings().m_DistanceUnits, 1, true)),
       DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  cell(kVisibilityRight, 19, 143, 39, kPressurePicture,
       // Millimetres of mercury in whole numbers, as such a barometer reads, so that they fit too.
       Text(record->Pressure.Format(buffer, UnitSettings().m_PressureUnits,
                                    UnitSettings().m_PressureUnits == PRESSURE_MMHG ? 0 : -1,
                                    record->GetPressureTendency(), true)),
       centred);
  DrawWeatherSymbol(dc, RECT{S(-1), S(39), S(53), S(79)}, day);
  DrawWindCell(dc, RECT{S(53), S(39), S(143), S(79)});
  const RECT clouds{S(143), S(-1), width, S(79)};
  // The ground is filled before the columns, which paint over it.
  FillSolidRectangle(dc, clouds, kCellColour);
  DrawCloudColumns(dc, clouds, day);
  // The two black frames come last so that they lie on top of the grey frames of the cells and
  // columns. They meet at S(143).
  DrawScaledRectangle(dc, RECT{S(-1), S(-1), S(143), S(79)}, RGB(0, 0, 0));
  DrawScaledRectangle(dc, RECT{S(143), S(-1), width + 1, S(79)}, RGB(0, 0, 0));
  SetTextColor(dc, previous);
  font.Release();
  m_pStrip = std::move(strip);
}

// The cell is filled before anything is tested, so a missing record, icon set or report leaves an
// empty cell and not a hole. A weather group of the report comes first; a group found by
// ScanMetarGroups is only the fallback.
void CNVConsoleViewMetarStation::DrawWeatherSymbol(HDC dc, const RECT& cell, bool day) {
  CLocationListLock listLock;
  FilledCell(dc, cell);
  const CWeatherRecord* record = m_pLocation->GetStationRecord(m_nSelectedStation);
  CIconSet* icons = Icons();
  if (!record || !icons || !record->MetarText) return;
  MetarGroup group;
  bool found = FindFirstWeatherGroup(record->MetarText, record->IsExtremeWind(), &group);
  if (!found) {
    int position = 0;
    // The height is read only when the scan found a group. A group at 10 feet or lower does not
    // count, and the cell then stays empty.
    found = ScanMetarGroups(record->MetarText, &position, record->IsExtremeWind(), true, &group) &&
            group.heightFeet > 10;
  }
  if (!found) return;
  const POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  icons->DrawIcon(dc, centre, group.icon, day, true, &record->Time, false, 0, nullptr);
}

// At 96 DPI the arrow is centred 22 px from the cell's left edge and the text starts 15 px further
// on, at 90, which leaves it 53 px up to the edge at 143. Without a valid wind speed the cell
// stays empty.
void CNVConsoleViewMetarStation::DrawWindCell(HDC dc, const RECT& cell) {
  CLocationListLock listLock;
  FilledCell(dc, cell);
  const CWeatherRecord* record = m_pLocation->GetStationRecord(m_nSelectedStation);
  if (!record || !record->WindSpeed.IsValid()) return;
  const int middle = (cell.top + cell.bottom) / 2;
  DrawWindArrow(dc, Icons(), POINT{cell.left + S(22), middle}, true, record->WindSpeed,
                record->WindDirection, kLightWind, kStrongWind);
  WCHAR text[RECORD_TEXT_SIZE] = {0};
  record->GetWindText(text, true);
  RECT box{cell.left + S(22) + S(15), cell.top, cell.right, cell.bottom};
  RECT measure{0, 0, box.right - box.left, 1000};
  int height = 0;
  // DrawText centres vertically only for single lines, so wrapped text is measured first and its
  // box is moved up by half the height: with the middle at 59, a text 28 high starts at 45. If
  // measuring fails, the start is estimated as 59 - 13 = 46.
  if (DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK) > 0) {
    height = measure.bottom - measure.top;
    box.top = middle - height / 2;
  } else {
    box.top = middle - (int)(ScaleY(10) * 1.3);
  }
  DrawTextW(dc, text, -1, &box, DT_CENTER | DT_WORDBREAK);
}

// The limits themselves belong to the smaller count: at 96 DPI an area 240 wide has three columns
// and one of 241 has four.
int CNVConsoleViewMetarStation::CloudColumnCount(int areaWidth) {
  if (areaWidth > S(240)) return 4;
  if (areaWidth > S(160)) return 3;
  if (areaWidth > S(80)) return 2;
  return 1;
}

// Each scan goes on from where the last one left position, so the layers keep the order of the
// report. The list ends at the first scan that finds nothing or when the columns are full; a null
// report gives an empty list.
std::vector<MetarGroup> CNVConsoleViewMetarStation::CloudLayers(LPCWSTR report, int columns) {
  std::vector<MetarGroup> layers;
  int position = 0;
  for (int scan = 0; report && scan < kMostCloudScans && (int)layers.size() < columns; ++scan) {
    MetarGroup group;
    if (!ScanMetarGroups(report, &position, false, false, &group)) break;
    layers.push_back(group);
  }
  return layers;
}

void CNVConsoleViewMetarStation::DrawCloudColumns(HDC dc, const RECT& area, bool day) {
  CLocationListLock listLock;
  const CWeatherRecord* record = m_pLocation->GetStationRecord(m_nSelectedStation);
  const int n = CloudColumnCount(area.right - area.left);
  // The width is kept as a fraction so that rounding does not add up across the columns. An area
  // from 143 to 400 has four columns of 64.5, which start at 143, 207, 272 and 336.
  const double w = (area.right - area.left + 1) / (double)n;
  const COLORREF frame = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
  CIconSet* icons = Icons();
  const std::vector<MetarGroup> layers = CloudLayers(record ? record->MetarText : nullptr, n);
  int filled = 0;
  for (const MetarGroup& group : layers) {
    const int left = area.left + (int)(filled * w);
    int right = area.left + (int)((filled + 1) * w);
    // A column that would end within 10 px of the area's right edge, or beyond it, is stretched to
    // one pixel past it, so that no strip of bare ground stays beside the last column.
    if (right + 10 > area.right) right = area.right + 1;
    FillSolidRectangle(dc, RECT{left, S(-1), right, S(79)}, filled % 2 == 0 ? kEvenCloudColour : kOddCloudColour);
    DrawScaledRectangle(dc, RECT{left, S(-1), right, S(79)}, frame);
    DrawScaledRectangle(dc, RECT{left, S(-1), right, S(19)}, frame);
    CDistanceValue height;
    height.SetDisplayCap(0.0);
    (void)height.Set(group.heightFeet, DISTANCE_FEET);
    WCHAR heightText[QUANTITY_TEXT_SIZE] = {0};
    height.FormatShort(heightText, UnitSettings().m_ElevationUnits, -1, true);
    // The bar's length stands for the cloud height, with 10 px as its least and 40000 feet
    // reaching the header. At 96 DPI 5000 feet give (79 - 10 - 19) * 5000 * 0.000025 = 6.25, cut
    // to 6, so the top lies at 79 - 6 - 10 = 63; 0 feet give 69.
    const int top = S(79) - (int)((S(79) - S(10) - S(19)) * group.heightFeet * 0.000025) - S(10);
    HPEN pen = CreatePen(PS_SOLID, ScreenDpi().highRes ? 5 : 4, bar);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, left + S(6), S(79), nullptr);
    LineTo(dc, left + S(6), top);
    // The old pen has to be back in the device context before DeleteObject, since GDI does not
    // delete a pen that is still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
    HPEN thin = CreatePen(PS_SOLID, 1, bar);
    old = SelectObject(dc, thin);
    // The arrow head is drawn several times, one pixel further right each time, so that its thin
    // lines look thicker on top of the wide bar.
    for (int shift = 0; shift < (ScreenDpi().highRes ? 4 : 2); ++shift) {
      const int x = left + S(6) + shift - 1;
      MoveToEx(dc, x - S(4), top + S(4), nullptr);
      LineTo(dc, x, top);
      // LineTo leaves out its last point, hence the extra pixel that makes both arms equally long.
      LineTo(dc, x + S(4) + 1, top + S(4) + 1);
    }
    SelectObject(dc, old);
    DeleteObject(thin);
    RECT header{left - 4, S(-1), right + 4, S(19)};
    DrawTextW(dc, heightText, -1, &header, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // Same width as the column but moved 4 px to the right, which keeps the text further from the
    // height bar at the left.
    RECT cover{left + 4, S(19), right + 4, S(74)};
    DrawTextW(dc, group.token, -1, &cover, DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
    if (icons) {
      icons->DrawIcon(dc, POINT{(left + right) / 2, S(19) + (S(79) - S(12) - S(19)) / 2}, group.icon, day,
                      true, nullptr, false, 0, nullptr);
    }
    ++filled;
  }
  // Continues at the first column without a layer, so the two colours go on alternating. Without
  // any layer, all columns show a dash.
  for (int i = filled; i < n; ++i) {
    const int left = area.left + (int)(i * w);
    int right = area.left + (int)((i + 1) * w);
    if (right + 10 > area.right) right = area.right + 1;
    FillSolidRectangle(dc, RECT{left, S(-1), right, S(79)}, i % 2 == 0 ? kEvenCloudColour : kOddCloudColour);
    DrawScaledRectangle(dc, RECT{left, S(-1), right, S(79)}, frame);
    DrawScaledRectangle(dc, RECT{left, S(-1), right, S(19)}, frame);
    RECT header{left - 4, S(-1), right + 4, S(19)};
    DrawTextW(dc, u"-", -1, &header, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
}

// ---- Painting ----

void CNVConsoleViewMetarStation::Paint(HINSTANCE, HWND, HDC dc, const RECT& view, int) {
  if (!dc) return;
  CCacheLock lock(this);
  const int width = view.right - view.left;
  const int height = view.bottom - view.top;
  // ResetCache drops the composite when the size changes, so it is made again here at the new
  // size; otherwise it is reused from paint to paint.
  if (!m_pComposite && width > 0 && height > 0) {
    auto composite = std::make_unique<TMyHdc>();
    if (composite->Init(dc, width, height, true, RGB(255, 255, 255))) m_pComposite = std::move(composite);
  }
  // One of the two pictures is enough to go on; the view is plain white only when both are
  // missing.
  if (!m_pComposite || (!m_pTable && !m_pStrip)) {
    FillRect(dc, &view, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return;
  }
  HDC target = m_pComposite->GetDC();
  if (m_pTable) {
    // Scrolling rebuilds nothing: the copy starts at row m_nScrollOffset of the table and is
    // shorter by as many rows. The strip follows at a fixed place, and the screen gets the
    // finished composite in one copy, without flicker.
    BitBlt(target, 0, StripHeight(), m_pTable->GetWidth(), m_pTable->GetHeight() - m_nScrollOffset,
           m_pTable->GetDC(), 0, m_nScrollOffset, SRCCOPY);
  }
  if (m_pStrip) BitBlt(target, 0, 0, m_pStrip->GetWidth(), m_pStrip->GetHeight(), m_pStrip->GetDC(), 0, 0, SRCCOPY);
  BitBlt(dc, view.left, view.top, m_nCacheWidth, m_nCacheHeight, target, 0, 0, SRCCOPY);
}

// ---- Keys ----

bool CNVConsoleViewMetarStation::OnKeyUp(int* state, int) {
  // Goes straight to the previous station and does not scroll back through the table first; at
  // station 0 it stays there.
  m_nScrollOffset = 0;
  if (state) *state = std::max(0, *state - 1);
  return true;
}

bool CNVConsoleViewMetarStation::OnKeyDown(int* state, int) {
  CCacheLock lock(this);
  if (m_pTable && m_pStrip) {
    const int visible = m_nCacheHeight - StripHeight();
    const int tableHeight = m_pTable->GetHeight();
    // The 1 here matches the 1 in the limit below, so a table scrolled to its end fails this test
    // and the next press changes the station. With a view of 400, a strip of 79 and a table of
    // 500, the first press moves to min(400 - 80 - 6, 500 + 79 - 400 - 1) = 178; then 321 < 500 -
    // 178 - 1 is false.
    if (visible < tableHeight - m_nScrollOffset - 1) {
      // A page is what lies below the strip, less a few lines' overlap.
      m_nScrollOffset = std::min(m_nScrollOffset + m_nCacheHeight - m_pStrip->GetHeight() - 6,
                                 tableHeight + StripHeight() - m_nCacheHeight - 1);
      return true;
    }
  }
  if (!state) return true;
  int next = *state + 1;
  // Only a step that ClampStationIndex accepts returns the table to its top. The state takes the
  // value left in next in either case.
  if (ClampStationIndex(m_pLocation.Find(), &next)) {
    m_nScrollOffset = 0;
  }
  *state = next;
  return true;
}

// Unlike OnKeyUp, this reports whether the step was valid, and returns false without a state to
// change.
bool CNVConsoleViewMetarStation::OnKeyLeft(int* state, int) {
  CLocationListLock listLock;
  if (!state) return false;
  int next = *state - 1;
  const bool valid = ClampStationIndex(m_pLocation.Find(), &next);
  *state = next;
  return valid;
}

bool CNVConsoleViewMetarStation::OnKeyRight(int* state, int) {
  CLocationListLock listLock;
  if (!state) return false;
  int next = *state + 1;
  const bool valid = ClampStationIndex(m_pLocation.Find(), &next);
  *state = next;
  return valid;
}

bool CNVConsoleViewMetarStation::OnAction(HWND, int*) {
  SharedString address;
  {
    CCacheLock lock(this);
    const CStationRecord* station = m_pLocation ? m_pLocation->GetStation(m_nSelectedStation) : nullptr;
    // The address is copied under the lock and opened after it is released, so that starting the
    // browser does not hold up painting or rebuilding. Without a station or an address nothing
    // opens, and the action still counts as handled.
    if (station) address = StationInfoPageAddress(station->m_Code);
  }
  if (!address.IsEmpty()) (void)OpenUrl(address.GetText());
  return true;
}

bool CNVConsoleViewMetarStation::OnNext(int* state) {
  // With the setting off the state is not touched and false is returned; otherwise the result is
  // that of the step to the right.
  if (!ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1)) return false;
  return OnKeyRight(state, 0);
}

bool CNVConsoleViewMetarStation::OnHeadingTap(HWND window, int menuX, int menuY, int) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return true;
  {
    // Not across the menu's own loop: the data worker goes on loading meanwhile.
    CLocationListLock listLock;
    if (m_pLocation) (void)BuildICAOStationMenu(menu, m_pLocation->m_Index, m_nSelectedStation);
  }
  // Without TPM_RETURNCMD the chosen item reaches the window as a WM_COMMAND message, so there is
  // no result to read here. The menu belongs to no window and must be destroyed by hand
  // afterwards.
  TrackPopupMenuEx(menu, 0, menuX, menuY, window, nullptr);
  DestroyMenu(menu);
  return true;
}
