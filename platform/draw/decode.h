// Image decoders of the layer: PNG (libpng), JPEG (libjpeg-turbo), GIF with its frames (giflib),
// BMP and packed DIBs, and TGA (own code), all to 32-bit straight ARGB. Internal to the layer:
// the imaging API, LoadBitmap and the image library build on it.
//
// Every decoder checks sizes before it allocates (at most kMaxSide pixels a side and kMaxPixels
// in all, input of at most kMaxInput bytes) and refuses, without reading outside the input, what
// it cannot read: a damaged or truncated file gives false and a reason, never a partial picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nvimgdec {

constexpr int kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 32ull << 20;  // 128 MiB of pixels
constexpr size_t kMaxInput = 64u << 20;
constexpr int kMaxFrames = 1024;

enum class Format { Unknown, Png, Jpeg, Gif, Bmp, Tga };

struct Image {
  int width = 0;
  int height = 0;
  // 0xAARRGGBB (bytes blue, green, red, alpha in memory), rows from the top, not premultiplied.
  std::vector<uint32_t> pixels;
  // The depth the file stored: 1, 4 or 8 for palette and grey pictures, 24 for colour without
  // alpha, 32 for colour with alpha. The image library keeps it (palette, grey test, size).
  int bitsPerPixel = 32;
};

// The format by the file's signature. TGA has none and is never guessed.
Format Sniff(const uint8_t* data, size_t size);

// Decodes the whole picture; for a GIF the frame numbered frame (from 0) as it shows after the
// frames before it (a frame disposed "to the background" leaves its area transparent, as web
// browsers show it), and *frames receives the number of frames (1 for other formats). Without
// frames, the frames after the one asked for are not read.
bool Decode(const uint8_t* data, size_t size, Format format, Image* out, std::string* why,
            int frame = 0, int* frames = nullptr);

// A packed DIB as a bitmap resource holds it (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table,
// bits). keepFourthByte: 32-bit pixels keep their fourth byte as alpha (bitmaps made for the
// drawing layer); otherwise every pixel is opaque unless the header has an alpha mask.
bool DecodeDib(const uint8_t* data, size_t size, Image* out, std::string* why,
               bool keepFourthByte = false);

// Reads a whole file at a device path (at most kMaxInput bytes); false with the last error set.
bool ReadDeviceFile(const char16_t* devicePath, std::vector<uint8_t>* out);

// Resamples to width x height: the average of the covered area when shrinking, bilinear when
// enlarging, computed on premultiplied colour so that transparent pixels lend no colour.
bool Resample(const Image& in, int width, int height, Image* out);
// The same over pixels held elsewhere (inWidth x inHeight, rows from the top).
bool Resample(const uint32_t* pixels, int inWidth, int inHeight, int width, int height,
              Image* out);

// The library decoders (decode_libs.cpp), which Decode picks by format.
bool DecodePng(const uint8_t* data, size_t size, Image* out, std::string* why);
bool DecodeJpeg(const uint8_t* data, size_t size, Image* out, std::string* why);
bool DecodeGif(const uint8_t* data, size_t size, int frame, int* frames, Image* out,
               std::string* why);

}  // namespace nvimgdec
