// TMyHdc: an off-screen memory DC with a bitmap of its own, compatible with a reference DC.
// Views draw into it once and copy it to the screen on every paint. Making the DC or the bitmap
// can fail when the handheld runs short of memory; the holder then asks the shell to close
// background programs and tries again before it gives up.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class TMyHdc {
 public:
  TMyHdc();
  // Init with the same arguments; check GetDC() to learn whether it worked.
  TMyHdc(HDC reference, int width, int height, bool fill, COLORREF fillColour);
  // Destroys the DC and the bitmap.
  ~TMyHdc();
  TMyHdc(const TMyHdc&) = delete;
  TMyHdc& operator=(const TMyHdc&) = delete;

  // Destroys what was there, makes the DC and a bitmap of the size and fills it with the colour
  // when asked. False when the DC or the bitmap could not be made.
  bool Init(HDC reference, int width, int height, bool fill, COLORREF fillColour);
  // A new memory DC compatible with the reference (what was there is destroyed first).
  bool CreateDc(HDC reference);
  // A new bitmap compatible with the reference, selected into the DC; an older one is deleted.
  bool CreateBitmap(HDC reference, int width, int height);
  // Fills the whole bitmap with a solid colour.
  bool Fill(COLORREF colour);
  // Selects the DC's original font and bitmap back, deletes the bitmap and the DC.
  void Destroy();
  // The same as Destroy.
  void RestoreSelections();

  HDC GetDC() const { return m_dc; }
  HBITMAP GetBitmap() const { return m_bitmap; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  // The bitmap the DC held before ours; it goes back before ours is deleted.
  HBITMAP m_previousBitmap;
  // The font current in the DC right after our bitmap was selected.
  HFONT m_font;
  int m_width;
  int m_height;
};
