/*
 * Paints the start-up banner in one pass: it picks a tall or a flat layout, works out the
 * picture's point, derives the text rectangle from it or from a measuring call, then draws. All
 * sizes go through ScaleX and ScaleY, so the layout follows the screen's DPI.
 */
#include "core/drawing/LoadingBanner.h"

#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"

void DrawLoadingBanner(HDC dc, int left, int top, int right, int bottom, HGDIOBJ object) {
  SetBkMode(dc, TRANSPARENT);
  SharedString text = LoadLanguageString(NV_LOADING_TEXT_ID, NV_LOADING_TEXT);
  CFontHolder font(dc, -10.0f, FW_NORMAL, nullptr, 0, false, false);
  HGDIOBJ previous = object ? SelectObject(dc, object) : nullptr;

  int height = bottom - top;
  bool tall = height > ScaleY(150);

  int x, y;
  if (tall) {
    x = left + (right - left) / 2;
    y = top + height / 2 - ScaleY(80);
  } else {
    x = left + ScaleX(32);
    y = top + height / 2;
  }
  // Keeps the picture's point at least 30 scaled pixels down the DC. At 96 DPI, top 0 and height
  // 200 give 100 - 80 = 20, raised to 30, so the text starts at 60.
  if (y < ScaleY(30)) y = ScaleY(30);

  RECT textRect;
  textRect.left = tall ? left + ScaleX(1) : left + ScaleX(50);
  textRect.right = right - ScaleX(1);
  textRect.bottom = bottom;
  if (tall) {
    textRect.top = y + ScaleY(30);
  } else {
    // DT_CALCRECT draws nothing; it wraps the text at the given width and sets the bottom, whose
    // height centres the text.
    RECT measure = {textRect.left, 0, textRect.right, ScaleY(1000)};
    if (DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER) != 0) {
      textRect.top = top + height / 2 - (measure.bottom - measure.top) / 2;
    } else {
      textRect.top = top + ScaleY(6);
    }
  }

  // The text goes down first so it shows even without the picture, and again over the picture
  // where the two meet.
  DrawTextW(dc, text, -1, &textRect, DT_WORDBREAK | DT_CENTER);
  DrawResourceImageAt(dc, x, y, NV_LOADING_PICTURE_ID, false, 0);
  DrawTextW(dc, text, -1, &textRect, DT_WORDBREAK | DT_CENTER);

  if (previous) SelectObject(dc, previous);
  font.Release();
}
