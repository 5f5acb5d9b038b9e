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

// The cell of each column of a row: column 0 from the row's left to its width less Sx(2), each
// next cell Sx(4) right of the previous one's right edge, as wide as its column less Sx(4).
void ForecastRowCells(const ForecastRowContext& context, const RECT& rect,
                      RECT cells[kForecastListColumns]);
