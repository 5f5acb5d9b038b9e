// One location's panel as the item shows it: the skin drawn for the location, the line with the
// time of its last download, and the row (or columns) of its map icons, each tappable. The panel
// builder draws through these into the cached panel; nothing here touches a window.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"

class CTouchTargetList;
class CWeatherForecast;

// Lays out the tab bar and the panel in the area, adds the whole-panel target (the console at
// the location) and draws the location. *tabBar receives the tab bar's rectangle when the
// options draw tabs. Call with touch and the panels locked. The bottom of what was drawn.
int ComposeLocationPanel(HDC dc, const RECT& area, int location, std::optional<RECT>* tabBar,
                         CTouchTargetList* targets);
// Draws one location into the rectangle; the bottom of what was drawn. A skin without a height
// of its own is drawn whole, as far down as the item could grow for it, and measured (the item's
// height follows it); the DC shows down to visibleBottom (-1: the rectangle's bottom). The
// last-update line goes in a row of its own under all the skin drew.
int DisplaySinglePanelTodayScreen(CWeatherForecast* location, HDC dc, const RECT& rect, CTouchTargetList* targets,
                                  int visibleBottom = -1);
// Map icons of the location, size pixels square (the base options' icon size), from x on between
// top and bottom; the x after the last icon drawn.
int DrawMapIcons(HDC dc, int x, int top, int bottom, int size, CWeatherForecast* location, LPCWSTR cacheFolder,
                 CTouchTargetList* targets);
// The last-update line for a latest download time and a download result.
[[nodiscard]] std::u16string LastUpdateLine(const SYSTEMTIME& latestUtc, int result);
// The text flags of the line for the alignment option.
[[nodiscard]] UINT LastUpdateTextFlags(DWORD alignment);
// Draws the line for the location (result -1: its own stored result); the rectangle's top plus
// the font's height.
int DrawLastUpdateTime(CWeatherForecast* location, HDC dc, const RECT& rect, int result);
