// The METAR station list: its columns, its row painter and the hand-over of a row to the
// station report.
#include "console/views/metar/NVConsoleViewMetarList.h"

#include <algorithm>
#include <cwchar>

#include "core/records/ConsoleSettings.h"
#include "console/views/ConsoleViewDrawing.h"
#include "console/views/metar/MetarReportTexts.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/icons/WindArrow.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/locale/locale.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

constexpr int kIcon = 123;
constexpr UINT kTitle = kTextStationList;
// Handed to DrawWindArrow together with the row's wind speed and direction. The wind cell's text
// doesn't depend on these two values.
constexpr float kLightWind = 12.7f;
constexpr float kStrongWind = 32.7f;
// A dew point this far below zero is no measurement.
constexpr int kLowestDewPoint = -99;

// Widths at 96 DPI (for 2 to 4 the part beside the icon); column 0 and 1 are measured.
constexpr int kColumnWidths[CNVConsoleViewMetarList::kColumns] = {40, 0,  80, 80, 40, 50, 50, 55,
                                                                  70, 60, 65, 60, 45, 45, 60, 65};

// The header of a column; longitude and latitude take the headers that name them.
SharedString ColumnHeader(int column) {
  // The column number isn't checked: the default stands for column 15, so a number outside 0 to 14
  // would also get the elevation title. A new column needs a case here, a width in the table above
  // and a case in CellText or PaintRow.
  switch (column) {
    case 0: return LoadLanguageString(kTextStation, u"Station");
    case 1: return LoadLanguageString(kTextTimestamp, u"Timestamp");
    case 2: return LoadLanguageString(kTextWeather, u"Weather");
    case 3: return LoadLanguageString(kTextClouds, u"Clouds");
    case 4: return LoadLanguageString(kTextWind, u"Wind");
    case 5: return LoadLanguageString(kTextTemp, u"Temp.");
    case 6: return LoadLanguageString(kTextFeelsLike, u"Feels like");
    case 7: return LoadLanguageString(kTextTempHere, u"Temp. here");
    case 8: return LoadLanguageString(kTextPressure, u"Pressure");
    case 9: return LoadLanguageString(kTextVisibility, u"Visibility");
    case 10: return LoadLanguageString(kTextHumidity, u"Humidity");
    case 11: return LoadLanguageString(kTextDewPoint, u"Dew point");
    case 12: return LoadLanguageString(kTextLong, u"Long.");
    case 13: return LoadLanguageString(kTextLat, u"Lat.");
    case 14: return LoadLanguageString(kTextDistance, u"Distance");
    default: return LoadLanguageString(kTextElevation, u"Elevation");
  }
}

// The set is looked up from the settings at each call, so widths, row height and painting follow
// the icon set chosen at that moment. It can be null: IconSize then gives 0 and PaintRow leaves
// the icon out.
CIconSet* ListIcons() { return CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nSelectedIcons); }
int IconSize() {
  const CIconSet* icons = ListIcons();
  return icons ? icons->GetSize() : 0;
}

int Middle(const RECT& r) { return (r.top + r.bottom) / 2; }

// The text word-wrapped in the box and centred in its height; from the box's top when it is
// higher than the box.
void DrawCentredText(HDC dc, LPCWSTR text, const RECT& box, UINT format) {
  // DrawTextW with DT_CALCRECT draws nothing and sets the bottom to the wrapped text's height. The
  // width is kept at 1 or more because a narrow column less its insets can leave nothing or a
  // negative width.
  RECT measure{0, 0, std::max<LONG>(box.right - box.left, 1), 1000};
  DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | format);
  const int height = measure.bottom - measure.top;
  RECT at = box;
  // With a box from 100 to 140 and a text 26 high the middle is 120 and the text starts at 107. A
  // text 48 high starts at 100 and is cut off at the bottom, since DrawTextW clips to its
  // rectangle.
  if (height < box.bottom - box.top) at.top = Middle(box) - height / 2;
  DrawTextW(dc, text, -1, &at, DT_WORDBREAK | format);
}

