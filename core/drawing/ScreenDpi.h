// The screen's resolution. Pixel sizes throughout the suite are given for a 96-DPI screen and
// scaled to the real one as (value x DPI + 48) / 96, with the horizontal DPI for widths and the
// vertical DPI for heights. Until DetectScreenDpi has run the base DPI is 0 and sizes are used
// unscaled. A screen above 139 DPI horizontally counts as high-resolution (it selects the
// "_vga" images and the VGA graphics library).
#pragma once

#include "platform/base/types.h"

// Program-wide, set once by DetectScreenDpi (tests set them for the screen they play), before
// the threads that draw start.
struct CScreenDpi {
  int x = 0;
  int y = 0;
  int base = 0;
  bool highRes = false;
};
CScreenDpi& ScreenDpi();

// Reads LOGPIXELSX and LOGPIXELSY of the screen; does nothing once the horizontal DPI is known.
void DetectScreenDpi();

// A 96-DPI size scaled with the horizontal or vertical DPI (unscaled while the base DPI is 0).
int ScaleX(int value);
int ScaleY(int value);
