// Map images of a location as the updater leaves them: the map keys under the location's key
// and the cached pictures, animation frames and thumbnails in the installation's cache folder
// of the test's device. The pictures are drawn here: a coloured field with a grid and a bright
// blob that moves from frame to frame, so each frame looks different.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tests/support/png_testutil.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace mapstest {

inline std::u16string MapKey(const std::u16string& code, int map) {
  return u"SOFTWARE\\Quelmor\\Nimbova\\" + code + u"\\Map" + std::u16string(1, (char16_t)(u'0' + map));
}

inline std::filesystem::path CacheFolder() {
  return std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "program files" / "quelmor" / "nimbova" / "cache";
}

// A width x height picture in the hue, with the blob at the step's place.
inline std::vector<uint8_t> Picture(int width, int height, int hue, int step) {
  std::vector<uint32_t> argb((size_t)width * (size_t)height);
  const double bx = width * (0.2 + 0.08 * step), by = height * (0.3 + 0.05 * step);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t r = 60 + (uint32_t)(x * 100 / width), g = 120 + (uint32_t)(y * 80 / height), b = 170;
      if (hue == 1) std::swap(r, b);
      if (hue == 2) std::swap(g, b);
      if (x % 20 == 0 || y % 20 == 0) r = g = b = 235;
      const double d = std::hypot(x - bx, y - by);
      if (d < width / 6.0) r = 255, g = (uint32_t)(60 + d), b = 30;
      argb[(size_t)y * (size_t)width + (size_t)x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return pngtest::EncodePng(width, height, argb);
}

inline void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(CacheFolder());
  std::ofstream out(CacheFolder() / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// One map of the location: enabled or not, a still picture or `frames` frames whose newest is
// `newest`; its picture (and frames) and thumbnail in the cache.
inline void WriteMap(const std::string& code, int map, bool enabled, int frames = 0, int newest = -1) {
  const std::u16string key = MapKey(std::u16string(code.begin(), code.end()), map);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"RadarImageURL", u"http://127.0.0.1/map.png"));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Enable", enabled ? 1 : 0));
  const std::string stem = code + "-" + std::to_string(map);
  WriteFile(stem + ".jpg", Picture(200, 150, map % 3, 0));
  WriteFile(code + "-thumb" + std::to_string(map) + ".bmp", Picture(32, 32, map % 3, 0));
  if (frames > 0) {
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Animate", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AnimateTotalImages", (DWORD)frames));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AnimateCurrent", (DWORD)newest));
    for (int f = 0; f < frames; ++f) {
      const std::vector<uint8_t> picture = Picture(200, 150, map % 3, f);
      WriteFile(f == 0 ? stem + ".jpg" : stem + "-" + std::to_string(f) + ".jpg", picture);
      WriteFile(code + "-thumb" + std::to_string(map) + (f == 0 ? "" : "-" + std::to_string(f)) + ".bmp",
                Picture(32, 32, map % 3, f));
    }
  }
}

inline void SetMapCount(const std::string& code, int count) {
  const std::u16string key = u"SOFTWARE\\Quelmor\\Nimbova\\" + std::u16string(code.begin(), code.end());
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps",
                                      std::u16string(1, (char16_t)(u'0' + count)).c_str()));
}

}  // namespace mapstest
