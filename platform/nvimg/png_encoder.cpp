// PNG writing on libpng's simplified interface, for pictures that must keep every pixel (and
// their transparency) exactly.
#include <cstring>
#include <memory>

#include <png.h>

#include "platform/nvimg/encoders.h"

namespace nvimgenc {

bool EncodePng(const Raster& pic, std::vector<uint8_t>* out,
               std::string* why) {
  out->clear();
  bool alpha = pic.alpha, grey = pic.grey;
  size_t count = (size_t)pic.width * pic.height;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)pic.width;
  img.height = (png_uint_32)pic.height;
  std::vector<uint8_t> packed;
  const void* rows = pic.pixels;
  if (alpha) {
    img.format = PNG_FORMAT_BGRA;
  } else {
    int channels = grey ? 1 : 3;
    img.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    packed.resize(count * (size_t)channels);
    uint8_t* d = packed.data();
    for (size_t i = 0; i < count; ++i) {
      uint32_t p = pic.pixels[i];
      *d++ = (uint8_t)(p & 0xFF);
      if (!grey) {
        *d++ = (uint8_t)((p >> 8) & 0xFF);
        *d++ = (uint8_t)((p >> 16) & 0xFF);
      }
    }
    rows = packed.data();
  }
  // A first guess of the size, then the size the library asks for. The buffer is not cleared
  // first: only the pages the library writes are touched.
  png_alloc_size_t size = count * 4 + 1024;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    png_alloc_size_t got = size;
    if (png_image_write_to_memory(&img, buffer.get(), &got, 0, rows, 0, nullptr)) {
      out->assign(buffer.get(), buffer.get() + got);
      return true;
    }
    if (got <= size) break;
    size = got;
    img.warning_or_error = 0;
  }
  out->clear();
  if (why) *why = std::string("PNG: ") + img.message;
  png_image_free(&img);
  return false;
}

}  // namespace nvimgenc
