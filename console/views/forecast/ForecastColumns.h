// The Forecast view's columns for each display mode: which header each column carries and how
// wide it is, worked out apart from the list control so that a mode's table can be checked on a
// memory DC (or with no DC at all, when the fixed fallback widths apply).
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/locale/locale.h"

// The list has ten columns; the columns a mode does not use keep width 0.
constexpr int kForecastListColumns = 10;

// The display modes, the view state of the Forecast view.
enum ForecastMode {
  kForecastSummary = 0,
  kForecastDetails = 1,
  kForecastSunAndMoon = 2,
  kForecastHourly = 3,
};

struct ForecastColumn {
  int headerId;  // language string of the header
  int width;
};

struct ForecastLayoutInput {
  int mode = kForecastSummary;
  bool detailsWide = false;
  bool hasPressure = false;
  int rows = 0;
  int rowHeight = 0;
  int cacheWidth = 0;
  int cacheHeight = 0;
  int iconSize = 0;  // pixel size of the icon set of the list's text size
};

// The columns laid out for the mode, from column 0 on, in column order; their count is the
// number of columns the user may resize. The DC (with the list's font selected) measures the
// headers and samples; without one the fixed widths are used.
[[nodiscard]] std::vector<ForecastColumn> LayoutForecastColumns(HDC dc,
                                                                const ForecastLayoutInput& input);

// The mode a state stands for when columns are laid out: any state other than 1 to 3 is mode 0.
[[nodiscard]] int ForecastLayoutMode(int state);

// The time of day without seconds in the locale of date texts (the language's when the unit
// settings ask for it): the bottom line of an hourly row and the sample of the date column.
void FormatForecastTime(const SYSTEMTIME& time, WCHAR* buffer, int length);
// The locale of the date texts of the view.
[[nodiscard]] LCID ForecastDateLocale();
