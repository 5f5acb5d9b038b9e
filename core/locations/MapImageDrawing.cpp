// The map pages draw a record's image at the size of their preview, whatever the image's own.
#include "core/locations/MapImage.h"

#include "platform/draw/gdi.h"

bool CMapImage::DrawScaled(HDC dc, int x, int y, int width, int height) const {
  if (!m_Image || !m_Image->IsValid()) return false;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return true;

  // Scaled straight from the picture: a copy of a large map first would hold it twice.
  CxImage scaled;
  CxImage* source = m_Image.get();
  if (width > 0 && height > 0 && m_Image->Resample(width, height, 0, &scaled)) source = &scaled;
  const int sourceWidth = (int)source->GetWidth();
  const int sourceHeight = (int)source->GetHeight();
  HBITMAP bitmap = CreateCompatibleBitmap(dc, sourceWidth, sourceHeight);
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    source->Blt(memory, 0, 0);
    StretchBlt(dc, x, y, width, height, memory, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  scaled.Destroy();
  DeleteDC(memory);
  return true;
}