SharedString FromBuffer(LPCWSTR text) {
  SharedString s;
  s.Set(text);
  return s;
}

SharedString DistanceText(double value, int fromUnit, int toUnit, int mode) {
  CDistanceValue distance;
  // A station's distance and elevation show in full: the short cap is visibility's alone.
  distance.SetDisplayCap(0.0);
  (void)distance.Set(value, fromUnit);
  WCHAR buffer[QUANTITY_TEXT_SIZE] = {0};
  return FromBuffer(distance.Format(buffer, toUnit, mode, true));
}

// A year of 0 means that the record has no time, and the cell stays empty. A time of today gives
// one relative text; an older one gives two lines, which DrawCentredText places in the height of
// the row.
SharedString TimeText(const SYSTEMTIME& utc) {
  if (utc.wYear == 0) return SharedString();
  WCHAR first[64] = {0};
  if (IsToday(&utc)) {
    FormatRelativeDateUtc(&utc, first, 64, 11);
    return FromBuffer(first);
  }
  // The local time of day over the date.
  WCHAR second[64] = {0};
  // GetTimeFormatW prints the hours as they stand, so it needs a copy converted to local time. The
  // two date functions get the untouched UTC value; passing them the copy would shift the time
  // twice.
  SYSTEMTIME local = utc;
  (void)UtcToLocalTime(&local);
  (void)GetTimeFormatW(UnitSettings().m_DateFormat ? GetLanguageId() : LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local,
                       nullptr, first, 64);
  FormatRelativeDateUtc(&utc, second, 64, 6);
  SharedString text;
  text.Format(u"%ls\n%ls", first, second);
  return text;
}

}  // namespace

// The widths stay zero until LayOutColumns has run. That is also where m_bCompact gets its real
// value.
CNVConsoleViewMetarList::CNVConsoleViewMetarList() : m_bCompact(false), m_nColumnWidths{} {}

CNVConsoleViewMetarList::~CNVConsoleViewMetarList() = default;

void CNVConsoleViewMetarList::SetDirty(bool dirty, int locationIndex) {
  SetDirtyForLocation(dirty, locationIndex, m_pLocation);
}

// Takes the cache lock that GenerateCache holds while it fills the list, so the location can't be
// exchanged there between the null test and the use of its name. Without a location the heading is
// still valid, with an empty title.
bool CNVConsoleViewMetarList::GetHeading(int, CNVConsoleHeading& heading) {
  CCacheLock lock(this);
  heading.redrawEachMinute = true;
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  heading.subtitle.Set(u"");
  if (!m_pLocation) {
    heading.title.Set(u"");
    return true;
  }
  const SharedString name = LoadLanguageString(kTitle, u"");
  heading.title.Format(u"%ls %ls", m_pLocation->m_CityName.GetText(), name.GetText());
  return true;
}

bool CNVConsoleViewMetarList::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTitle, u"");
  return true;
}

bool CNVConsoleViewMetarList::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewMetarList::IsAvailable(CWeatherForecast*) { return true; }

void CNVConsoleViewMetarList::GenerateCache(HINSTANCE instance, HWND window, HDC, const RECT& view,
                                            int*, bool, CWeatherForecast** locations, int count,
                                            CTouchTargetList*) {
  // This view shows the first location of the array. An empty or null array gives a null location,
  // which is still handed to FillList.
  CWeatherForecast* location = (locations && count > 0) ? locations[0] : nullptr;
  CCacheLock lock(this);
  FillList(instance, window, view, location, 0);
}

// A row's data is the station's index within the location. DrawRow and PostShowStation go back
// through GetRowData, so they don't rely on the row number being the station index.
void CNVConsoleViewMetarList::CollectRows(std::vector<LPARAM>& rows) {
  CLocationListLock listLock;
  if (!m_pLocation) return;
  for (int station = 0; station < m_pLocation->GetStationCount(); ++station) rows.push_back(station);
}

