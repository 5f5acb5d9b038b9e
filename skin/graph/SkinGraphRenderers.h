// The renderers of time charts: day and night bands with day names and hour ticks, daily
// temperature bars, curves of temperature, rain chance, humidity and pressure, and a row of
// weather icons. The skin's graph object chooses which of them run; each draws one part of the
// chart of a location's forecast between a start and an end time into a box.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CIconSet;
class CWeatherForecast;

// What every renderer is given. The span of the chart in hours is that of start to end; a span
// of 0 or less counts as one hour, so no record is placed by a division by zero.
struct SkinGraphArea {
  CWeatherForecast* location = nullptr;
  HDC dc = nullptr;
  RECT box{};
  SYSTEMTIME start{};
  SYSTEMTIME end{};
};

// Day and night need both the sunrise and the sunset of the start date; without them (polar
// day or night) the whole box takes the one colour the season gives.
void DrawDayNightBands(const SkinGraphArea& area, bool labels, COLORREF day, COLORREF night);
// Rounded Celsius bounds of the temperatures in the span; -99999 and 99999 when there is none.
void GetTemperatureRange(const SkinGraphArea& area, int& maximum, int& minimum);
void DrawTemperatureScale(const SkinGraphArea& area, int maximum, int minimum);
void DrawTemperatureGraph(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour);
void DrawCustomGraph(const SkinGraphArea& area, bool hourly, CIconSet* icons);
void DrawPercentGraph(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour);
void DrawPercentGraph2(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour);
void DrawPressureGraph(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour);
