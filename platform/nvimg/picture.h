// The pixels behind a CxImage and the helpers the library's files share: turning a decoded
// picture into one, its palette, and the bounds every operation checks before it allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/decode.h"
#include "platform/nvimg/cx_image.h"

struct CxImage::Picture {
  int width = 0;
  int height = 0;
  // 1, 4, 8 (with a palette), 24 or 32.
  WORD bpp = 24;
  // 0xAARRGGBB, rows from the top, straight alpha: every operation works on these.
  std::vector<uint32_t> pixels;
  // Opaque colours (0xFFRRGGBB) of a palette picture; every pixel's colour is one of them.
  std::vector<uint32_t> palette;

  [[nodiscard]] bool HasAlpha() const;
};

namespace nvimg {

using Picture = CxImage::Picture;

// Sizes the library makes or accepts (those of the decoders).
[[nodiscard]] bool SizeOk(int64_t width, int64_t height);

// A decoded picture as the library keeps it: a palette picture gets the palette of its colours,
// or becomes 24 (32 with alpha) bits when they do not fit its depth.
void FromDecoded(nvimgdec::Image&& decoded, Picture* out);

// The distinct opaque colours of the pixels, at most limit of them; false when there are more.
[[nodiscard]] bool CollectPalette(const std::vector<uint32_t>& pixels, size_t limit,
                                  std::vector<uint32_t>* palette);

// The format of the decoders for a library type; Unknown for types it cannot read.
[[nodiscard]] nvimgdec::Format FormatOfType(DWORD type);
[[nodiscard]] DWORD TypeOfFormat(nvimgdec::Format format);

}  // namespace nvimg