// Can be called repeatedly: it counts the columns by asking for each width until the list refuses,
// then appends the rest. With ten present it inserts 10 to 15, with sixteen it inserts none. The
// new ones start with width 0 and no title until LayOutColumns sets both.
void CNVConsoleViewMetarList::EnsureSixteenColumns() {
  if (!m_hList) return;
  int have = 0;
  for (LVCOLUMNW probe{}; have < kColumns; ++have) {
    probe.mask = LVCF_WIDTH;
    if (!SendMessageW(m_hList, LVM_GETCOLUMNW, (WPARAM)have, (LPARAM)&probe)) break;
  }
  for (; have < kColumns; ++have) {
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.pszText = const_cast<LPWSTR>(u"");
    info.iSubItem = have;
    // The message returns -1 on failure. Going on would give the later columns the wrong
    // positions, so the rest is left for the next call, which counts afresh.
    if (SendMessageW(m_hList, LVM_INSERTCOLUMNW, (WPARAM)have, (LPARAM)&info) < 0) return;
  }
}

// The result is the widest of three things: the scaled 40, the header plus a margin, and each
// station's text plus the same margin. The stations are read under the list lock, so the pointers
// stay usable during the loop.
int CNVConsoleViewMetarList::MeasureStationColumn(HDC dc) const {
  CLocationListLock listLock;
  int width = ScaleX(40);
  if (!dc || !m_pLocation) return width;
  TMyHdc measure;
  HDC target = dc;
  // The font goes into a small device context of its own where one can be made, leaving the
  // caller's alone. Its 10 by 10 size doesn't matter, as the texts are only measured. If it can't
  // be made, the caller's context serves.
  if (measure.Init(dc, 10, 10, false, 0)) target = measure.GetDC();
  CFontHolder font(target, -9.0f, 400, nullptr, 0, false, false);
  // The header's word stays whole too (the rows' font is the larger of the two).
  const SharedString header = ColumnHeader(0);
  RECT title{0, 0, 0, 0};
  DrawTextW(target, header.GetText(), -1, &title, DT_CALCRECT | DT_SINGLELINE);
  width = std::max<int>(width, title.right - title.left + ScaleX(8));
  for (int i = 0; i < m_pLocation->GetStationCount(); ++i) {
    const CStationRecord* station = m_pLocation->GetStation(i);
    if (!station) continue;
    const SharedString text = StationCellText(*station);
    // The box starts at the least width so that long names wrap at their spaces; DrawTextW widens
    // it for a single word that doesn't fit. At 96 DPI a longest word of 61 pixels gives a column
    // of 61 + 8 = 69, of which PaintRow takes 4 for its insets.
    RECT box{0, 0, ScaleX(40), font.GetSize()};
    DrawTextW(target, text.GetText(), -1, &box, DT_CALCRECT | DT_WORDBREAK);
    width = std::max<int>(width, box.right - box.left + ScaleX(8));
  }
  font.Release();
  return width;
}

// The missing columns must be added first, because the loop sets title and width for all sixteen.
// The widths go both to the list control and to m_nColumnWidths, which DrawRow paints from, so the
// two must be changed together.
int CNVConsoleViewMetarList::LayOutColumns(HDC dc, int) {
  EnsureSixteenColumns();
  const int icon = IconSize();
  const int textHeight = m_Font.GetFont() ? m_Font.GetSize() : ScaleY(8);
  // These are the same two sums that OnMeasureItem compares for the row height. At 96 DPI with a
  // text height of 11, an icon of 16 gives 19 < 24 and is compact, while an icon of 32 gives 35
  // and is not.
  m_bCompact = icon + ScaleY(3) < textHeight + ScaleY(1) + ScaleY(12);
  for (int c = 0; c < kColumns; ++c) {
    int width = ScaleX(kColumnWidths[c]);
    // The weather and cloud columns hold an icon beside the text: with a 32 pixel icon at 96 DPI
    // they are 80 + 32 = 112 wide. The wind column adds its icon in the next line, with a base
    // that depends on m_bCompact.
    if (c >= 2 && c <= 3) width += icon;
    if (c == 4) width = ScaleX(m_bCompact ? 60 : 40) + icon;
    if (c == 0) width = MeasureStationColumn(dc);
    if (c == 1) width = dc ? MeasureColumnWidth(dc, u"Timestamp", kTextTimestamp, u"Timestamp") : ScaleX(60);
    const SharedString header = ColumnHeader(c);
    // The values' columns are at least as wide as their titles ("Feels like", "Temp. here").
    if (c >= 5 && dc) {
      // At 96 DPI a title 58 pixels wide widens the "Feels like" column from its 50 to 58 + 12 =
      // 70. Without a device context the table's widths stand.
      RECT title{0, 0, 0, 0};
      DrawTextW(dc, header.GetText(), -1, &title, DT_CALCRECT | DT_SINGLELINE);
      width = std::max<int>(width, title.right - title.left + ScaleX(12));
    }
    m_nColumnWidths[c] = width;
    SetColumn(c, width, header.GetText(), (c == 0 || c == 2 || c == 3) ? LVCFMT_LEFT : LVCFMT_CENTER);
  }
  return kColumns;
}

