// Shared by the tab-strip tests: views with fixed answers, a location list to draw for, tab
// pictures and a small graphics library made here (so pictures and goldens stay the same
// whatever the shipped artwork becomes).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/records/ConsoleSettings.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/tabbar/ConsoleTabStrip.h"
#include "console/views/NVConsoleView.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/tests/support/fonts_testutil.h"
#include "core/tests/support/png_testutil.h"
#include "platform/draw/imaging.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace striptest {

inline const char16_t kInstall[] = u"\\program files\\quelmor\\nimbova";

// A view with fixed answers; its tab can be shown only for locations of one code.
class TestView : public CNVConsoleView {
 public:
  TestView(const char16_t* title, int icon = 0, const char16_t* image = nullptr)
      : m_title(title), m_icon(icon), m_image(image ? image : u"") {}

  bool IsAvailable(CWeatherForecast* location) override {
    ++m_availabilityQuestions;
    if (!m_available) return false;
    if (m_onlyFor.empty()) return true;
    return location && std::u16string(location->m_CityCode.GetText()) == m_onlyFor;
  }
  bool GetTitle(SharedString& title) override {
    title.Set(m_title.c_str());
    return true;
  }
  bool GetHeading(int, CNVConsoleHeading&) override { return false; }
  void Paint(HINSTANCE, HWND, HDC, const RECT&, int) override {}
  void GenerateCache(HINSTANCE, HWND, HDC, const RECT&, int*, bool, CWeatherForecast**, int,
                     CTouchTargetList*) override {}
  bool GetIconIndex(int& resource) override {
    if (m_icon <= 0) return false;
    resource = m_icon;
    return true;
  }
  bool GetTabImageName(SharedString& name) override {
    if (m_image.empty()) return false;
    name.Set(m_image.c_str());
    return true;
  }

  std::u16string m_title;
  int m_icon;
  std::u16string m_image;
  bool m_available = true;
  std::u16string m_onlyFor;  // shown only for the location with this code (when set)
  int m_availabilityQuestions = 0;
};

// The device's file system on the host.
inline std::string HostPath(const std::u16string& devicePath) {
  std::string path = nvtest::DeviceRoot() + "/fs";
  for (char16_t c : devicePath) path += c == u'\\' ? '/' : (char)c;
  return path;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// PNG files for the golden pictures: the shared helpers.
using pngtest::Crc32;
using pngtest::DecodePng;
using pngtest::EncodePng;

// ---- pictures made for the tests --------------------------------------------------------------

// A 24-bit BMP file of 0x00RRGGBB pixels, rows from the top.
inline std::vector<uint8_t> EncodeBmp(int width, int height, const std::vector<uint32_t>& rgb) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t dataSize = (uint32_t)(stride * height);
  const uint32_t fileSize = 54 + dataSize;
  std::vector<uint8_t> b(fileSize, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);  // bottom-up
  b[26] = 1;
  b[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &b[54 + (size_t)(height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      uint32_t p = rgb[(size_t)y * width + x];
      row[x * 3] = (uint8_t)p;
      row[x * 3 + 1] = (uint8_t)(p >> 8);
      row[x * 3 + 2] = (uint8_t)(p >> 16);
    }
  }
  return b;
}

// A disc of the colour with a soft edge, on transparency.
inline std::vector<uint32_t> Disc(int size, uint32_t rgb) {
  std::vector<uint32_t> p((size_t)size * size);
  double c = (size - 1) / 2.0, r = size / 2.0 - 1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x - c, y - c);
      double a = std::clamp(r - d + 0.5, 0.0, 1.0);
      p[(size_t)y * size + x] = ((uint32_t)std::lround(a * 255) << 24) | rgb;
    }
  }
  return p;
}

// A ring (outline) of the colour on transparency.
inline std::vector<uint32_t> Ring(int size, uint32_t rgb) {
  std::vector<uint32_t> p = Disc(size, rgb);
  double c = (size - 1) / 2.0, inner = size / 4.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (std::hypot(x - c, y - c) < inner) p[(size_t)y * size + x] = 0;
    }
  }
  return p;
}

