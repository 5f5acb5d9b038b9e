// The Forecast view's row painter: one forecast day (or hour) drawn into a row's rectangle, cell
// by cell, as the display mode asks. It takes everything it needs as arguments (the record, the
// location, the column widths, the icon set) and no list control, so the shell's cached row
// bitmaps and the tests draw a row the same way.
#pragma once

#include "console/views/forecast/ForecastColumns.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CIconSet;
class CWeatherForecast;
class CWeatherRecord;

struct ForecastRowContext {
  int mode = kForecastSummary;
  bool detailsWide = false;
  bool hasPressure = false;
  int columnWidths[kForecastListColumns] = {};
  // The pixel height of the list's font: the two-line cells are placed by it.
  int fontHeight = 0;
  CWeatherForecast* location = nullptr;
  // The icon set of the list's text size; no icons are drawn without one.
  CIconSet* icons = nullptr;
};

// Paints the record's row; a missing or implausible record paints nothing.
void DrawForecastRow(HDC dc, const ForecastRowContext& context, const CWeatherRecord* record,
                     const RECT& rect, bool daytimeNow);

// Cells the all-locations Forecasts view draws as this view does.
// The weather icon and the condition text beside it (hourly: the icon in a square as high as the
// row, the text under the icon's middle); wind draws the wind on the icon.
void DrawForecastConditionCell(HDC dc, CIconSet* icons, const CWeatherRecord& record, const RECT& cell,
                               bool day, bool hourly, bool wind);
// The wind arrow over its compass at the left, direction above speed right of them, each in a
// band of 1.5 font heights around the cell's middle.
void DrawForecastWindCell(HDC dc, CIconSet* icons, int fontHeight, const CWeatherRecord& record, RECT cell);
// The pressure with its tendency above its unit, "-" without a pressure.
void DrawForecastPressureCell(HDC dc, int fontHeight, const CWeatherRecord& record, const RECT& cell);

// The cell of each column of a row: column 0 from the row's left to its width less Sx(2), each
// next cell Sx(4) right of the previous one's right edge, as wide as its column less Sx(4).
void ForecastRowCells(const ForecastRowContext& context, const RECT& rect,
                      RECT cells[kForecastListColumns]);