// The row takes the largest of the icon's height, the height for two text lines and a scaled 32.
// At 96 DPI an icon of 16 with a text height of 11 gives 19, 24 and 32, so 32; an icon of 48 gives
// 51.
LRESULT CNVConsoleViewMetarList::OnMeasureItem(int, HWND, LPARAM lParam) {
  auto* measure = (MEASUREITEMSTRUCT*)lParam;
  if (!measure || measure->CtlType != ODT_LISTVIEW) return 0;
  int height = IconSize() + ScaleY(3);
  // The font may not exist yet when the list asks for its row height. It is created here and given
  // to the list, so that the height measured belongs to the font in use.
  if (!m_Font.GetFont() && m_hList) {
    m_Font.Create(nullptr, -8.0f, 400, nullptr, 0, false, false);
    SendMessageW(m_hList, WM_SETFONT, (WPARAM)m_Font.GetFont(), TRUE);
  }
  const int text = m_Font.GetFont() ? m_Font.GetSize() : ScaleY(8);
  height = std::max(height, text + ScaleY(1) + ScaleY(12));
  height = std::max(height, ScaleY(32));
  m_nRowHeight = height;
  measure->itemHeight = (UINT)height;
  return 1;
}

LRESULT CNVConsoleViewMetarList::OnNotify(int state, HWND mainWindow, LPARAM lParam) {
  const auto* header = (const NMHDR*)lParam;
  // The cast to NMITEMACTIVATE is valid only after the code has been checked, as other
  // notifications carry other structures behind the same header. An activation on no item has
  // iItem -1, which PostShowStation drops.
  if (header && header->code == LVN_ITEMACTIVATE && m_hList && header->hwndFrom == m_hList) {
    PostShowStation(mainWindow, ((const NMITEMACTIVATE*)lParam)->iItem);
    return 1;
  }
  return CNVConsoleListView::OnNotify(state, mainWindow, lParam);
}

bool CNVConsoleViewMetarList::OnAction(HWND window, int* state) {
  if (!m_hList) return false;
  // The selection mark is -1 when there is none. The caller's state receives that value too, but
  // no message is posted for it.
  const int row = (int)SendMessageW(m_hList, LVM_GETSELECTIONMARK, 0, 0);
  if (state) *state = row;
  if (row >= 0) PostShowStation(window, row);
  return true;
}

// The second parameter is a list row, which is turned into a station index here. The message
// carries the view and the location's index in WPARAM and the station in LPARAM. It is posted
// rather than sent, so this call doesn't wait for the receiver while it holds the list lock.
void CNVConsoleViewMetarList::PostShowStation(HWND window, int row) const {
  CLocationListLock listLock;
  if (!m_pLocation || row < 0 || m_NV_Msg_LocationAndSelectedTabChanged == 0) return;
  const int station = (int)GetRowData(row);
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged,
               (WPARAM)PackState(NV_VIEW_METAR, m_pLocation->m_Index), (LPARAM)PackState(station, 1));
}

void CNVConsoleViewMetarList::DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT) {
  PaintRow(dc, (int)GetRowData(row), rect, daytime, m_nColumnWidths);
}

