// Shared by the image, graphics-library and banner tests: the picture fixtures (made by
// fixtures/images/make_image_fixtures.py), a canvas to draw on and read back, TGA files built
// byte by byte, and small graphics libraries built with nvbundle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace imgtest {

inline const char16_t kInstall[] = u"\\program files\\quelmor\\nimbova";

inline std::string Fixture(const std::string& name) {
  return std::string(NV_SOURCE_DIR) + "/core/tests/fixtures/images/" + name;
}

// The colour of the pattern fixtures' pixel (x, y): red, green, blue, alpha.
struct Rgba {
  int r, g, b, a;
};
inline Rgba PatternPixel(int x, int y) {
  if (y == 1) return {7, 77, 177, 200};
  return {40 * x + 10, 60 * y + 20, 200 - 30 * x, 40 * (x + y) + 15};
}

inline std::string HostOf(const std::u16string& device) { return nvfs::MapPath(device.c_str()); }

inline void WriteDeviceBytes(const std::u16string& device, const std::string& bytes) {
  std::string host = HostOf(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string ReadHostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies a fixture into the device.
inline void InstallFixture(const std::string& name, const std::u16string& device) {
  std::string bytes = ReadHostBytes(Fixture(name));
  ASSERT_FALSE(bytes.empty()) << name;
  WriteDeviceBytes(device, bytes);
}

// Builds a graphics library from a fixture list at a device path.
inline void BuildLibrary(const std::string& list, const std::u16string& device) {
  std::string host = HostOf(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::string output;
  const std::string command = "'" + std::string(NV_BUILD_DIR) + "/bin/nvbundle' --output '" +
                              host + "' --images '" + Fixture(list) + "' 2>&1";
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0) << output;
}

// The screen's resolution for this device (read once per program by DetectScreenDpi).
inline void SetScreenDpi(DWORD dpi) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiX", dpi));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiY", dpi));
}

// A TGA file: the 18-byte header, an identification field and the given pixel bytes.
inline std::string Tga(int type, int width, int height, int depth, int descriptor,
                       const std::vector<uint8_t>& data, int colourMapType = 0,
                       const std::string& id = "") {
  std::string bytes(18, '\0');
  bytes[0] = (char)id.size();
  bytes[1] = (char)colourMapType;
  bytes[2] = (char)type;
  bytes[12] = (char)(width & 0xFF);
  bytes[13] = (char)(width >> 8);
  bytes[14] = (char)(height & 0xFF);
  bytes[15] = (char)(height >> 8);
  bytes[16] = (char)depth;
  bytes[17] = (char)descriptor;
  bytes += id;
  bytes.append(data.begin(), data.end());
  return bytes;
}

// A memory DC over a 32-bit bitmap of its own, filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
    m_previous = SelectObject(m_dc, m_bitmap);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Fill(COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all = {0, 0, m_width, m_height};
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
  }
  HDC dc() const { return m_dc; }
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y) & 0xFFFFFF; }
  // Every pixel, row by row.
  std::vector<COLORREF> All() const {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) pixels.push_back(At(x, y));
    return pixels;
  }

 private:
  int m_width;
  int m_height;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_previous;
};

// The blending rule of the suite's drawing: t = d(255 - a) + s a + 128, (t + (t >> 8)) >> 8.
inline int Mixed(int source, int dest, int alpha) {
  int t = dest * (255 - alpha) + source * alpha + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace imgtest
