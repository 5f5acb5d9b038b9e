// The Forecasts view's ten display modes (the view's state): what each mode's menu item says and
// is, which columns it has, and what activating one of its rows opens. The view, its columns,
// its row painter and its sort order all read the mode through these.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

enum ForecastsMode {
  kForecastsToday = 0,
  kForecastsCurrent = 1,
  kForecastsCurrentDetails = 2,
  kForecastsTemperatures = 3,
  kForecastsPrecipitation = 4,
  kForecastsHumidity = 5,
  kForecastsIconTimeline = 6,
  kForecastsWind = 7,
  kForecastsSunTimes = 8,
  kForecastsTemperatureGraph = 9,
};

constexpr int kForecastsModes = 10;
// The list's columns: the location and at most twelve days, and one spare.
constexpr int kForecastsListColumns = 14;
// The day columns of the day modes.
constexpr int kForecastsDays = 12;
// Bars of at most this many locations go into the chart row.
constexpr int kForecastsChartSeries = 7;

// The mode's menu string, which is also its command id and the heading's subtitle; a mode
// outside 0-9 uses the current conditions' string.
[[nodiscard]] int ForecastsModeString(int mode);
// The mode of a menu command; -1 for a command that names no mode.
[[nodiscard]] int ForecastsModeOfCommand(int command);
// The view type and state that activating a row of the mode opens.
void ForecastsActivation(int mode, int* viewType, int* state);
// Modes whose rows show the local time under the location's name (all but 1 and 2).
[[nodiscard]] bool ForecastsShowsLocalTime(int mode);
// Modes with a chart row first (3-5).
[[nodiscard]] bool ForecastsHasChartRow(int mode);
// Modes with one column per day (3, 4, 5, 7, 8).
[[nodiscard]] bool ForecastsHasDayColumns(int mode);
// Modes drawn as one chart over twelve days (6 and 9).
[[nodiscard]] bool ForecastsIsGraphMode(int mode);
// The colour of chart series i (list item i + 1); the window text colour from series 7 on.
[[nodiscard]] COLORREF ForecastsSeriesColour(int series);