SharedString CNVConsoleViewMetarList::CellText(int index, int column) const {
  CLocationListLock listLock;
  SharedString text;
  if (!m_pLocation) return text;
  const CStationRecord* station = m_pLocation->GetStation(index);
  const CWeatherRecord* record = m_pLocation->GetStationRecord(index);
  if (!station || !record) return text;
  WCHAR buffer[QUANTITY_TEXT_SIZE] = {0};
  const int humidity = record->GetHumidity();
  switch (column) {
    case 5: return MetarTemperatureText(record->Temperature);
    case 6: return MetarTemperatureText(ComputeFeelsLikeTemperature(record->Temperature, record->WindSpeed, humidity));
    case 7:
      // The station's temperature is carried over from its own elevation to that of the location.
      // The location's elevation comes first in the call, the station's second.
      return MetarTemperatureText(AdjustTemperatureForElevation(
          record->Temperature, m_pLocation->GetWholeElevation(), (int)station->m_Elevation, humidity));
    case 8:
      return FromBuffer(record->Pressure.Format(buffer, UnitSettings().m_PressureUnits, -1,
                                                record->GetPressureTendency(), true));
    case 9: return FromBuffer(record->Visibility.Format(buffer, UnitSettings().m_DistanceUnits, -1, true));
    case 10: return FromBuffer(FormatHumidityText(*record, buffer, QUANTITY_TEXT_SIZE, false, false));
    case 11: {
      const CTemperatureValue dewPoint = record->GetDewPoint();
      // A rounded value of -99 still shows as a temperature, while -100 shows as "-".
      if (dewPoint.GetRounded(0) < kLowestDewPoint) return FromBuffer(u"-");
      return MetarTemperatureText(dewPoint);
    }
    case 12: return MetarLongitudeText(station->m_Longitude);
    // Latitude keeps its sign, as in "-33.946°", unlike the longitude column, which shows a
    // magnitude with a letter.
    case 13: text.Format(u"%3.3f\u00B0", (double)station->m_Latitude); return text;
    case 14:
      if (!station->IsDistanceKnown()) return FromBuffer(u"??");
      return DistanceText(station->m_Distance, DISTANCE_KM, UnitSettings().m_DistanceUnits, 0);
    case 15:
      if (!station->IsElevationKnown()) return FromBuffer(u"??");
      return DistanceText(station->m_Elevation, DISTANCE_METRES, UnitSettings().m_ElevationUnits, 0);
    default: return text;
  }
}

