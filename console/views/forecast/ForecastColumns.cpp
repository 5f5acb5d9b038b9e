// Column widths of the Forecast view. Widths that depend on text are measured with the list's
// font (a header and a sample of the widest value the column shows), so a larger text size or a
// longer language text widens its column instead of clipping; the flexible column (condition in
// mode 0, wind in narrow details) takes whatever the others leave.
#include "console/views/forecast/ForecastColumns.h"

#include <algorithm>

#include "console/views/ConsoleViewDrawing.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/settings/UnitSettings.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/text/wtext.h"
#include "platform/window/screen.h"

namespace {

// A measured width, or the fallback when there is no DC to measure on.
int Measured(HDC dc, LPCWSTR sample, int headerId, int extra, int fallback) {
  if (!dc) return fallback;
  return MeasureColumnWidth(dc, sample, headerId, nullptr) + extra;
}

// The day column: a day name, or in hourly mode the longest time of day of the year.
int DateColumnWidth(HDC dc, int mode) {
  if (!dc) return ScaleX(35);
  WCHAR sample[64] = u"Wed";
  if (mode == kForecastHourly) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SYSTEMTIME late = {};
    late.wYear = now.wYear;
    late.wMonth = 12;
    late.wDay = 29;
    late.wHour = 23;
    late.wMinute = 59;
    late.wSecond = 59;
    FormatForecastTime(late, sample, 64);
  }
  return MeasureColumnWidth(dc, sample, kTextDate, nullptr) + ScaleX(2);
}

// The cell shows the value over its unit, so each is measured on its own: measured as one text
// the column took the room of both and starved the wind column beside it.
int PressureColumnWidth(HDC dc) {
  CPressureValue sample;
  sample.Set(1023.45, PRESSURE_HPA);
  const int unit = UnitSettings().m_PressureUnits;
  WCHAR value[QUANTITY_TEXT_SIZE];
  WCHAR unitText[QUANTITY_TEXT_SIZE] = u"";
  sample.Format(value, unit, -1, PRESSURE_TENDENCY_NONE, false);
  sample.GetUnitText(unitText, QUANTITY_TEXT_SIZE, unit);
  return std::max(Measured(dc, value, kTextPressure, ScaleX(8), ScaleX(50)),
                  Measured(dc, unitText, kTextPressure, ScaleX(8), ScaleX(50)));
}

// The wind cell's least width: its arrow, the wider of a direction and a speed beside it, and
// the cell's margins.
int TextWidth(HDC dc, LPCWSTR text) {
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, text, (int)wcslen(text), &size)) return 0;
  return size.cx;
}

int WindColumnMinimum(HDC dc) {
  if (!dc) return 0;
  CSpeedValue speed;
  speed.Set(99.0, UnitSettings().m_SpeedUnits);
  WCHAR text[QUANTITY_TEXT_SIZE];
  speed.Format(text, UnitSettings().m_SpeedUnits, 0, true);
  return ScaleX(30) + std::max(TextWidth(dc, text), TextWidth(dc, u"NNW")) + ScaleX(8);
}

// What a column that fills the rest may take: the view's width less the other columns and,
// when the rows overflow the view, the vertical scroll bar.
int RemainingWidth(const ForecastLayoutInput& input, const std::vector<ForecastColumn>& columns) {
  int rest = input.cacheWidth;
  for (const ForecastColumn& column : columns) rest -= column.width;
  if (input.rows * input.rowHeight > input.cacheHeight) rest -= GetSystemMetrics(SM_CXVSCROLL);
  return rest > 0 ? rest : 0;
}

// The temperature column also holds the precipitation line ("100% Precip."), which is wider
// than any temperature: measured on the temperature alone it was clipped on both sides.
int SummaryTemperatureWidth(HDC dc) {
  const int temperature = Measured(dc, u"-112'C", kTextTempColumn, ScaleX(8), ScaleX(60));
  if (!dc) return temperature;
  const SharedString word = LoadLanguageString(kTextPrecip, u"");
  WCHAR chance[96];
  swprintf(chance, 96, u"100%% %s", word.GetText());
  return std::max(temperature, Measured(dc, chance, kTextTempColumn, 0, 0));
}

void LayoutSummary(HDC dc, const ForecastLayoutInput& input, std::vector<ForecastColumn>& c) {
  ForecastColumn temperature{kTextTempColumn, SummaryTemperatureWidth(dc)};
  std::vector<ForecastColumn> others{c[0], temperature};
  c.push_back({kTextCondition, RemainingWidth(input, others)});
  c.push_back(temperature);
}

