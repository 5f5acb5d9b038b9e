// The home screen's colours as the item's tab bar uses them: the item asks the host for them
// (its text, highlight and highlighted-text colours) and hands them to each render of the strip.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

struct TodayTabColours {
  COLORREF text = 0;
  COLORREF highlight = 0;
  COLORREF highlightText = 0xFFFFFF;
  // The host gave no highlight of its own: the selected tab is then always filled opaque.
  bool defaultHighlight = true;
};