void CNVConsoleViewMetarList::PaintRow(HDC dc, int index, const RECT& rect, bool day,
                                       const int widths[kColumns]) {
  // Held for the whole row, because station and record are plain pointers into the location's
  // data. CellText takes the same lock again from within, so it has to allow nesting.
  CLocationListLock listLock;
  if (!m_pLocation || !dc) return;
  const CStationRecord* station = m_pLocation->GetStation(index);
  const CWeatherRecord* record = m_pLocation->GetStationRecord(index);
  if (!station || !record) return;
  CIconSet* icons = ListIcons();
  const int icon = icons ? icons->GetSize() : 0;
  const bool windy = record->IsExtremeWind();
  // The group scanners below get an empty text instead of a null pointer when the record has no
  // report.
  const LPCWSTR report = record->MetarText ? record->MetarText : u"";
  int left = rect.left;
  // The order in the loop's last part matters: the width of the column just painted is added
  // before c moves on. A break in the switch ends the cell, a return ends the row.
  for (int c = 0; c < kColumns; left += widths[c], ++c) {
    if (left > rect.right) return;
    // A column of 50 that starts at 100 has its cell from 102 to 148, which keeps neighbouring
    // texts apart.
    const RECT cell{left + 2, rect.top, left + widths[c] - 2, rect.bottom};
    switch (c) {
      case 0: {
        SharedString text = StationCellText(*station);
        RECT measure{0, 0, std::max<LONG>(cell.right - cell.left, 1), 1000};
        DrawTextW(dc, text.GetText(), -1, &measure, DT_CALCRECT | DT_WORDBREAK);
        // When code and name together wrap to more than the row's height, the name alone is shown.
        // A station without a name keeps its code, even if it is cut off.
        if (measure.bottom > cell.bottom - cell.top && !station->m_Name.IsEmpty()) text = station->m_Name;
        DrawCentredText(dc, text.GetText(), cell, 0);
        break;
      }
      case 1:
        DrawCentredText(dc, TimeText(record->Time).GetText(), cell, DT_CENTER);
        break;
      case 2:
      case 3: {
        MetarGroup group;
        int position = 0;
        // The weather column falls back to the first cloud group when the report has no weather
        // group; the cloud column looks for clouds straight away. Without either, icon and text
        // come from the record itself. Each cell scans from position 0 again.
        bool found = c == 2 && FindFirstWeatherGroup(report, windy, &group);
        if (!found) found = ScanMetarGroups(report, &position, c == 2 && windy, false, &group);
        if (icons) {
          icons->DrawIcon(dc, POINT{cell.left + (rect.bottom - rect.top) / 2, Middle(rect)},
                          found && group.icon ? group.icon : record->Icon, day, true, &record->Time,
                          false, 0, nullptr);
        }
        const RECT box{cell.left + icon + 4, cell.top, cell.right, cell.bottom};
        // With the widths from LayOutColumns, the later columns start even further right than this
        // text box, so ending the row here loses nothing.
        if (rect.right < box.left) return;
        // A group can be found and still have no text, shown by a textId of 0. The record's
        // condition text then stands in, and the cloud column leaves out the height line.
        const bool hasText = found && group.textId != 0;
        SharedString text = MetarConditionText(hasText ? group.textId : record->ConditionTextId, day);
        if (c == 3 && hasText) {
          CDistanceValue height;
          height.SetDisplayCap(0.0);
          (void)height.Set(group.heightFeet, DISTANCE_FEET);
          WCHAR feet[QUANTITY_TEXT_SIZE] = {0};
          height.FormatVisibility(feet, UnitSettings().m_ElevationUnits, 0, true);
          SharedString two;
          two.Format(u"%ls\n%ls", text.GetText(), feet);
          DrawCentredText(dc, two.GetText(), box, 0);
        } else {
          RECT at = box;
          DrawTextW(dc, text.GetText(), -1, &at, DT_SINGLELINE | DT_VCENTER);
        }
        break;
      }
      case 4: {
        DrawWindArrow(dc, icons, POINT{cell.left + icon / 2, Middle(rect)}, true, record->WindSpeed,
                      record->WindDirection, kLightWind, kStrongWind);
        RECT box{cell.left + icon + 2, cell.top + 2, cell.right, cell.bottom - 2};
        WCHAR speed[QUANTITY_TEXT_SIZE] = {0};
        record->WindSpeed.Format(speed, UnitSettings().m_SpeedUnits, -1, true);
        SharedString text;
        // A speed that rounds to 0 shows without a direction; from 1 on, the direction's text goes
        // in front of it.
        const bool withDirection = record->WindSpeed.GetRounded(0) >= 1;
        if (withDirection) {
          WCHAR direction[RECORD_TEXT_SIZE] = {0};
          record->GetWindDirectionText(direction);
          text.Format(u"%ls %ls", direction, speed);
        } else {
          text.Set(speed);
        }
        RECT line{0, 0, 0, 0};
        DrawTextW(dc, text.GetText(), -1, &line, DT_CALCRECT | DT_SINGLELINE);
        // At 96 DPI with a 32 pixel icon the column is 72 wide and the text box 34, so a text of
        // 58 wraps into direction over speed. In compact mode it stays on one line and is clipped
        // if it is too long.
        if (m_bCompact || !withDirection || line.right - line.left <= box.right - box.left) {
          DrawTextW(dc, text.GetText(), -1, &box, DT_SINGLELINE | DT_VCENTER);
        } else {
          DrawCentredText(dc, text.GetText(), box, 0);
        }
        break;
      }
      default: {
        RECT at = cell;
        const SharedString text = CellText(index, c);
        DrawTextW(dc, text.GetText(), -1, &at, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        break;
      }
    }
  }
}
