// The Forecasts view's column table per mode (see the header).
#include "console/views/forecasts/ForecastsColumns.h"

#include <algorithm>

#include "console/views/ConsoleViewDrawing.h"
#include "console/views/forecast/ForecastColumns.h"
#include "core/astronomy/SunTimes.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/time/Calendar.h"
#include "nvtexts/TextNames.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

constexpr LPCWSTR kSample = u"-112'C";
constexpr int kNoDcWidth = 48;

// The earlier of two times, field by field.
bool Earlier(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  // The fields run from year down to milliseconds, so the first difference decides: 31 January
  // comes before 1 February because the month is compared before the day. The day of the week is
  // left out, as it says nothing about order. Equal times give false.
  const WORD fa[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
  const WORD fb[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds};
  return std::lexicographical_compare(std::begin(fa), std::end(fa), std::begin(fb), std::end(fb));
}

std::u16string Header(int id) { return LoadLanguageString((UINT)id, u"").GetText(); }

// DT_CALCRECT makes DrawTextW size the rectangle instead of drawing. Without a DC the width is 0,
// so callers fall back on their minimum widths.
int TextWidth(HDC dc, const std::u16string& text) {
  RECT r{0, 0, 0, 0};
  if (!dc || text.empty()) return 0;
  (void)DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  return r.right - r.left;
}

// A value column: its header and the sample of a temperature, with margins.
int Measured(HDC dc, int headerId) {
  return dc ? MeasureColumnWidth(dc, kSample, headerId, u"") + ScaleX(8) : ScaleX(kNoDcWidth);
}

int LocationColumnWidth(HDC dc, const ForecastsLayoutInput& input) {
  int widest = ScaleX(50);
  for (CWeatherForecast* location : input.locations) {
    if (!location) continue;
    widest = std::max(widest, TextWidth(dc, location->m_CityName.GetText()) + ScaleX(10));
    widest = std::max(widest, TextWidth(dc, ForecastsLocalTimeText(*location)) + ScaleX(10));
  }
  // The cap is applied last and beats the minimum: in a view 240 wide a name needing 95 gets 80,
  // and in one 120 wide the column is 40 even though the minimum is 50 before scaling.
  return std::min(widest, input.viewWidth / 3);
}

// The width of a value column that takes what the others leave, less a scroll bar when the rows
// will not fit.
int RestWidth(const ForecastsLayoutInput& input, int used) {
  int rest = input.viewWidth - used;
  // Six rows of 40 need 240: in a view 200 high the scroll bar's width is taken off, in one
  // exactly 240 high it is not.
  if (input.items * input.rowHeight > input.viewHeight) rest -= GetSystemMetrics(SM_CXVSCROLL);
  return std::max(rest, 0);
}

int DayColumnWidth(HDC dc, const ForecastsLayoutInput& input) {
  switch (input.mode) {
    case kForecastsWind: return ScaleX(34);
    case kForecastsSunTimes: {
      SYSTEMTIME sample{};
      // The sample is a full date with two-digit hour and minute, formatted as the cells' times
      // are, so the width suits the time format in use.
      sample.wYear = 2000, sample.wMonth = 1, sample.wDay = 1, sample.wHour = 23, sample.wMinute = 23;
      WCHAR text[32] = {0};
      FormatForecastTime(sample, text, 32);
      return std::max(TextWidth(dc, text) + ScaleX(10), ScaleX(30));
    }
    default:
      // The chart row's bars fill the columns: more rows, wider days.
      if (input.items <= 5) return ScaleX(48);
      if (input.items == 6) return ScaleX(60);
      if (input.items == 7) return ScaleX(72);
      return ScaleX(84);
  }
}

}  // namespace

std::u16string ForecastsLocalTimeText(CWeatherForecast& location) {
  SYSTEMTIME there{};
  location.GetLocalTime(&there);
  SYSTEMTIME here{};
  GetLocalTime(&here);
  WCHAR time[32] = {0};
  FormatForecastTime(there, time, 32);
  std::u16string text = time;
  // Comparing the day of the month is enough to tell neighbouring dates apart, also across a
  // month's end (31 against 1).
  if (there.wDay != here.wDay) {
    WCHAR day[32] = {0};
    if (GetDayName(GetDayOfWeek(there.wYear, there.wMonth, there.wDay), day, 32, true)) {
      text += u" ";
      text += day;
    }
  }
  return text;
}

SYSTEMTIME ForecastsReferenceDate(int mode, const std::vector<CWeatherForecast*>& shown) {
  SYSTEMTIME reference{};
  if (ForecastsIsGraphMode(mode)) {
    GetSystemTime(&reference);
    return reference;
  }
  // The device's time keeps its hours while the locations' dates are cut to midnight. With the
  // device at 14:30 on the 10th, a location also on the 10th moves the reference to 00:00 that
  // day, one still on the 9th moves it to the 9th, and one on the 11th changes nothing.
  GetLocalTime(&reference);
  for (CWeatherForecast* location : shown) {
    if (!location) continue;
    SYSTEMTIME day{};
    location->GetLocalTime(&day);
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    if (Earlier(day, reference)) reference = day;
  }
  return reference;
}

std::vector<ForecastsColumn> LayoutForecastsColumns(HDC dc, const ForecastsLayoutInput& input) {
  std::vector<ForecastsColumn> columns;
  const int first = LocationColumnWidth(dc, input);
  columns.push_back({Header(kTextLocationHeader), first});
  const int iconColumn = ScaleX(60) + input.iconSize;
  switch (input.mode) {
    case kForecastsToday:
    case kForecastsCurrent: {
      // The value column is measured before anything is added, because the wide column to its left
      // gets what remains: 240 less 80 for the location and 50 for values leaves 110, before any
      // scroll bar.
      int values = Measured(dc, input.mode == kForecastsToday ? kTextTempColumn : kTextTemp);
      // Today's chance line is wider than any temperature: the column holds it whole.
      if (input.mode == kForecastsToday && dc) {
        const std::u16string chance = u"100% " + std::u16string(LoadLanguageString(kTextPrecip, u"").GetText());
        values = std::max(values, TextWidth(dc, chance) + ScaleX(8));
      }
      columns.push_back({Header(input.mode == kForecastsToday ? kTextForecastHeader : kTextCondition), RestWidth(input, first + values)});
      columns.push_back({Header(input.mode == kForecastsToday ? kTextTempColumn : kTextTemp), values});
      break;
    }
    case kForecastsCurrentDetails:
      columns.push_back({Header(kTextCondition), iconColumn});
      columns.push_back({Header(kTextTemp), Measured(dc, kTextTemp)});
      columns.push_back({Header(kTextWind), iconColumn});
      for (int id : {kTextHumidityHeader, kTextPressure, kTextVisibility}) columns.push_back({Header(id), Measured(dc, id)});
      break;
    case kForecastsIconTimeline:
    case kForecastsTemperatureGraph:
      // The chart modes use a single untitled column of fixed width, independent of the view's
      // width.
      columns.push_back({u"", ScaleX(500)});
      break;
    default: {
      const int width = DayColumnWidth(dc, input);
      // A copy is stepped day by day, and its weekday is worked out from the date, so the
      // reference's own day-of-week field is not used.
      SYSTEMTIME day = input.reference;
      for (int d = 0; d < kForecastsDays; ++d) {
        WCHAR name[32] = {0};
        (void)GetDayName(GetDayOfWeek(day.wYear, day.wMonth, day.wDay), name, 32, true);
        columns.push_back({name, width});
        AddToSystemTime(&day, 0, 0, 1, 0, 0, 0);
      }
      break;
    }
  }
  return columns;
}
