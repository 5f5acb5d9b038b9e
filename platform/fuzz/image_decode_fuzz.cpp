// libFuzzer target over the image decoders. Pictures reach the suite from servers (maps, radar,
// satellite tiles), from skins and icon folders that users share and from resource bundles, so
// every decoder must refuse what it cannot read without reading or writing outside a buffer, and
// a picture it accepts must be whole. An input with a signature goes to its decoder (every frame
// count of a GIF is asked for); any other input is tried as a TGA file, which has none, and as a
// packed DIB of a bitmap resource. The image library then takes the same bytes: what it accepts
// goes through its picture operations and its writers, and what the PNG and BMP writers make must
// decode again to the same pixels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/draw/decode.h"
#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/encoders.h"
#include "platform/nvimg/picture.h"

namespace {

// An accepted picture has its size and all its pixels, and resampling it stays in bounds; a
// refused one leaves nothing behind.
void Check(bool ok, const nvimgdec::Image& image) {
  if (!ok) {
    if (image.width != 0 || image.height != 0 || !image.pixels.empty()) std::abort();
    return;
  }
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != (size_t)image.width * (size_t)image.height) {
    std::abort();
  }
  nvimgdec::Image scaled;
  if (!nvimgdec::Resample(image, 5, 3, &scaled)) std::abort();
  if ((size_t)image.width * (size_t)image.height <= 4096) {
    if (!nvimgdec::Resample(image, image.width + 3, image.height * 2, &scaled)) std::abort();
  }
}

// Pictures larger than this skip the library's operations: they cost time, not coverage.
constexpr uint64_t kOperatedPixels = 256 * 1024;

bool SamePixels(const nvimgdec::Image& a, const CxImage& b, bool alpha) {
  if ((DWORD)a.width != b.GetWidth() || (DWORD)a.height != b.GetHeight()) return false;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      uint32_t p = a.pixels[(size_t)y * a.width + x];
      RGBQUAD q = b.GetPixelColor(x, y);
      if (alpha && (p >> 24) != q.rgbReserved) return false;
      if (alpha && q.rgbReserved == 0) continue;  // a transparent pixel's colour carries nothing
      if (((p >> 16) & 0xFF) != q.rgbRed || ((p >> 8) & 0xFF) != q.rgbGreen ||
          (p & 0xFF) != q.rgbBlue) {
        return false;
      }
    }
  }
  return true;
}

// What the writers make of a picture reads back the same (PNG always, BMP without alpha), and a
// JPEG of it reads back at its size.
void RoundTrip(const CxImage& image) {
  CxImage::Picture pic;
  pic.width = (int)image.GetWidth();
  pic.height = (int)image.GetHeight();
  pic.pixels.resize((size_t)pic.width * pic.height);
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      RGBQUAD q = image.GetPixelColor(x, y);
      pic.pixels[(size_t)y * pic.width + x] = ((uint32_t)q.rgbReserved << 24) |
                                              ((uint32_t)q.rgbRed << 16) |
                                              ((uint32_t)q.rgbGreen << 8) | q.rgbBlue;
    }
  }
  std::vector<uint32_t> palette;
  nvimgenc::Raster raster;
  raster.width = pic.width;
  raster.height = pic.height;
  raster.pixels = pic.pixels.data();
  raster.palette = &palette;
  raster.alpha = pic.HasAlpha();
  std::string why;
  std::vector<uint8_t> bytes;
  nvimgdec::Image back;
  if (!nvimgenc::EncodePng(raster, &bytes, &why)) std::abort();
  if (!nvimgdec::Decode(bytes.data(), bytes.size(), nvimgdec::Format::Png, &back, &why)) {
    std::abort();
  }
  if (!SamePixels(back, image, true)) std::abort();
  if (!nvimgenc::EncodeBmp(raster, &bytes, &why)) std::abort();
  if (!nvimgdec::Decode(bytes.data(), bytes.size(), nvimgdec::Format::Bmp, &back, &why)) {
    std::abort();
  }
  if (!SamePixels(back, image, raster.alpha)) std::abort();
  if (!nvimgenc::EncodeJpeg(raster, 75, &bytes, &why)) std::abort();
  if (!nvimgdec::Decode(bytes.data(), bytes.size(), nvimgdec::Format::Jpeg, &back, &why) ||
      back.width != pic.width || back.height != pic.height) {
    std::abort();
  }
}

void ThroughLibrary(const uint8_t* data, size_t size, DWORD type) {
  CxImage image;
  if (!image.Decode(data, (DWORD)size, type)) {
    if (image.IsValid() || image.GetWidth() != 0 || *image.GetLastError() == 0) std::abort();
    return;
  }
  uint64_t w = image.GetWidth(), h = image.GetHeight();
  if (w == 0 || h == 0 || image.GetSize() == 0) std::abort();
  if (image.GetBpp() <= 8 && image.GetPaletteSize() == 0) std::abort();
  if (w * h > kOperatedPixels) return;
  if (image.GetNumFrames() > 1) {
    CxImage last;
    last.SetFrame(image.GetNumFrames() - 1);
    if (!last.Decode(data, (DWORD)size, type)) std::abort();
  }
  RoundTrip(image);
  CxImage piece;
  if (!image.Crop((long)w / 4, (long)h / 4, (long)w / 4 + 3, (long)h / 4 + 2, &piece)) std::abort();
  CxImage turned;
  if (!image.Rotate(90.0f, &turned) || turned.GetWidth() != h || turned.GetHeight() != w) {
    std::abort();
  }
  if (w * h <= 4096 && !image.Rotate(33.0f, &turned)) std::abort();
  if (!image.FloodFill((long)w / 2, (long)h / 2, 0x00336699, 40)) std::abort();
  if (!image.IncreaseBpp(24) || image.GetBpp() < 24 || image.GetPaletteSize() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nvimgdec::Format;
  nvimgdec::Image image;
  std::string why;
  Format format = nvimgdec::Sniff(data, size);
  if (format != Format::Unknown) {
    int frames = 0;
    Check(nvimgdec::Decode(data, size, format, &image, &why, 0, &frames), image);
    if (format == Format::Gif && frames > 1) {
      Check(nvimgdec::Decode(data, size, format, &image, &why, frames - 1), image);
      Check(nvimgdec::Decode(data, size, format, &image, &why, frames / 2), image);
    }
    ThroughLibrary(data, size, CXIMAGE_FORMAT_UNKNOWN);
    return 0;
  }
  Check(nvimgdec::Decode(data, size, Format::Tga, &image, &why), image);
  Check(nvimgdec::DecodeDib(data, size, &image, &why, false), image);
  Check(nvimgdec::DecodeDib(data, size, &image, &why, true), image);
  ThroughLibrary(data, size, CXIMAGE_FORMAT_TGA);
  return 0;
}
