// Bitmaps from resource libraries (RT_BITMAP items, packed DIBs) and from .bmp files, as 32-bit
// DIB sections.
#include <cstring>

#include "platform/draw/decode.h"
#include "platform/draw/gdi_internal.h"
#include "platform/resource/resource.h"

namespace nvgdi {
namespace {

// The caller holds Mutex(), since Insert changes the shared handle table. Width and height fall
// back to the picture's own size separately, so giving one of them alone changes the proportions.
HBITMAP FromImage(const nvimgdec::Image& img, int cx, int cy) {
  int w = cx > 0 ? cx : img.width, h = cy > 0 ? cy : img.height;
  auto bm = NewBitmap(w, h, Layout{}, true);
  if (!bm) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    // A size of its own stretches the picture to the nearest pixel.
    int sy = (int)(((int64_t)(2 * y + 1) * img.height) / (2 * (int64_t)h));
    for (int x = 0; x < w; ++x) {
      // Samples at the middle of the target pixel: a row of 4 shrunk to 2 takes source pixels 1
      // and 3. The result stays below img.width, because 2 * x + 1 is less than 2 * w.
      int sx = (int)(((int64_t)(2 * x + 1) * img.width) / (2 * (int64_t)w));
      bm->px[(size_t)y * w + x] = img.pixels[(size_t)sy * img.width + sx];
    }
  }
  return static_cast<HBITMAP>(Insert(bm));
}

bool FromResource(HINSTANCE inst, LPCWSTR name, nvimgdec::Image* img) {
  HRSRC res = FindResourceW(inst, name, RT_BITMAP);
  if (!res) return false;
  HGLOBAL data = LoadResource(inst, res);
  DWORD size = SizeofResource(inst, res);
  const void* bytes = data ? LockResource(data) : nullptr;
  std::string why;
  if (!bytes || !nvimgdec::DecodeDib(static_cast<const uint8_t*>(bytes), size, img, &why, true)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

bool FromBmpFile(LPCWSTR path, nvimgdec::Image* img) {
  std::vector<uint8_t> bytes;
  if (!nvimgdec::ReadDeviceFile(path, &bytes)) return false;
  std::string why;
  // The contents decide, not the file's name: a picture in another format is refused even if it is
  // called .bmp.
  if (nvimgdec::Sniff(bytes.data(), bytes.size()) != nvimgdec::Format::Bmp ||
      !nvimgdec::Decode(bytes.data(), bytes.size(), nvimgdec::Format::Bmp, img, &why)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace nvgdi

using namespace nvgdi;

// Zero sizes keep the bitmap's own width and height.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (type != IMAGE_BITMAP || !name || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  nvimgdec::Image img;
  bool ok = (fuLoad & LR_LOADFROMFILE) ? FromBmpFile(name, &img) : FromResource(hInst, name, &img);
  if (!ok) return nullptr;
  // Locked only now, so that reading and decoding a large picture does not hold up other threads
  // that need the GDI lock.
  Guard g(Mutex());
  return FromImage(img, cx, cy);
}

HBITMAP SHLoadDIBitmap(LPCWSTR szFileName) {
  return static_cast<HBITMAP>(LoadImageW(nullptr, szFileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}
