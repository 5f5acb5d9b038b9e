// BMP writing, own code: the icons and thumbnails of the map cache are BMP files that every part
// of the suite (and the handheld's own bitmap loader) reads.
#include <cstdint>
#include <unordered_map>

#include "platform/nvimg/encoders.h"

namespace nvimgenc {
namespace {

void Put16(std::vector<uint8_t>* o, uint32_t v) {
  o->push_back((uint8_t)v);
  o->push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>* o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

}  // namespace

bool EncodeBmp(const Raster& pic, std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  bool alpha = pic.alpha;
  const std::vector<uint32_t>& palette = *pic.palette;
  std::unordered_map<uint32_t, uint8_t> index;
  bool paletted = !alpha && !palette.empty() && palette.size() <= 256;
  if (paletted) {
    for (size_t i = 0; i < palette.size(); ++i) index[palette[i]] = (uint8_t)i;
  }
  int bpp = paletted ? 8 : alpha ? 32 : 24;
  uint32_t headerSize = alpha ? 108 : 40;  // an alpha mask needs the larger header
  uint32_t colours = paletted ? (uint32_t)palette.size() : 0;
  uint64_t stride = (((uint64_t)pic.width * bpp + 31) / 32) * 4;
  uint64_t bitsAt = 14 + headerSize + 4ull * colours;
  uint64_t total = bitsAt + stride * (uint64_t)pic.height;
  if (total > 0xFFFFFFFFull) {
    if (why) *why = "picture too large for a BMP file";
    return false;
  }
  out->reserve((size_t)total);
  out->push_back('B');
  out->push_back('M');
  Put32(out, (uint32_t)total);
  Put32(out, 0);
  Put32(out, (uint32_t)bitsAt);
  Put32(out, headerSize);
  Put32(out, (uint32_t)pic.width);
  Put32(out, (uint32_t)pic.height);  // positive: rows from the bottom
  Put16(out, 1);
  Put16(out, (uint32_t)bpp);
  Put32(out, alpha ? 3 : 0);  // BI_BITFIELDS with masks, or BI_RGB
  Put32(out, (uint32_t)(stride * (uint64_t)pic.height));
  Put32(out, 2835);  // 72 pixels an inch
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
  if (alpha) {
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
    Put32(out, 0x73524742);  // the sRGB colour space
    out->insert(out->end(), 48, 0);  // end points and gamma, unused with sRGB
  }
  for (uint32_t c = 0; c < colours; ++c) Put32(out, palette[c] & 0x00FFFFFF);
  std::vector<uint8_t> row((size_t)stride, 0);
  for (int y = pic.height - 1; y >= 0; --y) {
    const uint32_t* src = pic.pixels + (size_t)y * pic.width;
    for (int x = 0; x < pic.width; ++x) {
      uint32_t p = src[x];
      if (bpp == 8) {
        auto it = index.find(p | 0xFF000000u);
        row[(size_t)x] = it == index.end() ? 0 : it->second;
      } else if (bpp == 24) {
        row[(size_t)x * 3] = (uint8_t)p;
        row[(size_t)x * 3 + 1] = (uint8_t)(p >> 8);
        row[(size_t)x * 3 + 2] = (uint8_t)(p >> 16);
      } else {
        row[(size_t)x * 4] = (uint8_t)p;
        row[(size_t)x * 4 + 1] = (uint8_t)(p >> 8);
        row[(size_t)x * 4 + 2] = (uint8_t)(p >> 16);
        row[(size_t)x * 4 + 3] = (uint8_t)(p >> 24);
      }
    }
    out->insert(out->end(), row.begin(), row.end());
  }
  return true;
}

}  // namespace nvimgenc
