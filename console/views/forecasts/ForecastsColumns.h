// The Forecasts view's columns for each display mode, worked out apart from the list control so
// that a mode's table can be checked on a memory DC: the location column (at most a third of the
// view), then the mode's value columns or its twelve day columns from the reference date, the
// first day every row is measured from.
#pragma once

#include <string>
#include <vector>

#include "console/views/forecasts/ForecastsModes.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CWeatherForecast;

struct ForecastsColumn {
  std::u16string header;
  int width = 0;
};

struct ForecastsLayoutInput {
  int mode = kForecastsToday;
  SYSTEMTIME reference{};
  std::vector<CWeatherForecast*> locations;  // the shown locations
  int viewWidth = 0;
  int viewHeight = 0;
  int items = 0;      // list items, the chart row included
  int rowHeight = 0;
  int iconSize = 0;   // pixel size of the icon set of the list's text size
};

// The first day of the day columns: in the chart modes 6 and 9 the UTC time now; otherwise the
// earliest of the device's local time and each shown location's own local date at midnight.
[[nodiscard]] SYSTEMTIME ForecastsReferenceDate(int mode, const std::vector<CWeatherForecast*>& shown);
// The columns laid out for the mode from column 0 on; their count is the active column count.
// The DC (with the list's font selected) measures; without one the fallback widths apply.
[[nodiscard]] std::vector<ForecastsColumn> LayoutForecastsColumns(HDC dc, const ForecastsLayoutInput& input);
// The second line of the location cell: the location's time of day, followed by its abbreviated
// day name when its day of the month is not the device's.
[[nodiscard]] std::u16string ForecastsLocalTimeText(CWeatherForecast& location);
