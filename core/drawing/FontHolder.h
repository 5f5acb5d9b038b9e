// CFontHolder: a font made for one DC from a point size, or from a small negative size class,
// scaled to the screen's vertical DPI. The holder selects its font into the DC and puts the DC's
// earlier font back when it is released or destroyed, so a paint routine can make a font, draw
// and return without restoring anything by hand.
//
// Size classes (negative sizes) name the suite's fixed text sizes in pixels at 96 DPI:
// -12 -> 13, -10 -> 11, -9 -> 10, -7 -> 8, -6 -> 7, -5 -> 6, any other -> 9.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CFontHolder {
 public:
  // An empty holder: no DC, no font, line size 10.
  CFontHolder();
  // Stores the DC and loads the font (see Load).
  CFontHolder(HDC dc, float size, int weight, LPCWSTR face, int escapement, bool italic,
              bool underline);
  ~CFontHolder();
  CFontHolder(const CFontHolder&) = delete;
  CFontHolder& operator=(const CFontHolder&) = delete;

  // Stores the DC and loads the font.
  void Create(HDC dc, float size, int weight, LPCWSTR face, int escapement, bool italic,
              bool underline);
  // Makes the font and selects it into the DC (when there is one). A face shorter than two
  // characters means "Tahoma"; the escapement is in degrees, counter-clockwise. A font that
  // cannot be made is logged and leaves the holder without a font, so text then draws in the
  // DC's current font. Always true.
  bool Load(float size, int weight, LPCWSTR face, int escapement, bool italic, bool underline);
  // Selects the DC's earlier font back and deletes the font.
  void Release();

  HFONT GetFont() const { return m_font; }
  HDC GetDC() const { return m_dc; }
  // The line size of the font in pixels, scaled to the screen.
  int GetSize() const { return m_size; }
  const LOGFONT& GetLogFont() const { return m_logFont; }

 private:
  // The font the DC held before the first load; it goes back on release.
  HFONT m_previousFont;
  HFONT m_font;
  HDC m_dc;
  int m_size;
  LOGFONT m_logFont;
};

// The line size of a font size before DPI scaling: a point size gives size + 2 (truncated);
// size classes give -10 -> 10, -9 -> 9, -7 -> 7, -6 -> 6, -5 -> 5, any other -> 8.
int RoundFontSize(float size);
