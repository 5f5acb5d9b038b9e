// How one row of the Forecasts view looks (see the header). A value the location does not have
// reads "-", so a gap never reads as a zero; a location without the source a mode needs shows
// only its name.
#include "console/views/forecasts/ForecastsRowPainter.h"

#include <algorithm>
#include <cstdio>

#include "console/views/ConsoleViewDrawing.h"
#include "console/views/NVConsoleView.h"
#include "console/views/forecast/ForecastColumns.h"
#include "console/views/forecast/ForecastRowPainter.h"
#include "console/views/forecasts/ForecastsColumns.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/WindArrow.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "skin/graph/SkinGraphRenderers.h"

namespace {

constexpr int kAlertMark = 161;
// How far the graph modes reach ahead of the current time.
constexpr int kTimelineDays = 11;
constexpr COLORREF kDayBand = RGB(204, 204, 255);
constexpr COLORREF kNightBand = RGB(153, 153, 153);
// Wind strengths (mph) at which the arrow turns from light to moderate and to strong.
constexpr float kLightWind = 12.7f;
constexpr float kStrongWind = 32.7f;

// DT_NOPREFIX keeps an ampersand in a city name as a character instead of turning it into an
// underline. The box is passed by value, so the caller's rectangle stays as it was.
void Text(HDC dc, LPCWSTR text, RECT box, UINT format) { DrawTextW(dc, text, -1, &box, format | DT_NOPREFIX); }

int Middle(const RECT& r) { return (r.top + r.bottom) / 2; }

// A temperature with its unit symbol, or "-".
std::u16string Temperature(const CTemperatureValue& value) {
  if (!value.IsValid()) return u"-";
  WCHAR text[QUANTITY_TEXT_SIZE] = {0};
  value.Format(text, UnitSettings().m_TemperatureUnits, 0, true, true);
  // Works on the text that Format has just put into the buffer, so it has to come after it.
  UseDegreeSign(text);
  return text;
}

// A day cell's temperature: a whole number without the unit, or "-".
std::u16string WholeTemperature(const CTemperatureValue& value) {
  if (!value.IsValid()) return u"-";
  WCHAR text[QUANTITY_TEXT_SIZE] = {0};
  // Rounds in the user's unit but leaves the symbol out, which keeps a pair such as "21/12" short
  // enough for a day cell.
  swprintf(text, QUANTITY_TEXT_SIZE, u"%d", value.GetRounded(UnitSettings().m_TemperatureUnits));
  return text;
}

// Combines the record's temperature, wind and humidity. A result that is not valid comes out as
// "-" through Temperature.
std::u16string FeelsLike(const CWeatherRecord& record) {
  return Temperature(ComputeFeelsLikeTemperature(record.Temperature, record.WindSpeed, record.GetHumidity()));
}

// The three text bands of a row after column 0.
struct Bands {
  // Upper and lower meet at the middle of the row, and full covers both, so a text centred in full
  // sits between the other two.
  RECT upper, lower, full;
};

// Splits a row or a cell into bands by its vertical middle; left and right are taken over
// unchanged. Callers that need another horizontal span narrow a band with Within.
Bands RowBands(int mode, const RECT& rect) {
  int top = rect.top + ScaleY(4), bottom = rect.bottom - ScaleY(4);
  // The today mode stacks three lines (high, low, chance of precipitation), so it uses the whole
  // height without a margin.
  if (mode == kForecastsToday) top = rect.top, bottom = rect.bottom;
  // Three centred lines need more room, so the bands reach past the row. For a row from 0 to 60 at
  // a scale of 1, the upper band is -3 to 30 and the lower 30 to 63, which centres the lines near
  // 13, 30 and 46.
  if (mode == kForecastsSunTimes) top = rect.top - ScaleY(3), bottom = rect.bottom + ScaleY(3);
  const int middle = Middle(rect);
  return Bands{RECT{rect.left, top, rect.right, middle}, RECT{rect.left, middle, rect.right, bottom},
               RECT{rect.left, top, rect.right, bottom}};
}

RECT Within(const RECT& band, int left, int right) { return RECT{left, band.top, right, band.bottom}; }

// Draws column 0: the name in the upper half and, in the modes that show it, the local time in the
// lower half.
void DrawLocationCell(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const RECT& rect,
                      int right) {
  COLORREF previous = 0;
  // In the chart modes the name takes the colour of its bars, which makes it the chart's legend. A
  // focused row keeps the text colour already set in the device context.
  const bool coloured = ForecastsHasChartRow(context.mode) && !context.focused;
  // Item 0 is the chart row, so item 1 has series 0. From item 8 on the series has no bars, and
  // the name gets the window text colour.
  if (coloured) previous = SetTextColor(dc, ForecastsSeriesColour(context.item - 1));
  const int middle = Middle(rect);
  Text(dc, location.m_CityName.GetText(), RECT{rect.left, rect.top + ScaleY(4), right, middle},
       DT_CENTER | DT_WORDBREAK);
  if (ForecastsShowsLocalTime(context.mode)) {
    const std::u16string time = ForecastsLocalTimeText(location);
    Text(dc, time.c_str(), RECT{rect.left, middle, right, rect.bottom - ScaleY(4)},
         DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
  // The cells drawn next use the same device context, so the series colour must not stay in it.
  if (coloured) SetTextColor(dc, previous);
}

// Asks three sources in turn and stops at the first that has something: the current message, the
// forecast message, then the general alert message. The same string is reused for the last query.
bool HasAlert(CWeatherForecast& location) {
  SharedString text;
  location.GetAlertCurrentMsg(text, -1, nullptr, -1);
  if (!text.IsEmpty() || location.IsAlertForecastMsgValid()) return true;
  location.GetAlertMsg(text, -1);
  return !text.IsEmpty();
}

void DrawToday(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const RECT& rect,
               const int* edges) {
  // Without a forecast source the row shows only its location cell, which is already drawn by now.
  if (location.m_ForecastSource == 0) return;
  // A local copy, because the context is const and the list search takes a pointer to the date.
  SYSTEMTIME reference = context.reference;
  const CWeatherRecord* record = location.m_ForecastList.FindFirstDay(&reference);
  if (!record) return;
  const RECT cell{edges[1], rect.top, edges[2], rect.bottom};
  DrawForecastConditionCell(dc, context.icons, *record, cell, true, false, true);
  if (HasAlert(location)) {
    // The mark is centred in a space as wide as the icon, but at least 30 scaled units. A 48 pixel
    // icon puts it 24 pixels from the cell's left edge; without an icon set the minimum decides.
    const int space = std::max(context.icons ? context.icons->GetSize() : 0, ScaleX(30));
    (void)DrawResourceImageAt(dc, cell.left + space / 2, Middle(rect), kAlertMark, true, 0);
  }
  const Bands bands = RowBands(context.mode, rect);
  const int left = edges[2] + ScaleX(4), right = edges[3];
  // The high is set at the top of the row, the low in its middle and the chance at its bottom, so
  // the three lines do not depend on each other's height.
  Text(dc, Temperature(record->TempHigh).c_str(), Within(bands.upper, left, right), DT_SINGLELINE | DT_CENTER);
  Text(dc, Temperature(record->TempLow).c_str(), Within(bands.full, left, right),
       DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // Only a negative chance means there is none to show; a chance of 0 is drawn as "0%".
  if (record->PrecipitationChance >= 0) {
    WCHAR text[96] = {0};
    swprintf(text, 96, u"%d%% %s", record->PrecipitationChance, LoadLanguageString(kTextPrecip, u"").GetText());
    Text(dc, text, Within(bands.lower, left, right), DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
  }
}

const CWeatherRecord* CurrentRecord(CWeatherForecast& location) {
  // Checked before the conditions are fetched, so a location without this source shows only its
  // name, and the sort order treats it as missing in the same way.
  if (location.m_CurrentConditionsSource == 0) return nullptr;
  return location.GetCurrentConditions();
}

// Two text lines beside the condition cell: the measured temperature above and the feels-like
// temperature below. The day flag is worked out once per row by the caller.
void DrawCurrent(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const RECT& rect,
                 const int* edges, bool day) {
  const CWeatherRecord* record = CurrentRecord(location);
  if (!record) return;
  DrawForecastConditionCell(dc, context.icons, *record, RECT{edges[1], rect.top, edges[2], rect.bottom}, day, false,
                            true);
  const Bands bands = RowBands(context.mode, rect);
  const int left = edges[2] + ScaleX(4), right = edges[3];
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  Text(dc, Temperature(record->Temperature).c_str(), Within(bands.upper, left, right), format);
  Text(dc, FeelsLike(*record).c_str(), Within(bands.lower, left, right), format);
}

// Columns 2, 4, 5 and 6 each hold two stacked lines, column 1 the conditions and column 3 the
// wind. Values the record lacks read "-", so the columns stay aligned from row to row.
void DrawCurrentDetails(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const RECT& rect,
                        const int* edges, bool day) {
  const CWeatherRecord* record = CurrentRecord(location);
  if (!record) return;
  DrawForecastConditionCell(dc, context.icons, *record, RECT{edges[1], rect.top, edges[2], rect.bottom}, day, false,
                            false);
  const int middle = Middle(rect);
  // Each line gets one and a half font heights on its side of the middle, whatever the row height.
  // With a font height of 16 and the middle at 100, the first line's box runs from 76 to 100 and
  // the second's from 100 to 124.
  const int reach = (int)(1.5 * context.fontHeight);
  auto first = [&](int column) { return RECT{edges[column] + ScaleX(4), middle - reach, edges[column + 1], middle}; };
  auto second = [&](int column) { return RECT{edges[column] + ScaleX(4), middle, edges[column + 1], middle + reach}; };
  const UINT format = DT_SINGLELINE | DT_CENTER;
  Text(dc, Temperature(record->Temperature).c_str(), first(2), format);
  Text(dc, FeelsLike(*record).c_str(), second(2), format);
  DrawForecastWindCell(dc, context.icons, context.fontHeight, *record,
                       RECT{edges[3] + ScaleX(4), rect.top, edges[4], rect.bottom});
  WCHAR text[QUANTITY_TEXT_SIZE] = u"-";
  // The buffer already holds "-", which stays when the humidity is negative.
  if (record->GetHumidity() >= 0) swprintf(text, QUANTITY_TEXT_SIZE, u"%d%%", record->GetHumidity());
  Text(dc, text, first(4), format);
  const CTemperatureValue dewPoint = record->GetDewPoint();
  // The limit is tested in Celsius so that it does not move with the user's unit. A dew point that
  // rounds below -99 is shown as "-".
  const bool dew = dewPoint.IsValid() && dewPoint.GetRounded(TEMPERATURE_CELSIUS) >= -99;
  // The temporary string lives until the call ends, so its pointer is still good while the text is
  // drawn.
  Text(dc, dew ? Temperature(dewPoint).c_str() : u"-", second(4), format);
  // Value and unit both start as dashes, so a missing pressure never appears beside a unit.
  WCHAR value[QUANTITY_TEXT_SIZE] = u"-", unit[QUANTITY_TEXT_SIZE] = u"-";
  if (record->Pressure.IsValid()) {
    record->Pressure.Format(value, UnitSettings().m_PressureUnits, -1, record->GetPressureTendency(), false);
    record->Pressure.GetUnitText(unit, QUANTITY_TEXT_SIZE, UnitSettings().m_PressureUnits);
  }
  Text(dc, value, first(5), format);
  Text(dc, unit, second(5), format);
  // The buffers still hold the pressure texts. Without this reset a record without visibility
  // would repeat them in the next column.
  wcscpy(value, u"-");
  wcscpy(unit, u"-");
  if (record->Visibility.IsValid()) {
    record->Visibility.FormatLong(value, UnitSettings().m_DistanceUnits, -1, false);
    record->Visibility.GetUnitText(unit, QUANTITY_TEXT_SIZE, UnitSettings().m_DistanceUnits);
  }
  Text(dc, value, first(6), format);
  Text(dc, unit, second(6), format);
}

// Draws one continuous chart across everything right of the location column, ignoring the separate
// day columns. The background goes down first, then either the icon strip or the temperature
// curve.
void DrawGraph(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const RECT& rect,
               const int* edges) {
  SkinGraphArea area;
  area.location = &location;
  area.dc = dc;
  area.box = RECT{edges[1], rect.top, rect.right, rect.bottom};
  // The span starts at the present moment in UTC, not at the reference date that the day columns
  // use.
  GetSystemTime(&area.start);
  area.end = area.start;
  AddToSystemTime(&area.end, 0, 0, kTimelineDays, 0, 0, 0);
  DrawScaledRectangle(dc, area.box, RGB(0, 0, 0));
  // Has to come before the graph, which is drawn over the bands.
  DrawDayNightBands(area, true, kDayBand, kNightBand);
  if (context.mode == kForecastsIconTimeline) {
    const int size = context.icons ? context.icons->GetSize() : 0;
    SkinGraphArea strip = area;
    // The strip is one icon high but never taller than the row. Without an icon set the size is 0
    // and the strip has no height.
    strip.box.bottom = std::min<LONG>(strip.box.top + size, strip.box.bottom);
    DrawCustomGraph(strip, false, context.icons);
    return;
  }
  int maximum = 0, minimum = 0;
  // The range is found once and handed to both the scale and the curve, so that the labels and the
  // line agree.
  GetTemperatureRange(area, maximum, minimum);
  SkinGraphArea curve = area;
  // Scale and curve share this shortened box; shortening it for only one of them would shift the
  // line against its labels.
  curve.box.bottom -= ScaleY(10);
  DrawTemperatureScale(curve, maximum, minimum);
  DrawTemperatureGraph(curve, maximum, minimum, RGB(0, 0, 0));
}

// Sunrise, solar noon and sunset go one under the other, using the upper, full and lower bands.
void DrawSunTimes(HDC dc, CWeatherForecast& location, const CWeatherRecord& record, const Bands& bands) {
  if (!location.HasPositionAndTimeZone()) return;
  // Stores the times for this record's day in the location, overwriting those of the day drawn
  // before. They must therefore be read before the next cell is drawn.
  location.CalculateSunTimesFor(record);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_RIGHT;
  const std::pair<const SYSTEMTIME*, const RECT*> times[] = {
      {&location.m_Sunrise, &bands.upper}, {&location.m_SolarNoon, &bands.full}, {&location.m_Sunset, &bands.lower}};
  for (const auto& [time, band] : times) {
    WCHAR text[32] = u"-";
    // A year of 0 stands for a time that does not occur or is not known, and leaves the "-" in
    // place.
    if (time->wYear != 0) FormatForecastTime(*time, text, 32);
    Text(dc, text, *band, format);
  }
}

// Draws one day of one location. DrawDays has already decided that the day belongs in this column,
// so only the contents depend on the mode here.
void DrawDayCell(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const CWeatherRecord& record,
                 const RECT& cell) {
  const Bands bands = RowBands(context.mode, cell);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  const std::u16string highLow = WholeTemperature(record.TempHigh) + u"/" + WholeTemperature(record.TempLow);
  switch (context.mode) {
    case kForecastsTemperatures: {
      CFontHolder bold(dc, -9, FW_BOLD, nullptr, 0, false, false);
      Text(dc, WholeTemperature(record.TempHigh).c_str(), bands.upper, format);
      Text(dc, WholeTemperature(record.TempLow).c_str(), bands.lower, format);
      break;
    }
    case kForecastsPrecipitation:
    case kForecastsHumidity: {
      Text(dc, highLow.c_str(), bands.upper, format);
      const int value = context.mode == kForecastsPrecipitation ? record.PrecipitationChance : record.GetHumidity();
      // As in the today mode, 0 is a real percentage and a negative value leaves the line out.
      if (value >= 0) {
        // Created after the high/low line is drawn and gone at the end of the block, so only the
        // percentage is drawn while this font exists.
        CFontHolder bold(dc, -9, FW_BOLD, nullptr, 0, false, false);
        WCHAR text[16] = {0};
        swprintf(text, 16, u"%d%%", value);
        Text(dc, text, bands.lower, format);
      }
      break;
    }
    case kForecastsWind:
      (void)DrawWindArrow(dc, context.icons, POINT{(cell.left + cell.right) / 2, Middle(cell)}, true, record.WindSpeed,
                          record.WindDirection, kLightWind, kStrongWind);
      break;
    case kForecastsSunTimes: DrawSunTimes(dc, location, record, bands); break;
    default: break;
  }
}

// The day cells: the first record on or after the reference date goes into the column of its
// day, each next record into the next column; a record dated before the reference or before the
// location's own date leaves its column empty.
void DrawDays(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location, const RECT& rect,
              const int* edges) {
  SYSTEMTIME reference = context.reference;
  SYSTEMTIME today{};
  // The reference date is shared by all rows, while a location's own date can already be a day
  // further on. Both are needed to tell which days are over.
  location.GetLocalTime(&today);
  CWeatherRecordList& list = location.m_ForecastList;
  CWeatherRecord* record = list.FindFirstDay(&reference);
  // The offset gives the starting column: a first record two days after the reference goes into
  // column 3, and columns 1 and 2 stay empty. Without a record the column starts at 13, which the
  // loop condition rejects.
  int column = record ? 1 + DiffDays(&record->Time, &reference) : kForecastsDays + 1;
  for (; record && column >= 1 && column <= kForecastsDays; record = list.GetNextDay(1, &reference)) {
    if (!record->IsValid()) continue;
    const bool early = DiffDays(&record->Time, &reference) < 0 || DiffDays(&record->Time, &today) < 0;
    // A day that is over is not drawn, but its column is still used up below, so later days keep
    // their places.
    if (!early) DrawDayCell(dc, context, location, *record, RECT{edges[column], rect.top, edges[column + 1], rect.bottom});
    ++column;
  }
}

}  // namespace

// Adds the widths up from the row's left edge: left 10 with widths 100, 40, 40 gives 10, 110, 150,
// 190. Column i lies between edges i and i + 1, which is why there is one edge more than columns.
void ForecastsColumnEdges(const ForecastsRowContext& context, const RECT& rect, int edges[kForecastsListColumns + 1]) {
  edges[0] = rect.left;
  for (int i = 0; i < kForecastsListColumns; ++i) edges[i + 1] = edges[i] + context.columnWidths[i];
}

void DrawForecastsLocationRow(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location,
                              const RECT& rect) {
  WaitCursorGuard cursor(true);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  // Without a position and time zone, day or night cannot be worked out, and the day form is used.
  bool day = true;
  if (location.HasPositionAndTimeZone()) {
    // IsDaytime is asked only after the sun times for this moment have been calculated. Drawing
    // the sun times mode later replaces them, so the answer is kept in a local.
    location.CalculateSunTimesAt(&now);
    day = location.IsDaytime(&now);
  }
  int edges[kForecastsListColumns + 1];
  ForecastsColumnEdges(context, rect, edges);
  // Drawn for each mode and before any mode's cells, so the name is there even when a mode's
  // source is missing.
  DrawLocationCell(dc, context, location, rect, edges[1]);
  COLORREF previous = 0;
  const bool graph = ForecastsIsGraphMode(context.mode);
  // Chart text takes the window text colour whatever colour the row came with; it is put back
  // after the drawing.
  if (graph) previous = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  switch (context.mode) {
    case kForecastsToday: DrawToday(dc, context, location, rect, edges); break;
    case kForecastsCurrent: DrawCurrent(dc, context, location, rect, edges, day); break;
    case kForecastsCurrentDetails: DrawCurrentDetails(dc, context, location, rect, edges, day); break;
    case kForecastsIconTimeline:
    case kForecastsTemperatureGraph: DrawGraph(dc, context, location, rect, edges); break;
    default:
      // A mode outside the table has no day columns, so such a row shows its location cell alone.
      if (ForecastsHasDayColumns(context.mode)) DrawDays(dc, context, location, rect, edges);
      break;
  }
  if (graph) SetTextColor(dc, previous);
}

// The fewer the locations, the wider the bars: 48 scaled units for one, 24 for two, 16 for three,
// 12 from four on. Up to four locations the group is thus 48 wide; seven take 84.
int ForecastsBarWidth(int locationRows) {
  const int s = std::min(locationRows, kForecastsChartSeries - 1);
  if (s < 0) return ScaleX(12);
  if (s <= 1) return ScaleX(48);
  if (s == 2) return ScaleX(24);
  if (s == 3) return ScaleX(16);
  return ScaleX(12);
}

void DrawForecastsChartRow(HDC dc, const ForecastsRowContext& context, const RECT& rect) {
  if (!ForecastsHasChartRow(context.mode)) return;
  // Bars beyond the seventh location would have no colour of their own.
  const int series = std::min<int>((int)context.charted.size(), kForecastsChartSeries);
  const int bar = ForecastsBarWidth(series);
  // The percentage modes use a fixed scale from 0 to 100, so bar heights can be compared between
  // views. Only temperatures fit the scale to the data.
  double maximum = 100.0, minimum = 0.0;
  if (context.mode == kForecastsTemperatures) {
    // The start values lie the wrong way round on purpose: any real reading replaces them, and if
    // they are still crossed afterwards, there was nothing to scale by.
    int highest = -1000, lowest = 1000;
    for (int i = 0; i < series; ++i) {
      CWeatherRecordList& list = context.charted[(size_t)i]->m_ForecastList;
      // Each location's walk starts from a fresh copy of the reference date.
      SYSTEMTIME reference = context.reference;
      for (CWeatherRecord* r = list.FindFirstDay(&reference); r; r = list.GetNextDay(1, &reference)) {
        // The scan takes in all records the walk returns, not just those that fit the twelve
        // columns.
        if (r->TempHigh.IsValid()) highest = std::max(highest, r->TempHigh.GetRounded(TEMPERATURE_CELSIUS));
        if (r->TempLow.IsValid()) lowest = std::min(lowest, r->TempLow.GetRounded(TEMPERATURE_CELSIUS));
      }
    }
    if (highest < lowest) return;  // no temperature at all
    // One and the same temperature everywhere would make the range 0, and the scale below divides
    // by it.
    if (highest == lowest) highest = lowest + 1;
    maximum = highest, minimum = lowest;
  }
  // Pixels per unit. A row 100 pixels high with temperatures from -5 to 20 gives 4 pixels per
  // degree, so a day from 10 to 20 runs from 60 to 100 pixels above the baseline.
  const double scale = (rect.bottom - rect.top) / (maximum - minimum);
  const int baseline = rect.bottom + 1;
  int edges[kForecastsListColumns + 1];
  ForecastsColumnEdges(context, rect, edges);
  for (int i = 0; i < series; ++i) {
    // Dereferenced without a check: the caller must put only existing locations into the list and
    // keep them alive during the drawing.
    CWeatherForecast& location = *context.charted[(size_t)i];
    // One brush serves all bars of a location and is deleted after its last day. The early returns
    // come before this loop, so none of them leaves a brush behind.
    HBRUSH brush = CreateSolidBrush(ForecastsSeriesColour(i));
    SYSTEMTIME reference = context.reference;
    SYSTEMTIME today{};
    location.GetLocalTime(&today);
    CWeatherRecordList& list = location.m_ForecastList;
    int column = 1;
    for (CWeatherRecord* r = list.FindFirstDay(&reference); r && column <= kForecastsDays;
         r = list.GetNextDay(1, &reference), ++column) {
      // The column advances in the loop header, so a skipped record still uses up its place.
      if (!r->IsValid() || DiffDays(&r->Time, &today) < 0) continue;
      int top = 0, bottom = baseline;
      if (context.mode == kForecastsTemperatures) {
        // A temperature bar spans from low to high and needs both ends.
        if (!r->TempHigh.IsValid() || !r->TempLow.IsValid()) continue;
        top = baseline - (int)((r->TempHigh.GetRounded(TEMPERATURE_CELSIUS) - minimum) * scale);
        bottom = baseline - (int)((r->TempLow.GetRounded(TEMPERATURE_CELSIUS) - minimum) * scale);
      } else {
        const int value = context.mode == kForecastsPrecipitation ? r->PrecipitationChance : r->GetHumidity();
        // A negative value is missing and gets no bar, while 0 still shows as a line one pixel
        // high.
        if (value < 0) continue;
        // In a row 200 pixels high the scale is 2, so 40% makes a bar of 80 pixels.
        top = baseline - (int)(value * scale);
      }
      // A day whose high and low meet still shows as a line.
      bottom = std::max(bottom, top + 1);
      const int left = edges[column] + bar * i;
      // One pixel narrower than its slot, which leaves a gap between neighbours. With a bar width
      // of 16, the third series covers 32 to 47 from the column's left edge.
      RECT box{left, top, left + bar - 1, bottom};
      FillRect(dc, &box, brush);
    }
    DeleteObject(brush);
  }
}
