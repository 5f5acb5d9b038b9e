// The update-status icon of the console and the home-screen item: which icon a location's update
// state calls for is the location's business, so the icon is drawn here, above the graphics
// library that holds the icon files and pictures.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CWeatherForecast;

// Draws the update-status icon centred in the rectangle: kind 1 the running icon, kind 2 none,
// any other the icon of the location's update state (up to date without a location).
void DrawUpdateStatusIcon(HDC dc, CWeatherForecast* location, int kind, const RECT* rect);