void LayoutDetailsNarrow(HDC dc, const ForecastLayoutInput& input, std::vector<ForecastColumn>& c) {
  c.push_back({kTextPrecip, Measured(dc, u"100%", kTextPrecip, 0, ScaleX(50))});
  c.push_back({kTextHumidityHeader, Measured(dc, u"100%", kTextHumidityHeader, 0, ScaleX(70))});
  ForecastColumn pressure{kTextPressure, input.hasPressure ? PressureColumnWidth(dc) : 0};
  std::vector<ForecastColumn> others = c;
  if (input.hasPressure) others.push_back(pressure);
  // On a narrow screen the rest can be too little for the wind's arrow and texts; the wind then
  // keeps its least width and the list scrolls sideways instead of hiding them.
  c.push_back({kTextWind, std::max(RemainingWidth(input, others), WindColumnMinimum(dc))});
  if (input.hasPressure) c.push_back(pressure);
}

void LayoutDetailsWide(HDC dc, const ForecastLayoutInput& input, std::vector<ForecastColumn>& c) {
  WCHAR pair[QUANTITY_TEXT_SIZE];
  CTemperatureValue high, low;
  high.Set(123.4, TEMPERATURE_CELSIUS);
  low.Set(-123.4, TEMPERATURE_CELSIUS);
  FormatHighLowTemperatures(high, low, pair);
  c.push_back({kTextCondition, ScaleX(80) + input.iconSize});
  c.push_back({kTextWind, ScaleX(70)});
  c.push_back({kTextTempLabel, Measured(dc, pair, kTextTempLabel, ScaleX(8), ScaleX(60))});
  c.push_back({kTextPrecip, Measured(dc, u"100%", kTextPrecip, ScaleX(8), ScaleX(50))});
  c.push_back({kTextHumidityHeader, Measured(dc, u"100%", kTextHumidityHeader, ScaleX(8), ScaleX(50))});
  if (input.hasPressure) c.push_back({kTextPressure, PressureColumnWidth(dc)});
}

void LayoutSunAndMoon(HDC dc, const ForecastLayoutInput& input, std::vector<ForecastColumn>& c) {
  const SharedString sample = LoadLanguageString(kTextTimeSample, u"23:59");
  c.push_back({kTextSun, ScreenDpi().highRes ? ScaleX(160) + ScaleX(4) : 164});
  c.push_back({kTextMoon, ScaleX(70) + ScaleX(8) + input.iconSize});
  c.push_back({kTextDay, Measured(dc, sample.GetText(), kTextDay, ScaleX(8), ScaleX(60))});
  c.push_back({kTextNight, Measured(dc, sample.GetText(), kTextNight, ScaleX(8), ScaleX(60))});
}

void LayoutHourly(HDC dc, const ForecastLayoutInput& input, std::vector<ForecastColumn>& c) {
  c.push_back({kTextCondition, input.iconSize + ScaleX(70)});
  c.push_back({kTextWind, ScaleX(100)});
  c.push_back({kTextTempLabel, Measured(dc, u"100'C", kTextTempLabel, ScaleX(8), ScaleX(50))});
  c.push_back({kTextFeelsLike, Measured(dc, u"100'C", kTextFeelsLike, ScaleX(8), ScaleX(50))});
  c.push_back({kTextHumidity, Measured(dc, u"100%", kTextHumidity, ScaleX(8), ScaleX(50))});
}

}  // namespace

int ForecastLayoutMode(int state) {
  return state >= kForecastDetails && state <= kForecastHourly ? state : kForecastSummary;
}

LCID ForecastDateLocale() {
  if (UnitSettings().m_DateFormat && GetLanguageId() != 0) return GetLanguageId();
  return (LCID)LOCALE_USER_DEFAULT;
}

void FormatForecastTime(const SYSTEMTIME& time, WCHAR* buffer, int length) {
  if (!buffer || length < 1) return;
  buffer[0] = 0;
  if (GetTimeFormatW(ForecastDateLocale(), TIME_NOSECONDS, &time, nullptr, buffer, length) <= 0) {
    buffer[0] = 0;
  }
}

std::vector<ForecastColumn> LayoutForecastColumns(HDC dc, const ForecastLayoutInput& input) {
  const int mode = ForecastLayoutMode(input.mode);
  std::vector<ForecastColumn> columns{{kTextDate, DateColumnWidth(dc, mode)}};
  switch (mode) {
    case kForecastDetails:
      if (input.detailsWide) {
        LayoutDetailsWide(dc, input, columns);
      } else {
        LayoutDetailsNarrow(dc, input, columns);
      }
      break;
    case kForecastSunAndMoon:
      LayoutSunAndMoon(dc, input, columns);
      break;
    case kForecastHourly:
      LayoutHourly(dc, input, columns);
      break;
    default:
      LayoutSummary(dc, input, columns);
      break;
  }
  return columns;
}
