// PNG files written and read by the tests that compare pictures with golden ones (the tab strip,
// the skins): an encoder that needs no compression library, and the device's own imaging API
// to read them back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/draw/imaging.h"

namespace pngtest {

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG of the filtered rows given (each led by its filter byte) in the bit depth and colour
// type, with stored (uncompressed) deflate blocks: no compression library needed, and any PNG
// reader takes it.
inline std::vector<uint8_t> StoredPng(int width, int height, const std::vector<uint8_t>& raw,
                                      uint8_t bitDepth, uint8_t colourType) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back((uint8_t)n);
    z.push_back((uint8_t)(n >> 8));
    z.push_back((uint8_t)~n);
    z.push_back((uint8_t)(~n >> 8));
    z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) z.push_back((uint8_t)(adler >> s));

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
    uint32_t n = (uint32_t)data.size();
    for (int s = 24; s >= 0; s -= 8) png.push_back((uint8_t)(n >> s));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    uint32_t crc = Crc32(body.data(), body.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back((uint8_t)(crc >> s));
  };
  std::vector<uint8_t> header;
  for (int v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) header.push_back((uint8_t)(v >> s));
  }
  header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// An 8-bit RGBA PNG of 0xAARRGGBB pixels, rows from the top.
inline std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      uint32_t p = argb[(size_t)y * width + x];
      raw.push_back((uint8_t)(p >> 16));
      raw.push_back((uint8_t)(p >> 8));
      raw.push_back((uint8_t)p);
      raw.push_back((uint8_t)(p >> 24));
    }
  }
  return StoredPng(width, height, raw, 8, 6);
}

// A black PNG of one bit a pixel: a picture of many pixels in a file an eighth of their count.
inline std::vector<uint8_t> EncodeBlackPng(int width, int height) {
  const size_t row = 1 + ((size_t)width + 7) / 8;
  return StoredPng(width, height, std::vector<uint8_t>(row * (size_t)height, 0), 1, 0);
}

// A PNG file decoded by the device's imaging API into 0xAARRGGBB pixels.
inline bool DecodePng(const std::string& file, int* width, int* height,
                      std::vector<uint32_t>* pixels) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IImagingFactory* factory = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IImagingFactory, reinterpret_cast<void**>(&factory)))) {
    IImage* image = nullptr;
    if (SUCCEEDED(factory->CreateImageFromBuffer(bytes.data(), (UINT)bytes.size(),
                                                 BufferDisposalFlagNone, &image))) {
      IBitmapImage* bitmap = nullptr;
      if (SUCCEEDED(factory->CreateBitmapFromImage(image, 0, 0, PixelFormat32bppARGB,
                                                   InterpolationHintDefault, &bitmap))) {
        SIZE size = {};
        BitmapData data = {};
        if (SUCCEEDED(bitmap->GetSize(&size)) &&
            SUCCEEDED(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data))) {
          *width = size.cx;
          *height = size.cy;
          pixels->assign((size_t)size.cx * size.cy, 0);
          for (int y = 0; y < size.cy; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(data.Scan0) + (ptrdiff_t)y * data.Stride);
            for (int x = 0; x < size.cx; ++x) (*pixels)[(size_t)y * size.cx + x] = row[x];
          }
          bitmap->UnlockBits(&data);
          ok = true;
        }
        bitmap->Release();
      }
      image->Release();
    }
    factory->Release();
  }
  CoUninitialize();
  return ok;
}

// With NV_TEST_PICTURES set, a picture drawn by a test is kept there as NAME.png, to look at.
// Any picture with width(), height() and At(x, y) giving 0xRRGGBB will do.
template <typename Picture>
void KeepTestPicture(const Picture& picture, const std::string& name) {
  const char* folder = std::getenv("NV_TEST_PICTURES");
  if (!folder) return;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) pixels.push_back(0xFF000000u | picture.At(x, y));
  const std::vector<uint8_t> png = EncodePng(picture.width(), picture.height(), pixels);
  std::ofstream out(std::string(folder) + "/" + name + ".png", std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

}  // namespace pngtest
