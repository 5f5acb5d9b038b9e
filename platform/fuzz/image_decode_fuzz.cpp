// libFuzzer target over the image decoders. Pictures reach the suite from servers (maps, radar,
// satellite tiles), from skins and icon folders that users share and from resource bundles, so
// every decoder must refuse what it cannot read without reading or writing outside a buffer, and
// a picture it accepts must be whole. An input with a signature goes to its decoder (every frame
// count of a GIF is asked for); any other input is tried as a TGA file, which has none, and as a
// packed DIB of a bitmap resource.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/draw/decode.h"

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
    return 0;
  }
  Check(nvimgdec::Decode(data, size, Format::Tga, &image, &why), image);
  Check(nvimgdec::DecodeDib(data, size, &image, &why, false), image);
  Check(nvimgdec::DecodeDib(data, size, &image, &why, true), image);
  return 0;
}
