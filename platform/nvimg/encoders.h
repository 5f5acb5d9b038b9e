// The library's writers: a picture to the bytes of a JPEG (libjpeg-turbo), PNG (libpng) or BMP
// (own code) file. They work in memory so that a file is written only once a whole picture is
// ready, and a failure leaves nothing half written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


namespace nvimgenc {

// What a writer needs of a picture. Kept free of the layer's types, as the libraries' headers
// declare some of the same names.
struct Raster {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;  // 0xAARRGGBB, rows from the top
  const std::vector<uint32_t>* palette = nullptr;  // 0xFFRRGGBB colours; empty without one
  bool alpha = false;  // a pixel is not opaque
  bool grey = false;   // a palette picture of grey colours
};

// quality 1 to 100; a grey palette picture is written with one channel.
[[nodiscard]] bool EncodeJpeg(const Raster& pic, int quality,
                              std::vector<uint8_t>* out, std::string* why);
// With alpha when a pixel is not opaque; one grey channel for a grey palette picture.
[[nodiscard]] bool EncodePng(const Raster& pic, std::vector<uint8_t>* out,
                             std::string* why);
// 8 bits with the palette for a palette picture without alpha, 32 bits with an alpha mask for
// a picture with alpha, 24 bits otherwise; rows from the bottom, as BMP files keep them.
[[nodiscard]] bool EncodeBmp(const Raster& pic, std::vector<uint8_t>* out,
                             std::string* why);

}  // namespace nvimgenc
