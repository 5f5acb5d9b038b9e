#include "core/drawing/DrawTextMeasured.h"

int DrawTextMeasured(HDC dc, LPCWSTR text, int length, const RECT* rect, UINT flags) {
  if (!dc || !text || !rect) return 0;
  RECT measured = *rect;
  // Prefix and tab handling change the measured width, so the measure keeps the caller's.
  const UINT measureFlags = DT_CALCRECT | DT_SINGLELINE | (flags & (DT_NOPREFIX | DT_EXPANDTABS));
  if (DrawTextW(dc, text, length, &measured, measureFlags) == 0) return 0;
  RECT box = {rect->left, rect->top, rect->right, rect->top + (measured.bottom - measured.top)};
  return DrawTextW(dc, text, length, &box, flags);
}
