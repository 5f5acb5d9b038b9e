/*
 * Turns a requested text size into a GDI font scaled to the screen and keeps it selected in a DC
 * for the holder's lifetime. Load fills the LOGFONT, swaps the new font into the DC and works out
 * a line size; Release undoes the swap. The font's height and the line size come from separate
 * tables, so size class -9 at 96 DPI makes a font of height 10 with a line size of 9.
 */
#include "core/drawing/FontHolder.h"

#include <cstring>

#include "core/log/DebugLog.h"
#include "core/drawing/ScreenDpi.h"

namespace {

// The vertical DPI used for font heights; unscaled (96) until the screen has been measured.
int FontDpi() { return ScreenDpi().base > 0 ? ScreenDpi().y : 96; }

// The pixel height at 96 DPI of a size class.
int SizeClassPixels(int sizeClass) {
  switch (sizeClass) {
    case -12: return 13;
    case -10: return 11;
    case -9: return 10;
    case -7: return 8;
    case -6: return 7;
    case -5: return 6;
    default: return 9;
  }
}

}  // namespace

int RoundFontSize(float size) {
  if (size >= 0) return (int)(size + 2.0f);
  // The cast cuts toward zero, so -9.5 counts as -9.
  switch ((int)size) {
    case -10: return 10;
    case -9: return 9;
    case -7: return 7;
    case -6: return 6;
    case -5: return 5;
    default: return 8;
  }
}

CFontHolder::CFontHolder()
    : m_previousFont(nullptr), m_font(nullptr), m_dc(nullptr), m_size(10), m_logFont() {}

CFontHolder::CFontHolder(HDC dc, float size, int weight, LPCWSTR face, int escapement,
                         bool italic, bool underline)
    : CFontHolder() {
  Create(dc, size, weight, face, escapement, italic, underline);
}

// Release selects into the stored DC, so the DC must still exist when the holder is destroyed.
CFontHolder::~CFontHolder() { Release(); }

void CFontHolder::Create(HDC dc, float size, int weight, LPCWSTR face, int escapement,
                         bool italic, bool underline) {
  m_dc = dc;
  Load(size, weight, face, escapement, italic, underline);
}

bool CFontHolder::Load(float size, int weight, LPCWSTR face, int escapement, bool italic,
                       bool underline) {
  const int dpi = FontDpi();
  std::memset(&m_logFont, 0, sizeof m_logFont);

  if (size < 0) {
    float pixels = (float)SizeClassPixels((int)size);
    m_logFont.lfHeight = (LONG)(-((float)dpi * pixels / 96.0f));
  } else {
    // A negative height asks GDI for character height. At 96 DPI size 9 gives -12.9, cut to -12,
    // and size 10 gives -14.2, cut to -14.
    m_logFont.lfHeight = (LONG)(-((float)dpi * size) / 72.0f - 0.9f);
  }

  // ClearType only helps the small fonts of a low-resolution screen.
  m_logFont.lfQuality = DEFAULT_QUALITY;
  if (m_logFont.lfHeight > -9 && !ScreenDpi().highRes) m_logFont.lfQuality = CLEARTYPE_QUALITY;
  m_logFont.lfCharSet = DEFAULT_CHARSET;
  m_logFont.lfOutPrecision = 0;
  m_logFont.lfClipPrecision = 0;
  m_logFont.lfPitchAndFamily = 0;

  m_logFont.lfWeight = weight;
  m_logFont.lfItalic = italic ? 1 : 0;
  m_logFont.lfUnderline = underline ? 1 : 0;
  // GDI takes tenths of a degree: -90 becomes 270, then 2700.
  int degrees = escapement < 0 ? escapement + 360 : escapement;
  m_logFont.lfEscapement = (degrees % 360) * 10;
  m_logFont.lfOrientation = m_logFont.lfEscapement;

  // Longer names are cut to what the face field holds.
  LPCWSTR name = (face && face[0] && face[1]) ? face : u"Tahoma";
  int i = 0;
  // Stops one short of the field's size to leave room for the closing null.
  for (; i < LF_FACESIZE - 1 && name[i]; ++i) m_logFont.lfFaceName[i] = name[i];
  m_logFont.lfFaceName[i] = 0;

  if (m_font) {
    // The first remembered font stays the one restored on release.
    if (m_dc && m_previousFont) SelectObject(m_dc, m_previousFont);
    // GDI does not delete a font that is still selected in a DC, hence the restore just before.
    DeleteObject(m_font);
    m_font = nullptr;
  }
  m_font = CreateFontIndirect(&m_logFont);
  if (!m_font) {
    LogMessage(u"Failed to load font \"%s\" - error %d", m_logFont.lfFaceName, (int)GetLastError());
  } else if (m_dc) {
    HFONT replaced = (HFONT)SelectObject(m_dc, m_font);
    if (!m_previousFont) m_previousFont = replaced;
  }

  int rounded = RoundFontSize(size);
  if (ScreenDpi().base <= 0) {
    m_size = rounded;
  } else {
    // Adding 48 rounds to the nearest pixel: 10 at 120 DPI is 1248 / 96 = 13.
    int magnitude = ((rounded < 0 ? -rounded : rounded) * ScreenDpi().y + 48) / 96;
    m_size = rounded < 0 ? -magnitude : magnitude;
  }
  return true;
}

void CFontHolder::Release() {
  if (m_dc && m_previousFont) SelectObject(m_dc, m_previousFont);
  // Forgetting the old font makes a second Release harmless and lets a later Load remember the
  // DC's font afresh.
  m_previousFont = nullptr;
  if (m_font) {
    DeleteObject(m_font);
    m_font = nullptr;
  }
}
