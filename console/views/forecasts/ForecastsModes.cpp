// The Forecasts view's mode table.
#include "console/views/forecasts/ForecastsModes.h"

#include "console/views/NVConsoleView.h"
#include "core/signalling/Verify.h"
#include "nvtexts/TextNames.h"
#include "platform/window/window.h"

namespace {

// One mode's entry: its menu string, and the view type and state that an activated row opens.
struct ModeRow {
  int menuString;
  int viewType;
  int state;
};

// Indexed directly by mode, so the order must match ForecastsMode. The menu strings must also
// differ from one another, because the reverse lookup stops at the first match.
constexpr ModeRow kModes[kForecastsModes] = {
    {kTextTodayForecast, NV_VIEW_FORECAST, 1}, {kTextModeCurrentConditions, NV_VIEW_CUSTOM, 0},   {kTextCurrentDetails, NV_VIEW_CUSTOM, 1},
    {kTextTemperatures, NV_VIEW_FORECAST, 0}, {kTextPrecipitation, NV_VIEW_FORECAST, 0}, {kTextHumidity, NV_VIEW_FORECAST, 0},
    {kTextIconTimeline, NV_VIEW_FORECAST, 0}, {kTextModeWind, NV_VIEW_FORECAST, 1}, {kTextSunTimes, NV_VIEW_FORECAST, 2},
    {kTextTemperatureGraph, NV_VIEW_FORECAST, 0},
};

constexpr COLORREF kSeriesColours[kForecastsChartSeries] = {
    RGB(28, 99, 161),   RGB(47, 160, 28),  RGB(204, 67, 25), RGB(235, 206, 15),
    RGB(254, 162, 232), RGB(122, 70, 242), RGB(255, 153, 51),
};

bool IsMode(int mode) { return mode >= 0 && mode < kForecastsModes; }

}  // namespace

int ForecastsModeString(int mode) { return IsMode(mode) ? kModes[mode].menuString : kModes[kForecastsCurrent].menuString; }

int ForecastsModeOfCommand(int command) {
  // The string id doubles as the command id, so the table is searched backwards from string to
  // mode.
  for (int mode = 0; mode < kForecastsModes; ++mode) {
    if (kModes[mode].menuString == command) return mode;
  }
  return -1;
}

void ForecastsActivation(int mode, int* viewType, int* state) {
  // Both outputs are written unconditionally, so a caller has to pass both even if it needs one.
  NV_VERIFY(viewType && state);
  // A mode outside the table opens what the current conditions mode opens.
  const ModeRow& row = kModes[IsMode(mode) ? mode : kForecastsCurrent];
  *viewType = row.viewType;
  *state = row.state;
}

bool ForecastsShowsLocalTime(int mode) { return mode != kForecastsCurrent && mode != kForecastsCurrentDetails; }

// Relies on modes 3, 4 and 5 staying next to one another in the enum.
bool ForecastsHasChartRow(int mode) { return mode >= kForecastsTemperatures && mode <= kForecastsHumidity; }

bool ForecastsHasDayColumns(int mode) {
  return ForecastsHasChartRow(mode) || mode == kForecastsWind || mode == kForecastsSunTimes;
}

bool ForecastsIsGraphMode(int mode) { return mode == kForecastsIconTimeline || mode == kForecastsTemperatureGraph; }

COLORREF ForecastsSeriesColour(int series) {
  // The range check lets callers pass any list position without reading past the table.
  return series >= 0 && series < kForecastsChartSeries ? kSeriesColours[series] : GetSysColor(COLOR_WINDOWTEXT);
}
