// The controls read and draw pixels through the drawing layer's own objects, so that an image
// list sees a bitmap's bits exactly as drawing made them (DIB sections included).
#include "platform/controls/argb_pixels.h"

#include "platform/draw/gdi_internal.h"

namespace nvctl {

bool ReadBitmap(HBITMAP bitmap, ArgbImage* out) {
  nvgdi::Guard g(nvgdi::Mutex());
  auto bm = nvgdi::FindAs<nvgdi::Bitmap>(bitmap, nvgdi::Kind::Bitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bm->Load();
  out->width = bm->width;
  out->height = bm->height;
  out->px.assign((size_t)bm->width * (size_t)bm->height, 0);
  for (size_t i = 0; i < out->px.size(); ++i) out->px[i] = 0xFF000000u | (bm->px[i] & 0xFFFFFFu);
  return true;
}

bool DrawArgbImage(HDC dc, int x, int y, const ArgbImage& image) {
  nvgdi::Guard g(nvgdi::Mutex());
  auto d = nvgdi::GetDc(dc);
  if (!d) return false;
  if (image.Empty()) return true;
  nvgdi::PixelScope scope(*d);
  nvgdi::DrawArgb(*d, x, y, image.width, image.height, image.px.data());
  return true;
}

}  // namespace nvctl