// A diamond of the colour on pure green, the tab strip's transparent key.
inline std::vector<uint32_t> KeyedDiamond(int size, uint32_t rgb) {
  std::vector<uint32_t> p((size_t)size * size, 0x00FF00);
  int c = size / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (std::abs(x - c) + std::abs(y - c) <= c - 1) p[(size_t)y * size + x] = rgb;
    }
  }
  return p;
}

// A triangle pointing up, of the colour, on pure green.
inline std::vector<uint32_t> KeyedTriangle(int size, uint32_t rgb) {
  std::vector<uint32_t> p((size_t)size * size, 0x00FF00);
  for (int y = 1; y < size - 1; ++y) {
    int half = y / 2;
    for (int x = size / 2 - half; x <= size / 2 + half; ++x) p[(size_t)y * size + x] = rgb;
  }
  return p;
}

// Library numbers of the test library's pictures.
inline constexpr int kPngPicture = 3001;     // a blue disc (PNG)
inline constexpr int kBitmapPicture = 3002;  // a red diamond on green (bitmap only)

// Builds NVResQVGA.dll and NVResVGA.dll into the installation folder with nvbundle, puts the
// default tab picture "Forecast_tab" into IconPath\default and a picture file of a custom view
// into the installation folder, and points the program's folders there.
inline void InstallTestArt() {
  const std::string work = nvtest::DeviceRoot() + "/art";
  std::filesystem::create_directories(work);
  for (int vga = 0; vga < 2; ++vga) {
    const int icon = vga ? 32 : 16;
    const int keyed = vga ? 26 : 17;
    const std::string tag = vga ? "vga" : "qvga";
    WriteFile(work + "/test108_" + tag + ".bmp",
              EncodeBmp(4, 4, std::vector<uint32_t>(16, 0x336699)));
    WriteFile(work + "/disc_" + tag + ".png", EncodePng(icon, icon, Disc(icon, 0x2050E0)));
    WriteFile(work + "/diamond_" + tag + ".bmp",
              EncodeBmp(keyed, keyed, KeyedDiamond(keyed, 0xD02020)));
    std::ofstream list(work + "/" + tag + ".txt");
    list << "108\tbitmap\ttest108_" << tag << ".bmp\n"
         << kPngPicture << "\tpng\tdisc_" << tag << ".png\n"
         << kBitmapPicture << "\tbitmap\tdiamond_" << tag << ".bmp\n";
    list.close();
    const std::string output =
        HostPath(std::u16string(kInstall) + (vga ? u"\\NVResVGA.dll" : u"\\NVResQVGA.dll"));
    std::filesystem::create_directories(std::filesystem::path(output).parent_path());
    std::string log;
    ASSERT_EQ(nvtest::RunCommand(nvtest::BuildDir() + "/bin/nvbundle --output '" + output +
                                     "' --images '" + work + "/" + tag + ".txt' 2>&1",
                                 &log),
              0)
        << log;

    // The default tab picture, keyed on green.
    const int tab = vga ? 30 : 18;
    WriteFile(HostPath(std::u16string(kInstall) + (vga ? u"\\bmp\\default\\Forecast_tab_vga.BMP"
                                                       : u"\\bmp\\default\\Forecast_tab.BMP")),
              EncodeBmp(tab, tab, KeyedTriangle(tab, 0xE08000)));
  }
  // A custom view's own picture file (one size for both screens).
  WriteFile(HostPath(std::u16string(kInstall) + u"\\skins\\custom_tab.png"),
            EncodePng(20, 20, Ring(20, 0x8020A0)));

  // As a program does at start: picture files are decoded by the imaging factory.
  InitImagingFactory();
  DataPaths().m_InstallPath.Set(kInstall);
  DataPaths().m_InstallMainMemoryPath.Set(kInstall);
  DataPaths().m_IconPath.Set((std::u16string(kInstall) + u"\\bmp").c_str());
}

// One location in the list, so the strip draws.
inline void LoadOneLocation(const char16_t* code = u"XXTS") {
  InitLocationListLock();
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", code));
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 1);
}

}  // namespace striptest
