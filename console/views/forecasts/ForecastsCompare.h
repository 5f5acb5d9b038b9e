// The Forecasts view's sort order: two rows compared by the clicked column in the display mode.
// Missing data sorts last in both directions; equal rows compare equal and the chart row stays
// first, so that the order is well defined whatever the list's sort does with equal rows.
#pragma once

#include "platform/base/types.h"

class CWeatherForecast;

struct ForecastsSortKey {
  int mode = 0;
  SYSTEMTIME reference{};
  // The sort parameter of the list: column + 1, negative for descending.
  LPARAM key = 0;
  // The view's ascending flag: modes 0 and 3 compare the highs while it is clear and the lows
  // while it is set, mode 8 the sunrises or the sunsets.
  bool ascending = false;
};

// 1 when A goes after B, -1 when before, 0 when they are equal or the column has no order. A
// null location is the chart row.
[[nodiscard]] int CompareForecastsRows(CWeatherForecast* a, CWeatherForecast* b, const ForecastsSortKey& sort);
