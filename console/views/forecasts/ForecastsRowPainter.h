// How one row of the Forecasts view looks: the location cell (name, and its local time in the
// modes that show it) and the cells of the display mode, or in the day-chart modes the chart
// row, which compares the first locations' days as coloured bars. It takes everything it needs
// as arguments and no list control, so the view's cached row bitmaps and the tests draw a row
// the same way.
#pragma once

#include <vector>

#include "console/views/forecasts/ForecastsModes.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CIconSet;
class CWeatherForecast;

struct ForecastsRowContext {
  int mode = kForecastsToday;
  SYSTEMTIME reference{};
  int columnWidths[kForecastsListColumns] = {};
  // The pixel height of the list's font: the bands of the current details are placed by it.
  int fontHeight = 0;
  // The icon set of the list's text size; no icons are drawn without one.
  CIconSet* icons = nullptr;
  // The row's list item index (the series colour of its name in the chart modes).
  int item = 0;
  bool focused = false;
  // The chart row's series in list order: the locations of list items 1 onward, at most seven.
  std::vector<CWeatherForecast*> charted;
};

// A location's row.
void DrawForecastsLocationRow(HDC dc, const ForecastsRowContext& context, CWeatherForecast& location,
                              const RECT& rect);
// The chart row: one bar per charted location in each day column.
void DrawForecastsChartRow(HDC dc, const ForecastsRowContext& context, const RECT& rect);
// The bar width of the chart row for the number of location rows.
[[nodiscard]] int ForecastsBarWidth(int locationRows);
// The left edge of each column from the row's left, by the column widths.
void ForecastsColumnEdges(const ForecastsRowContext& context, const RECT& rect, int edges[kForecastsListColumns + 1]);
